/*
 * Sets up, sizes and paints a frameless tree of one column. The constructor only stores its
 * arguments; initFrame then builds the scroll bars, header, grid pen and background colour. Resize
 * and show events both go through updateColumnWidths, which remembers the last width it spread.
 * Painting asks groupModel only whether there are rows, and leaves the drawing order to
 * setuptree::paintViewport.
 */
#include "qsetupgrouptreebase.h"

#include "qcmnsetuptreeheaderview.h"
#include "setuptreelook.h"

#include <skin/skinentry.h>
#include <skin/skinids.h>
#include <widgets/ovcontainer.h>
#include <widgets/vkscrollbar.h>

#include <QPainter>

QSetupGroupTreeBase::QSetupGroupTreeBase(QWidget *parent, OvContainer *container, int rowHeight)
    : KitQuietView(parent), m_rowHeight(rowHeight), m_container(container)
{
}

QSetupGroupTreeBase::~QSetupGroupTreeBase() = default;

bool QSetupGroupTreeBase::initFrame(const QString &title)
{
    QPalette pal = palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        pal.setBrush(group, backgroundRole(), QBrush(Qt::NoBrush));
    setPalette(pal);
    setAcceptDrops(false);
    setDragEnabled(false);
    setDropIndicatorShown(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setUniformRowHeights(true);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setFrameShape(QFrame::NoFrame);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setIndentation(10);

    m_skin = m_container ? m_container->skin() : nullptr;
    setuptree::makeScrollBars(this, m_skin, &m_verticalBar, &m_horizontalBar);
    GUI_SKIN::LINEINFO *line = m_skin ? m_skin->get_skin_line_info(GUI_SKIN::kLineGrid) : nullptr;
    // On a first call, leaving here keeps m_header null and the new scroll bars uninstalled, so
    // treeHeader() needs a null check after a false result.
    if (!line)
        return false;
    m_gridPen.setWidth(line->width);
    if (QColor *c = m_skin->get_define_color(GUI_SKIN::kColorPanel))
        m_gridPen.setColor(*c);
    m_header = new QCmnSetupTreeHeaderView(this, m_container, false);
    m_header->setColumnNames({title});
    m_header->setDefaultSectionSize(m_rowHeight);
    setHeader(m_header);
    setuptree::installScrollBars(this, m_verticalBar, m_horizontalBar);
    if (QColor *c = m_skin->get_define_color(GUI_SKIN::kColorGround))
        m_backgroundColor = *c;
    return true;
}

void QSetupGroupTreeBase::updateColumnWidths()
{
    const int available = UI::availableWidth(this);
    // The stored width starts at 0, so a zero width is skipped at first, and 300 followed by 300
    // spreads once; a column change at an unchanged width does not spread again.
    if (available == m_spreadWidth)
        return;
    m_spreadWidth = available;
    setuptree::spreadColumns(this, {100}, available, 1);
}

void QSetupGroupTreeBase::paintEvent(QPaintEvent *event)
{
    const QStandardItemModel *model = groupModel();
    // No grid is passed, so the row height of 0 is never used as a divisor.
    setuptree::paintViewport(this, m_backgroundColor, nullptr, 0, model && model->rowCount() > 0,
                             [this, event] { QTreeView::paintEvent(event); });
}

void QSetupGroupTreeBase::resizeEvent(QResizeEvent *event)
{
    updateColumnWidths();
    QTreeView::resizeEvent(event);
}

void QSetupGroupTreeBase::showEvent(QShowEvent *event)
{
    updateColumnWidths();
    QTreeView::showEvent(event);
}
