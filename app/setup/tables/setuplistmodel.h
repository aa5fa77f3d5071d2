// The base of the setup tables' models: the rows' items over the skin of
// the container the table stands in, in the rows' font.
#pragma once

#include <QFont>
#include <QList>
#include <QModelIndex>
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

    // Fills a row's cells up to the column count with empty ones.
    void padCells(QList<QStandardItem *> &cells) const;
    // Pads the cells and inserts them at row; a row out of range appends.
    void insertCells(int row, QList<QStandardItem *> cells);
    // The cell in column of the first row for which match(cell) holds,
    // handed out through index when one is given.
    template <typename Match> bool findFirstRow(int column, Match match, QModelIndex *index) const
    {
        for (int row = 0; row < rowCount(); ++row) {
            const QModelIndex cell = this->index(row, column);
            if (match(cell)) {
                if (index)
                    *index = cell;
                return true;
            }
        }
        return false;
    }

    OvContainer *m_container;
    GUI_SKIN::CSkinEntry *m_skin = nullptr;
    QFont m_font;
};
