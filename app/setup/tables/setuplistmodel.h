// The base of the setup tables' models: the rows' items over the skin of
// the container the table stands in, in the rows' font.
#pragma once

#include <QFont>
#include <QStandardItemModel>

class OvContainer;

namespace GUI_SKIN {
class CSkinEntry;
}

class QSetupListModel : public QStandardItemModel
{
    Q_OBJECT

public:
    ~QSetupListModel() override;

    // Takes the container's skin again; false without a container.
    bool reloadSkin();

protected:
    QSetupListModel(QObject *parent, int columnCount, OvContainer *container);

    OvContainer *m_container;
    GUI_SKIN::CSkinEntry *m_skin = nullptr;
    QFont m_font;
};
