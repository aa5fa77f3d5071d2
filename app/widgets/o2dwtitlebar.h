// The title strip of the map window's docks: the dock's title at the left
// on the skin's title colour, an empty area at the right.
#pragma once

#include <QWidget>

namespace GUI_SKIN {
class CSkinEntry;
}
class QLabel;

class O2DWTitleBar : public QWidget
{
    Q_OBJECT

public:
    O2DWTitleBar(const QString &title, GUI_SKIN::CSkinEntry *skin, QWidget *parent = nullptr);

    QLabel *titleLabel() const { return m_titleLabel; }

    // Both follow the title label's current size.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    GUI_SKIN::CSkinEntry *m_skin;
    QLabel *m_titleLabel = nullptr;
};
