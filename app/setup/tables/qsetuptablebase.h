// The view every setup table stands on: the flat, skinned frame with row
// selection, the ruled viewport painted by the setup scheme, repaints on
// the wheel, and the columns spread again whenever the view is shown or
// resized. Each table adds its header, painter and model.
#pragma once

#include <QColor>
#include <QPen>
#include <widgets/kitquietview.h>

#include <QTableView>

class OvContainer;

namespace GUI_SKIN {
class CSkinEntry;
}

class QSetupTableBase : public UI::KitQuietView<QTableView>
{
    Q_OBJECT

public:
    ~QSetupTableBase() override;

    int fittedWidth() const { return m_fittedWidth; }
    QColor backgroundColor() const { return m_backgroundColor; }
    QPen gridPen() const { return m_gridPen; }

signals:
    void selectionHasChanged(bool isEmpty);
    // A context menu entry chosen, by its menu type.
    void signalPopupMenu(int menuType);

public slots:
    // Tells the chosen menu entry on as signalPopupMenu.
    void slotPopupMenu(int menuType);
    // A click or double click on a cell: no table acts on it yet.
    void slotDoubleClicked(const QModelIndex &index);
    void slotClicked(const QModelIndex &index);

protected:
    QSetupTableBase(QWidget *parent, OvContainer *container, int rowHeight);

    // The grid pen from the skin (in the given colour, if any) and the
    // vertical header hidden; false leaves the table bare.
    bool takeGridPen(const QColor *colour = nullptr);
    // Rows at the table's height over the skin's ground colour.
    void takeRowLook();
    // A change of selection repaints the rows and is told through
    // selectionHasChanged; a moving slider repaints them too.
    void watchSelection();

    // Spreads the width over the visible columns by the table's weights.
    virtual void updateColumnWidths() = 0;
    // Whether the cells are painted over the ruled lines.
    virtual bool hasRows() const;
    virtual void paintCells(QPaintEvent *event);

    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

    OvContainer *m_container;
    GUI_SKIN::CSkinEntry *m_skin = nullptr;
    int m_rowHeight;
    int m_fittedWidth = 0;
    QColor m_backgroundColor;
    QPen m_gridPen;
};
