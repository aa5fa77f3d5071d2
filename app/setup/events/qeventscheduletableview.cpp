/*
 * Shows a week of hours as a grid of on/off cells and writes each change straight into the
 * attached schedule map. The constructor builds the model, proxy, headers and style, and
 * setSchedule then loads a map; without one the mouse and header handlers return at once. A left
 * press toggles a cell and opens a rubber band, moves toggle cells as the band reaches or leaves
 * them, and the release clears the touched marks and copies the result to the other selected
 * policies. Header and corner clicks switch a whole group of cells through switchGroup, which
 * copies at once.
 */
#include "qeventscheduletableview.h"

#include "qeventtblmodel.h"

#include <setup/framework/setupcontext.h>
#include <setup/tables/setuptablescheme.h>
#include <skin/skinentry.h>
#include <skin/skinids.h>
#include <widgets/flatstyle.h>
#include <widgets/vkscrollbar.h>
#include <widgets/ovcontainer.h>
#include <widgets/skinlook.h>
#include <widgets/vktableviewitemmodel.h>

#include <QAbstractButton>
#include <QAbstractProxyModel>
#include <QApplication>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QPainter>
#include <QRubberBand>
#include <QSet>
#include <QStandardItem>
#include <QStyleOptionHeader>

namespace UI {

namespace {

const QColor kHeaderEdge(17, 33, 48);
const QColor kOnColour(16, 168, 40);
// Kept as a plain int because drawText takes int flags; fillHeaders turns it back into
// Qt::Alignment.
constexpr int kCentred = Qt::AlignHCenter | Qt::AlignVCenter;
constexpr int kRowHeight = 35;
constexpr int kColumnWidth = 49;
constexpr int kHeaderHeight = 37;
constexpr int kDayHeaderWidth = 39;

// Only marked for translation here; fillHeaders calls tr() on each entry, so the context string
// must stay the class's full name. The position is the day's row, and the schedule map's key is
// that row plus one: MON is row 0 and key 1.
const char *const kDayNames[QEventScheduleTableView::kDays] = {
    QT_TRANSLATE_NOOP("UI::QEventScheduleTableView", "MON"),
    QT_TRANSLATE_NOOP("UI::QEventScheduleTableView", "TUE"),
    QT_TRANSLATE_NOOP("UI::QEventScheduleTableView", "WED"),
    QT_TRANSLATE_NOOP("UI::QEventScheduleTableView", "THU"),
    QT_TRANSLATE_NOOP("UI::QEventScheduleTableView", "FRI"),
    QT_TRANSLATE_NOOP("UI::QEventScheduleTableView", "SAT"),
    QT_TRANSLATE_NOOP("UI::QEventScheduleTableView", "SUN"),
};

// Falls back to white when there is no skin or the skin has no such colour, so callers need no
// null check.
QColor textColour(GUI_SKIN::CSkinEntry *skin, int id)
{
    const QColor *c = skin ? skin->get_skin_text_color(quint16(id)) : nullptr;
    return c ? *c : QColor(Qt::white);
}

QFont skinFont(GUI_SKIN::CSkinEntry *skin, int id, const QFont &fallback)
{
    const QFont *f = skin ? skin->get_font(quint16(id)) : nullptr;
    return f ? *f : fallback;
}

} // namespace

// --- header ------------------------------------------------------------------

QEventScheduleTableViewHeader::QEventScheduleTableViewHeader(Qt::Orientation orientation, QWidget *parent)
    : QVkTableViewHeader(orientation, parent)
{
}

QEventScheduleTableViewHeader::~QEventScheduleTableViewHeader() = default;

// The base paints first, so the edge lines land on top of its sections. They follow the viewport's
// rectangle, not the sections, and so stay in place when the grid scrolls. The bottom edge gets no
// line.
void QEventScheduleTableViewHeader::paintEvent(QPaintEvent *event)
{
    QVkTableViewHeader::paintEvent(event);
    QPainter painter(viewport());
    painter.setPen(QPen(kHeaderEdge, 1));
    const QRect r = viewport()->rect();
    painter.drawLine(r.topLeft(), r.topRight());
    painter.drawLine(r.topLeft(), r.bottomLeft());
    painter.drawLine(r.topRight(), r.bottomRight());
}

// --- delegate ----------------------------------------------------------------

QEventScheduleTableViewStyledItemDelegate::QEventScheduleTableViewStyledItemDelegate(QAbstractItemView *view,
                                                                                     const QColor &gridColor)
    : QStyledItemDelegate(view), m_view(view), m_gridColor(gridColor)
{
}

QEventScheduleTableViewStyledItemDelegate::~QEventScheduleTableViewStyledItemDelegate() = default;

// No editor is ever opened: a cell has no text to type, and its state changes only through the
// view's toggle and switchGroup or a newly attached schedule.
QWidget *QEventScheduleTableViewStyledItemDelegate::createEditor(QWidget *, const QStyleOptionViewItem &,
                                                                 const QModelIndex &) const
{
    return nullptr;
}

// Only the height is forced. m_rowHeight repeats the value of kRowHeight, which sizes the rows
// through the vertical header, so the two must change together.
QSize QEventScheduleTableViewStyledItemDelegate::sizeHint(const QStyleOptionViewItem &option,
                                                          const QModelIndex &index) const
{
    return QSize(QStyledItemDelegate::sizeHint(option, index).width(), m_rowHeight);
}

void QEventScheduleTableViewStyledItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                                      const QModelIndex &index) const
{
    if (!index.isValid()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // The colour goes down first, so that the style's item panel, the icon, the text and the grid
    // lines are all drawn over it.
    if (index.data(QEventScheduleTableView::kOnRole).toInt() != 0)
        painter->fillRect(option.rect, kOnColour);

    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget *widget = opt.widget ? opt.widget : m_view;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);
    if (!opt.icon.isNull())
        opt.icon.paint(painter, opt.rect, opt.decorationAlignment);
    if (!opt.text.isEmpty())
        painter->drawText(opt.rect, int(opt.displayAlignment), opt.text);

    painter->save();
    painter->setPen(QPen(m_gridColor, 1));
    const QAbstractItemModel *model = index.model();
    const QRect r = option.rect;
    // Each cell draws only its right and bottom line, and the last column and row leave theirs
    // out, so neighbours never draw a line twice and the grid has no outer edge. With 24 columns,
    // columns 0 to 22 draw a right line.
    if (index.column() < model->columnCount(index.parent()) - 1)
        painter->drawLine(r.topRight(), r.bottomRight());
    if (index.row() < model->rowCount(index.parent()) - 1)
        painter->drawLine(r.bottomLeft(), r.bottomRight());
    painter->restore();
}

// --- style -------------------------------------------------------------------

QEventScheduleTableStyle::QEventScheduleTableStyle(QStyle *base) : QProxyStyle(base) {}

QEventScheduleTableStyle::~QEventScheduleTableStyle() = default;

void QEventScheduleTableStyle::drawControl(ControlElement element, const QStyleOption *option,
                                           QPainter *painter, const QWidget *widget) const
{
    const auto *header = qstyleoption_cast<const QStyleOptionHeader *>(option);
    // Only a whole header section is replaced; everything else goes to the base style. As this
    // branch draws just a fill and the text, a section shows no bevel, icon or sort arrow.
    if (element != CE_Header || !header) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    // Leaves one pixel free at the left, top and right for the header's lines. A section of 49 by
    // 37 is filled over 47 by 36.
    const QRect r = header->rect.adjusted(1, 1, -1, 0);
    painter->fillRect(r, header->palette.brush(QPalette::Button));
    painter->save();
    if (widget)
        painter->setFont(widget->font());
    painter->setPen(header->palette.color(QPalette::ButtonText));
    painter->drawText(r, kCentred, header->text);
    painter->restore();
}

// --- view --------------------------------------------------------------------

QEventScheduleTableView::QEventScheduleTableView(QWidget *parent) : QVkTableView(parent)
{
    // initView creates m_model, so it must run first. clear() has to come before the two fills, or
    // it would wipe what they put in.
    initView();
    m_model->clear();
    fillHeaders();
    fillCells();
}

QEventScheduleTableView::~QEventScheduleTableView() = default;

void QEventScheduleTableView::initView()
{
    SetupContext *context = SetupContext::instance();
    // The context's own skin wins, then its owner's. The result may be null, which textColour and
    // skinFont allow for.
    m_skin = context->skin ? context->skin : (context->owner ? context->owner->skin() : nullptr);
    const auto colour = [this](int id) { return UI::defineColor(m_skin, id); };

    m_delegate = new QEventScheduleTableViewStyledItemDelegate(this, colour(GUI_SKIN::kColorPanel));
    m_model = new QVkTableViewItemModel(this);
    m_proxy = new QVkTableViewItemProxyModel(this);
    setAcceptDrops(false);
    setDragEnabled(false);
    setDragDropMode(QAbstractItemView::NoDragDrop);

    setColors(colour(GUI_SKIN::kColorGround), colour(GUI_SKIN::kColorGround), colour(GUI_SKIN::kColorGround));
    UI::dressScrollBars(this, m_skin);
    // A view does not take ownership of its delegate; this one lives as long as the view because
    // the view is its parent.
    setItemDelegate(m_delegate);
    m_proxy->setSourceModel(m_model);
    setModel(m_proxy);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setTextColor(textColour(m_skin, GUI_SKIN::kTextSchedule));
    setDisabledTextColor(textColour(m_skin, GUI_SKIN::kTextSchedule));
    const QFont font36 = skinFont(m_skin, GUI_SKIN::kFontSchedule, font());
    setFont(font36);

    m_horizontalHeader = new QEventScheduleTableViewHeader(Qt::Horizontal, this);
    m_verticalHeader = new QEventScheduleTableViewHeader(Qt::Vertical, this);
    m_horizontalHeader->setSectionHeight(kHeaderHeight);
    m_verticalHeader->setSectionWidth(kDayHeaderWidth);
    for (QEventScheduleTableViewHeader *header : {m_horizontalHeader, m_verticalHeader}) {
        header->setViewportTextColor(colour(GUI_SKIN::kColorBright));
        header->setFont(font36);
        header->setSectionLine(true, colour(GUI_SKIN::kColorPanel), 1);
        header->setFillColor(colour(GUI_SKIN::kColorDeep));
        // A header view made by hand does not report clicks by default. Without this,
        // sectionClicked would not fire and the day and hour headers would do nothing.
        header->setSectionsClickable(true);
    }
    setHorizontalHeader(m_horizontalHeader);
    setVerticalHeader(m_verticalHeader);
    m_horizontalHeader->setSectionResizeMode(QHeaderView::Fixed);
    m_verticalHeader->setSectionResizeMode(QHeaderView::Fixed);
    connect(m_horizontalHeader, &QHeaderView::sectionClicked, this,
            &QEventScheduleTableView::slotHorizontalHeaderClicked);
    connect(m_verticalHeader, &QHeaderView::sectionClicked, this,
            &QEventScheduleTableView::slotVerticalHeaderClicked);

    m_verticalHeader->setDefaultSectionSize(kRowHeight);
    m_horizontalHeader->setDefaultSectionSize(kColumnWidth);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    // The on state lives in kOnRole, not in a selection. With selection off, the base class's
    // handling of presses, drags and the corner button selects nothing on top of it.
    setSelectionMode(QAbstractItemView::NoSelection);

    // A proxy owns its base, so it goes over a copy of the current style.
    auto *style = new QEventScheduleTableStyle(QFlatStyle::baseFor(this->style()));
    // setStyle does not take ownership either, so the parent is what deletes the style along with
    // the view.
    style->setParent(this);
    setStyle(style);

    setCornerButtonEnabled(true);
    // QTableView offers no accessor for its corner button, so it is looked up as the direct child
    // that is a button. The search can come back empty, hence the check.
    m_corner = findChild<QAbstractButton *>(QString(), Qt::FindDirectChildrenOnly);
    if (m_corner) {
        m_corner->setText(tr("ALL"));
        QPalette pal = m_corner->palette();
        pal.setBrush(QPalette::All, QPalette::ButtonText, colour(GUI_SKIN::kColorBright));
        // The corner's ground follows the window: one colour while it is active, another while it
        // is not.
        pal.setBrush(QPalette::Active, QPalette::Button, colour(GUI_SKIN::kColorGround));
        pal.setBrush(QPalette::Inactive, QPalette::Button, colour(GUI_SKIN::kColorDeep));
        m_corner->setPalette(pal);
        m_corner->setFont(skinFont(m_skin, GUI_SKIN::kFontSmall, font()));
        // The stock corner button draws an empty section and ignores its text, so eventFilter
        // paints it instead.
        m_corner->installEventFilter(this);
        connect(m_corner, &QAbstractButton::clicked, this, &QEventScheduleTableView::slotClickedCornerButton);
    }
    connect(this, &QVkTableView::signalShowContextMenu, this, &QEventScheduleTableView::showContextMenu);
}

// Setting a header item beyond the model's size extends the model, so these loops also give the
// cleared model its 24 columns and 7 rows.
void QEventScheduleTableView::fillHeaders()
{
    for (int hour = 0; hour < kHours; ++hour) {
        auto *item = new QStandardItem(QString::number(hour));
        item->setTextAlignment(Qt::Alignment(kCentred));
        m_model->setHorizontalHeaderItem(hour, item);
    }
    for (int day = 0; day < kDays; ++day) {
        auto *item = new QStandardItem(tr(kDayNames[day]));
        item->setTextAlignment(Qt::Alignment(kCentred));
        m_model->setVerticalHeaderItem(day, item);
    }
}

// Puts an item in every position. setSchedule and the mouse and header handlers use what cell()
// returns without a null check, so no position may be left empty.
void QEventScheduleTableView::fillCells()
{
    for (int day = 0; day < kDays; ++day) {
        for (int hour = 0; hour < kHours; ++hour) {
            auto *item = new QStandardItem(QString());
            item->setData(0, kOnRole);
            item->setData(0, kTouchedRole);
            m_model->setItem(day, hour, item);
        }
    }
}

QStandardItem *QEventScheduleTableView::cell(int day, int hour) const
{
    return m_model->item(day, hour);
}

// Looks up with constFind, so reading never adds a day to the map. Day 0 is key 1; if its list
// holds only 10 values, hours 10 to 23 read as off.
bool QEventScheduleTableView::isHourOn(const EventSchedule &schedule, int day, int hour)
{
    const auto it = schedule.constFind(day + 1);
    if (it == schedule.constEnd() || hour < 0 || hour >= it->size())
        return false;
    return it->at(hour) != 0;
}

void QEventScheduleTableView::writeHour(EventSchedule &schedule, int day, int hour, bool on)
{
    if (hour < 0 || hour >= kHours)
        return;
    // The index operator inserts a missing day as an empty list, which the loop then pads with
    // zeros. Switching on day 2, hour 5 in an empty map gives key 3 with 24 values, of which only
    // number 5 is 1. The day itself is not range-checked, so callers must pass 0 to 6.
    QList<int> &hours = schedule[day + 1];
    while (hours.size() < kHours)
        hours.append(0);
    hours[hour] = on ? 1 : 0;
}

// Loads the cells from the map without writing to it or copying it to other policies. The pointer
// is kept and written through on later edits, so the map must stay alive and at the same address
// until another call replaces it. Clearing the touched marks keeps an earlier drag from affecting
// the new schedule.
void QEventScheduleTableView::setSchedule(EventSchedule *schedule)
{
    m_schedule = schedule;
    for (int day = 0; day < kDays; ++day) {
        for (int hour = 0; hour < kHours; ++hour) {
            QStandardItem *item = cell(day, hour);
            item->setData(schedule && isHourOn(*schedule, day, hour) ? 1 : 0, kOnRole);
            item->setData(0, kTouchedRole);
        }
    }
}

// m_table is a QPointer, so a table destroyed before this view reads as null and
// applyOtherSelectedItems simply returns.
void QEventScheduleTableView::SetEventTableView(QAbstractItemView *table)
{
    m_table = table;
}

void QEventScheduleTableView::applyOtherSelectedItems()
{
    if (!m_table || !m_schedule || !m_table->selectionModel())
        return;
    const auto *proxy = qobject_cast<const QAbstractProxyModel *>(m_table->model());
    QList<TySpEventPolicy> others;
    TySpEventPolicy owner;
    QSet<EVENTPOLICY_STRUCT *> seen;
    // The selection lists cells, not rows, so one policy turns up once for each selected column.
    // The set of policy pointers reduces that to a single entry each.
    for (const QModelIndex &index : m_table->selectionModel()->selectedIndexes()) {
        const QModelIndex source = proxy ? proxy->mapToSource(index) : index;
        const TySpEventPolicy policy = source.data(QEventTblModel::kPolicyRole).value<TySpEventPolicy>();
        if (!policy || seen.contains(policy.data()))
            continue;
        seen.insert(policy.data());
        // The attached policy is recognised by the address of its map, since m_schedule points
        // into it. It is kept out of the list because it is the source of the copy.
        if (&policy->schedule == m_schedule)
            owner = policy;
        else
            others << policy;
    }
    // The attached policy's bytes, or the map's own image when it is not
    // among the selected rows.
    const QByteArray bytes = owner ? owner->event_schedule : Database::encodeSchedule(*m_schedule);
    for (const TySpEventPolicy &policy : qAsConst(others)) {
        policy->schedule = *m_schedule;
        policy->event_schedule = bytes;
    }
}

// The item belongs to the source model, so its row and column are the day and hour directly.
// Callers must have checked m_schedule, which is dereferenced here.
void QEventScheduleTableView::toggle(QStandardItem *item, bool touched)
{
    const bool on = item->data(kOnRole).toInt() == 0;
    item->setData(on ? 1 : 0, kOnRole);
    item->setData(touched ? 1 : 0, kTouchedRole);
    writeHour(*m_schedule, item->row(), item->column(), on);
}

// With six of a column's seven days on, the first click switches all seven on and a second
// switches all of them off. The copy is made here because a header or corner click never reaches
// the view's mouseReleaseEvent.
void QEventScheduleTableView::switchGroup(const QList<QStandardItem *> &cells)
{
    bool allOn = true;
    for (const QStandardItem *item : cells)
        allOn = allOn && item->data(kOnRole).toInt() != 0;
    const bool on = !allOn;
    for (QStandardItem *item : cells) {
        item->setData(on ? 1 : 0, kOnRole);
        item->setData(0, kTouchedRole);
        writeHour(*m_schedule, item->row(), item->column(), on);
    }
    applyOtherSelectedItems();
}

void QEventScheduleTableView::slotHeaderButtonClicked(QString) {}

void QEventScheduleTableView::showContextMenu(QPoint, QModelIndex) {}

void QEventScheduleTableView::slotClickedCornerButton()
{
    if (!m_schedule)
        return;
    QList<QStandardItem *> cells;
    for (int day = 0; day < kDays; ++day)
        for (int hour = 0; hour < kHours; ++hour)
            cells << cell(day, hour);
    switchGroup(cells);
}

void QEventScheduleTableView::slotHorizontalHeaderClicked(int column)
{
    // The section number serves directly as the hour, so anything outside 0 to 23 is dropped
    // before it reaches cell().
    if (!m_schedule || column < 0 || column >= kHours)
        return;
    QList<QStandardItem *> cells;
    for (int day = 0; day < kDays; ++day)
        cells << cell(day, column);
    switchGroup(cells);
}

void QEventScheduleTableView::slotVerticalHeaderClicked(int row)
{
    if (!m_schedule || row < 0 || row >= kDays)
        return;
    QList<QStandardItem *> cells;
    for (int hour = 0; hour < kHours; ++hour)
        cells << cell(row, hour);
    switchGroup(cells);
}

bool QEventScheduleTableView::eventFilter(QObject *watched, QEvent *event)
{
    auto *button = qobject_cast<QAbstractButton *>(watched);
    // Only painting is taken over. Other events go on to the base class, so the button still
    // reacts to presses and emits clicked.
    if (!button || event->type() != QEvent::Paint)
        return QVkTableView::eventFilter(watched, event);
    QStyleOptionHeader option;
    option.initFrom(button);
    QStyle::State state = QStyle::State_None;
    if (button->isEnabled())
        state |= QStyle::State_Enabled;
    if (button->isActiveWindow())
        state |= QStyle::State_Active;
    if (button->isDown())
        state |= QStyle::State_Sunken;
    // Replaces the state set by initFrom, so only enabled, active and pressed are passed on, and
    // hovering is not.
    option.state = state;
    option.rect = button->rect();
    option.text = button->text();
    option.position = QStyleOptionHeader::OnlyOneSection;
    QPainter painter(button);
    style()->drawControl(QStyle::CE_Header, &option, &painter, button);
    // Marks the paint event as handled, which keeps the button from drawing its own face over this
    // one.
    return true;
}

void QEventScheduleTableView::mousePressEvent(QMouseEvent *event)
{
    if (!m_schedule)
        return;
    m_pressed = true;
    if (event->button() == Qt::LeftButton) {
        const QModelIndex index = indexAt(event->pos());
        if (index.isValid()) {
            // indexAt answers in proxy terms, while the cells are source items. Marking the cell
            // as touched stops the first mouse move from toggling it back, as the band already
            // covers it.
            if (QStandardItem *item = m_model->itemFromIndex(m_proxy->mapToSource(index)))
                toggle(item, true);
        }
        m_origin = event->pos();
        // The band is created once and reused. As a child of the viewport it shares its
        // coordinates with event->pos() and visualRect, which mouseMoveEvent relies on.
        if (!m_band)
            m_band = new QRubberBand(QRubberBand::Rectangle, viewport());
        m_band->setGeometry(QRect(m_origin, QSize()));
        m_band->show();
    }
    QVkTableView::mousePressEvent(event);
}

void QEventScheduleTableView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_schedule)
        return;
    // A visible band means a left-button drag is under way; the release hides it.
    if (m_band && m_band->isVisible()) {
        const QRect band = QRect(m_origin, event->pos()).normalized();
        m_band->setGeometry(band);
        // The whole grid is checked on each move, so a fast drag skips no cell inside the band. A
        // touched mark means that this drag has flipped the cell: dragging from hour 3 to 5 flips
        // 3, 4 and 5, and going back to 4 restores 5. Hours that were on are switched off by the
        // same rule.
        for (int day = 0; day < kDays; ++day) {
            for (int hour = 0; hour < kHours; ++hour) {
                QStandardItem *item = cell(day, hour);
                const QRect rect = visualRect(m_proxy->mapFromSource(item->index()));
                const bool touched = item->data(kTouchedRole).toInt() != 0;
                const bool inside = rect.intersects(band);
                if (inside && !touched)
                    toggle(item, true);
                else if (!inside && touched)
                    toggle(item, false);
            }
        }
    }
    QVkTableView::mouseMoveEvent(event);
}

void QEventScheduleTableView::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_schedule)
        return;
    m_pressed = false;
    if (m_band)
        m_band->hide();
    // A mark left behind would make the next drag take the cell for its own and flip it back as
    // soon as it lies outside the band.
    for (int day = 0; day < kDays; ++day)
        for (int hour = 0; hour < kHours; ++hour)
            cell(day, hour)->setData(0, kTouchedRole);
    // Copying waits for the release, so the other policies get the finished result and not each
    // step of the drag.
    applyOtherSelectedItems();
    QVkTableView::mouseReleaseEvent(event);
}

} // namespace UI
