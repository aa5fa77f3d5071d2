/*
 * Paints, sizes and shows a table view by way of the setuptable helpers: a paint goes through
 * paintViewport, which calls back into paintCells when hasRows() holds, and a resize or show
 * spreads the columns before the base class handles the event. The row height, ground colour and
 * grid pen it paints with come from the constructor, takeRowLook and takeGridPen.
 */
#include "qsetuptablebase.h"

#include "setuptablescheme.h"

#include <skin/skinids.h>
#include <widgets/ovcontainer.h>
#include <widgets/vkscrollbar.h>
#include <widgets/skinlook.h>

#include <QHeaderView>
#include <QItemSelectionModel>

QSetupTableBase::QSetupTableBase(QWidget *parent, OvContainer *container, int rowHeight)
    : KitQuietView(parent), m_container(container), m_rowHeight(rowHeight)
{
    m_skin = container ? container->skin() : nullptr;
    setuptable::clearBackground(this);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    UI::dressScrollBars(this, m_skin);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setShowGrid(false);
}

QSetupTableBase::~QSetupTableBase() = default;

void QSetupTableBase::slotPopupMenu(int menuType)
{
    emit signalPopupMenu(menuType);
}

void QSetupTableBase::slotDoubleClicked(const QModelIndex &) {}

void QSetupTableBase::slotClicked(const QModelIndex &) {}

bool QSetupTableBase::takeGridPen(const QColor *colour)
{
    // On failure the vertical header stays visible and m_gridPen keeps its earlier value.
    if (!setuptable::gridPen(m_skin, &m_gridPen, colour))
        return false;
    verticalHeader()->hide();
    return true;
}

void QSetupTableBase::takeRowLook()
{
    verticalHeader()->setDefaultSectionSize(m_rowHeight);
    m_backgroundColor = UI::defineColor(m_skin, GUI_SKIN::kColorGround);
}

void QSetupTableBase::watchSelection()
{
    // Setting a model gives the view a new selection model, so this has to run after the model is
    // set; a connection made earlier stays with the old one.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection &selected, const QItemSelection &) {
                setDirtyRegion(QRegion(viewport()->rect()));
                emit selectionHasChanged(selected.isEmpty());
            });
    setuptable::repaintOnSliders(this);
}

bool QSetupTableBase::hasRows() const
{
    return model() && model()->rowCount() > 0;
}

void QSetupTableBase::paintCells(QPaintEvent *event)
{
    QTableView::paintEvent(event);
}

void QSetupTableBase::paintEvent(QPaintEvent *event)
{
    // The cells go in as a callback because they must land over the ruled lines but under the edge
    // lines.
    setuptable::paintViewport(this, m_backgroundColor, m_gridPen, m_rowHeight, hasRows(),
                              [this, event] { paintCells(event); });
}

void QSetupTableBase::resizeEvent(QResizeEvent *event)
{
    updateColumnWidths();
    QTableView::resizeEvent(event);
}

void QSetupTableBase::showEvent(QShowEvent *event)
{
    updateColumnWidths();
    QTableView::showEvent(event);
}
