/*
 * Builds and paints a skinned table in two stages: the constructor takes the skin's grid pen, then
 * build() installs header, delegate, model and style. Painting and column fitting both check for
 * the model, so events that arrive before build() do no harm to the layout. Resize and show events
 * lead to the same fitting step, which remembers the last width it handled.
 */
#include "commonchecktblview.h"

#include "checkindicators.h"
#include "commontblheaderview.h"
#include "commontbllook.h"
#include "eventtypetblview.h"

#include <skin/skinentry.h>
#include <skin/skinids.h>
#include <widgets/flatstyle.h>
#include <widgets/vkscrollbar.h>
#include <widgets/skinlook.h>

#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

QCommonCheckTblView::QCommonCheckTblView(QWidget *parent, GUI_SKIN::CSkinEntry *skin,
                                         bool checkable, int tableType)
    : QFlatTblView(parent), m_skin(skin), m_tableType(tableType), m_checkable(checkable)
{
    setupFlat(m_skin);
    if (m_skin) {
        if (const GUI_SKIN::LINEINFO *line = m_skin->get_skin_line_info(GUI_SKIN::kLineGrid))
            m_gridPen = QPen(line->color, line->width);
    }
}

QCommonCheckTblView::~QCommonCheckTblView() = default;

QList<int> QCommonCheckTblView::typeWeights(int tableType)
{
    // The four weights add up to 100, so each reads as a percentage of the width.
    if ((tableType >= 1 && tableType <= 4) || tableType == 11)
        return {30, 20, 40, 10};
    return {100};
}

// The delegate must not be null, since it is used at once, while a null model is tolerated by the
// fitting and painting code. Qt's views do not take ownership of a delegate or model set on them.
void QCommonCheckTblView::build(const QStringList &titles, QEventTypeTblDelegate *delegate,
                                QCommonTblListModel *model, bool hideHeader)
{
    m_header = new QCommonTblHeaderView(this, m_skin, false, -1);
    m_header->setHeaderLabels(titles);
    setHorizontalHeader(m_header);

    m_delegate = delegate;
    m_delegate->setCheckable(m_checkable);
    setItemDelegate(m_delegate);

    verticalHeader()->setDefaultSectionSize(kRowHeight);
    if (hideHeader)
        m_header->hide();
    m_backgroundColor = UI::defineColor(m_skin, GUI_SKIN::kColorGround);

    m_model = model;
    setModel(m_model);

    auto *flat = new QFlatStyle(QFlatStyle::baseFor(style()));
    // setStyle() does not take ownership, so the view is made the parent and the style is deleted
    // with it.
    flat->setParent(this);
    if (!m_checkable) {
        flat->setIndicatorPixmaps(nullptr, nullptr, nullptr, nullptr);
        setStyle(flat);
    } else if (UI::setSkinCheckIndicators(flat, m_skin)) {
        setStyle(flat);
    } else {
        // Without the check pictures the application's style draws the boxes.
        delete flat;
    }

    for (QScrollBar *bar : {horizontalScrollBar(), verticalScrollBar()}) {
        // The outline is fixed to the viewport while scrolling shifts what is already drawn, so
        // the whole viewport is repainted during a slider drag.
        auto repaint = [this] { viewport()->update(); };
        connect(bar, &QScrollBar::sliderPressed, this, repaint);
        connect(bar, &QScrollBar::sliderMoved, this, repaint);
        connect(bar, &QScrollBar::sliderReleased, this, repaint);
    }
    connect(horizontalScrollBar(), &QScrollBar::sliderMoved, this,
            [this] { m_header->viewport()->update(); });
}

void QCommonCheckTblView::fitColumns()
{
    const int available = UI::availableWidth(this);
    // Returning before the width is stored when there is no model lets a later call at the same
    // width still fit the columns.
    if (available == m_fittedWidth || !m_model)
        return;
    m_fittedWidth = available;
    tbllook::fitColumns(this, m_model->columnCount(), typeWeights(m_tableType), available);
}

void QCommonCheckTblView::paintEvent(QPaintEvent *event)
{
    const bool rows = m_model && m_model->rowCount() > 0;
    // The ground is painted first, so that the outline ends up on top.
    paintFlat(event, m_backgroundColor, m_gridPen, kRowHeight, rows, rows ? 0 : 1);
    if (m_outline) {
        QPainter painter(viewport());
        painter.setPen(m_gridPen);
        // For a rectangle of 200 by 100 and a one-pixel pen, the lines fall at top 0, right 199
        // and bottom 99, while the left one lies at -1, outside the viewport.
        painter.drawRect(rect().adjusted(-1, 0, -1, -1));
    }
}

void QCommonCheckTblView::resizeEvent(QResizeEvent *event)
{
    fitColumns();
    QTableView::resizeEvent(event);
}

void QCommonCheckTblView::showEvent(QShowEvent *event)
{
    fitColumns();
    QTableView::showEvent(event);
}
