/*
 * Builds the widgets the search pages have in common and does their paging arithmetic and engine
 * calls. A derived page must call buildCommon before buildLayout, addResultRows or pagedQuery,
 * since these use widgets that buildCommon creates. A search goes from pagedQuery to searchedPage,
 * which empties the table and lets the engine search, and on to pageResults, which picks the
 * page's results; putting them into the table is left to the derived page. The navigator's signals
 * end in the virtual showCurrentPage, while a time chosen in the table moves the playback through
 * m_manager. The manager may be null, so the code tests it before use.
 */
#include "eventsearchpage.h"

#include "datetimepickwidget.h"
#include "vktplaybackctrlmanager.h"

#include <config/globalconfig.h>
#include <media/pbmanage.h>
#include <skin/skinentry.h>
#include <skin/skinids.h>
#include <trees/commontbllistmodel.h>
#include <trees/searchtblview.h>
#include <widgets/ivorabutton.h>
#include <widgets/ivoracheckbox.h>
#include <widgets/ivoracombobox.h>
#include <widgets/ivoracomboboxitem.h>
#include <widgets/ivorapagenavi.h>
#include <widgets/separatorwidget.h>
#include <widgets/skinlook.h>
#include <widgets/widgetfactory.h>

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <limits>

namespace {
constexpr int kToolTipMs = 3000;
constexpr int kColumns = 3;

// The text is the untranslated source and the kind is the value its combo item carries. An entry's
// position here is also its index in the combo, which kindEntry relies on.
struct KindEntry {
    const char *text;
    int kind;
};
// The same four entries on every page; each page translates them itself.
const KindEntry kKinds[] = {
    {QT_TRANSLATE_NOOP("EventSearchWidget", "Event"), EventSearchPage::KindEvent},
    {QT_TRANSLATE_NOOP("EventSearchWidget", "VA Evnet"), EventSearchPage::KindVAEvent},
    {QT_TRANSLATE_NOOP("EventSearchWidget", "Book Mark"), EventSearchPage::KindBookmark},
    {QT_TRANSLATE_NOOP("EventSearchWidget", "POS Event"), EventSearchPage::KindPosEvent},
};

QHBoxLayout *row()
{
    // The layout has no parent yet; the caller must add it to another layout, which then owns it.
    auto *layout = new QHBoxLayout;
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setAlignment(Qt::AlignLeft);
    return layout;
}

void tip(QWidget *button, const QString &text)
{
    // A widget that is not a QIvoraButton, or a null one, is passed over and gets no tip.
    if (auto *b = qobject_cast<QIvoraButton *>(button))
        b->setToolTip(text, kToolTipMs);
}
} // namespace

int EventSearchPage::pageCountFor(int total)
{
    // Rounds up: 9 results give 17 / 9 = 1 page and 10 give 18 / 9 = 2. Zero and negative totals
    // give 1, so there is a page to stand on even without results.
    return total <= 0 ? 1 : (total + kPageRows - 1) / kPageRows;
}

// The context is kept as a pointer and not copied, so the string must live as long as the page; a
// literal does.
EventSearchPage::EventSearchPage(VKTPlayBackCtrlManager *manager, QWidget *parent, const char *context,
                                 int ownKind, int tableType)
    : UI::PixmapWidget(parent), m_manager(manager), m_context(context), m_ownKind(ownKind), m_tableType(tableType)
{
    // Without a manager or hub the page still works, with the current skin, date format 0 and time
    // format 1. A hub that has no skin falls back to the current skin as well.
    const IHubPreferences *hub = m_manager ? m_manager->hub() : nullptr;
    m_skin = hub && hub->getSkin() ? hub->getSkin() : UI::currentSkin();
    m_dateFormatIndex = hub ? hub->preference().date_format : 0;
    m_timeFormatIndex = hub ? hub->preference().time_format : 1;
}

EventSearchPage::~EventSearchPage() = default;

PB_SEARCH_QUERY EventSearchPage::pagedQuery(const QDateTime &start, const QDateTime &end,
                                            int page) const
{
    // Pages count from 0 and both bounds are inclusive: page 2 asks for 18 to 26. The times come
    // from the caller, but the DST marks are read from the pickers at the moment of the call.
    PB_SEARCH_QUERY q;
    q.start = start;
    q.end = end;
    q.startDst = m_startPicker->isDST();
    q.endDst = m_endPicker->isDST();
    q.firstIndex = page * kPageRows;
    q.lastIndex = page * kPageRows + kPageRows - 1;
    return q;
}

QString EventSearchPage::text(const char *source) const
{
    return QCoreApplication::translate(m_context, source);
}

int EventSearchPage::kindEntry() const
{
    // Turns the page's kind into its combo index, for instance 11 into 1. A kind that is not in
    // the table gives 0.
    for (int i = 0; i < int(sizeof kKinds / sizeof kKinds[0]); ++i)
        if (kKinds[i].kind == m_ownKind)
            return i;
    return 0;
}

void EventSearchPage::buildCommon(bool kindsNeedDevice, bool dstPickers)
{
    m_kindCombo = createComboBox(0, 0, this);
    m_kindCombo->setFixedSize(124, 28);
    if (QFont *font = UI::skinFont(m_skin, GUI_SKIN::kFontSmall))
        m_kindCombo->setFont(*font);
    if (!kindsNeedDevice || (m_manager && m_manager->device())) {
        for (const KindEntry &k : kKinds)
            m_kindCombo->addItem(QIvoraComboboxItem::Text, text(k.text), QVariant(), k.kind);
        // The own kind is selected before the combo's signal is connected below, so this first
        // selection does not reach changeWidget.
        m_kindCombo->setCurrentIndex(kindEntry());
    }

    m_startCheck = createCheckBox(1, text("Start"), GUI_SKIN::kColorBright, this);
    m_endCheck = createCheckBox(1, text("End"), GUI_SKIN::kColorBright, this);
    // Stands in for the manager's limits when there is no manager, so that the pickers can still
    // be built.
    const QDateTime epoch = QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
    const QDateTime rangeStart = m_manager ? m_manager->rangeStartTime() : epoch;
    const QDateTime rangeEnd = m_manager ? m_manager->rangeEndTime() : epoch;
    const QDateTime dstStart = m_manager ? m_manager->limitStartTime() : epoch;
    const QDateTime dstEnd = m_manager ? m_manager->limitEndTime() : epoch;
    // The DST flag comes after the default value, so the box shows only
    // with the first change of the value.
    m_startPicker = new QVKTDateTimePickWidget(m_skin, true, this, m_manager ? m_manager->hub() : nullptr);
    // The two ranges are offset by one second: Start ends a second before the record range does,
    // and End begins a second after its beginning. The values preset the last hour, so a range
    // ending at 12:00:00 gives 11:00:00 to 12:00:00.
    m_startPicker->setDateTimeRange(rangeStart, rangeEnd.addSecs(-1));
    m_startPicker->setDateTime(rangeEnd.addSecs(-3600));
    m_startPicker->setDSTEnabled(dstPickers);
    if (dstPickers)
        m_startPicker->setDSTRange(dstStart, dstEnd);
    m_endPicker = new QVKTDateTimePickWidget(m_skin, true, this, m_manager ? m_manager->hub() : nullptr);
    m_endPicker->setDateTimeRange(rangeStart.addSecs(1), rangeEnd);
    m_endPicker->setDateTime(rangeEnd);
    m_endPicker->setDSTEnabled(dstPickers);
    if (dstPickers)
        m_endPicker->setDSTRange(dstStart, dstEnd);

    m_model = new QCommonTblListModel(this, kColumns, m_tableType, m_skin);
    m_table = new QSearchTblView(this, m_skin, false, m_tableType);
    m_table->setDateTimeFormat(m_dateFormatIndex, m_timeFormatIndex);
    m_table->setSearchType(m_tableType, m_model);
    m_table->setFixedSize(646, 341);
    m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    m_navigator = new QIvoraPageNavi(this);
    tip(m_navigator->prevButton(), text("Prev Page"));
    tip(m_navigator->nextButton(), text("Next Page"));
    // One page matches the initial m_pageCount and what pageCountFor gives for no results.
    m_navigator->setPageCount(1);

    m_exportButton = createButton(1, 140, 34, text("Export"), GUI_SKIN::kButtonPopup, kImageButton, this);
    m_cancelButton = createButton(1, 140, 34, text("Cancel"), GUI_SKIN::kButtonPopup, kImageButton, this);

    // changeWidget is both a signal with a kind and a slot without arguments; the empty qOverload
    // picks the slot.
    connect(m_kindCombo, &QIvoraCombobox::itemChange, this, qOverload<>(&EventSearchPage::changeWidget));
    connect(m_navigator, &QIvoraPageNavi::sigClickedPrevBtn, this, &EventSearchPage::slotClickedPrevBtn);
    connect(m_navigator, &QIvoraPageNavi::sigClickedNextBtn, this, &EventSearchPage::slotClickedNextBtn);
    connect(m_navigator, &QIvoraPageNavi::sigCurPageUpdate, this, &EventSearchPage::slotUpdateCurrentPage);
    connect(m_table, &QSearchTblView::signalSearchTimeSet, this, &EventSearchPage::slotOnSearch);
    connect(m_startCheck, &QIvoraCheckBox::sigSelectChange, this, &EventSearchPage::slotSearchStartTimeStatuschange);
    connect(m_endCheck, &QIvoraCheckBox::sigSelectChange, this, &EventSearchPage::slotSearchEndTimeStatuschange);
    // The dialog the page lives in closes.
    connect(m_cancelButton, &QPushButton::clicked, this, [this] {
        // window() climbs from the page through its parents to the top-level widget; closing the
        // page itself would only hide it inside the dialog.
        if (QWidget *top = window())
            top->close();
    });
}

void EventSearchPage::addResultRows(QVBoxLayout *layout, QHBoxLayout *bottom)
{
    // Widgets already in the bottom row stay to the left of the navigator, because everything here
    // is appended. The stretch pushes the two buttons to the right edge, and adding the row to the
    // column hands over its ownership.
    layout->addSpacing(8);
    auto *separator = new SeparatorWidget(this, UI::defineColor(m_skin, GUI_SKIN::kColorRaisedVeil40),
                                          UI::defineColor(m_skin, GUI_SKIN::kColorDeep));
    separator->setFixedHeight(2);
    layout->addWidget(separator);
    layout->addSpacing(8);
    layout->addWidget(m_table);
    layout->addSpacing(16);
    layout->addWidget(createHLine(UI::defineColor(m_skin, GUI_SKIN::kColorRaisedVeil40), 1));
    layout->addSpacing(8);
    bottom->addWidget(m_navigator);
    bottom->addStretch();
    bottom->addWidget(m_exportButton);
    bottom->addSpacing(8);
    bottom->addWidget(m_cancelButton);
    layout->addLayout(bottom);
}

void EventSearchPage::buildLayout(const QList<QWidget *> &firstRow)
{
    // This becomes the page's own layout. A widget can have only one, so this must run once and
    // not beside another layout set on the page.
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setAlignment(Qt::AlignLeft);
    QHBoxLayout *first = row();
    first->addWidget(m_kindCombo);
    for (QWidget *w : firstRow) {
        first->addSpacing(8);
        first->addWidget(w);
    }
    first->addStretch();
    layout->addLayout(first);
    layout->addSpacing(6);
    QHBoxLayout *times = row();
    times->addWidget(m_startCheck);
    times->addSpacing(8);
    times->addWidget(m_startPicker);
    times->addSpacerItem(new QSpacerItem(8, 1, QSizePolicy::Preferred, QSizePolicy::Fixed));
    times->addWidget(m_endCheck);
    times->addSpacing(8);
    times->addWidget(m_endPicker);
    times->addStretch();
    layout->addLayout(times);
    addResultRows(layout, row());
}

void EventSearchPage::changeWidget()
{
    // A missing item counts as kind 0 and is ignored like the page's own kind. On the event page
    // (3), choosing 11 emits changeWidget(11) and then puts the combo back to index 0. Should that
    // reset report a change, the own-kind test ends the nested call.
    const QIvoraComboboxItem *item = m_kindCombo->currentItemData();
    const int kind = item ? item->value : 0;
    if (kind == 0 || kind == m_ownKind)
        return;
    emit changeWidget(kind);
    // Back on this page, the combo names it again.
    m_kindCombo->setCurrentIndex(kindEntry());
}

void EventSearchPage::slotClickedPrevBtn()
{
    showCurrentPage();
}

void EventSearchPage::slotClickedNextBtn()
{
    showCurrentPage();
}

void EventSearchPage::slotUpdateCurrentPage()
{
    showCurrentPage();
}

void EventSearchPage::slotOnSearch(QDateTime time)
{
    // The manager's times are unsigned seconds, so an invalid time or one before 1970 is dropped
    // here; converted, a negative value would become a huge one.
    if (!m_manager || !time.isValid())
        return;
    const qint64 secs = time.toSecsSinceEpoch();
    if (secs < 0)
        return;
    const quint64 t = quint64(secs);
    if (!m_manager->isInView(t)) {
        const quint64 start = m_manager->viewStart(), end = m_manager->viewEnd();
        // Shifts the view so that the time lands in its middle. With a view of 1000 to 1600 and a
        // time of 2000, the shift is 2000 - 1000 - 300 = 700, aiming at 1700 to 2300. The signed
        // casts are needed because an earlier time gives a negative shift: 500 gives -800.
        m_manager->moveViewBy(qint64(t) - qint64(start) - qint64((end - start) / 2));
        // The bounds are read again because the view has just moved. The second argument is the
        // length of the view and not its end.
        m_manager->requestDeviceRecInfo(m_manager->viewStart(), m_manager->viewEnd() - m_manager->viewStart());
    }
    // Runs in both cases; a time already in view leaves the view where it is.
    m_manager->setCurrPlayTime(t);
}

void EventSearchPage::slotSearchStartTimeStatuschange(bool checked)
{
    // Checking the box sets the picker to the start of the record range and locks it. Unchecking
    // only unlocks it, so the value stays there until the user changes it.
    if (checked && m_manager)
        m_startPicker->setDateTime(m_manager->rangeStartTime());
    m_startPicker->setEnabled(!checked);
}

void EventSearchPage::slotSearchEndTimeStatuschange(bool checked)
{
    // The counterpart for the end of the record range; without a manager the picker is locked with
    // the value it has.
    if (checked && m_manager)
        m_endPicker->setDateTime(m_manager->rangeEndTime());
    m_endPicker->setEnabled(!checked);
}

bool EventSearchPage::keepsWholeAnswer() const
{
    // Asked afresh on each call, so the answer follows the device in playback at that moment. No
    // device counts as false.
    const TySpDeviceInfo device = m_manager ? m_manager->device() : TySpDeviceInfo();
    return device && DEVICE_INFO::IsSdkType(device->GetDeviceType());
}

CPBManage *EventSearchPage::engine() const
{
    return m_manager ? m_manager->pbManage() : nullptr;
}

QList<PB_EVENT_ITEM> EventSearchPage::searchedPage(SearchCall search, RangeCall range, const PB_SEARCH_QUERY &query,
                                                   int page)
{
    // Emptied before the engine is tested, so old rows do not stay behind when no search can run.
    m_table->removeAllRows();
    CPBManage *pb = engine();
    if (!pb)
        return {};
    (pb->*search)(query);
    // The page must be the one the query was built for: with a whole answer it selects the slice,
    // otherwise the query's own bounds have already done so.
    return pageResults(range, page);
}

QList<PB_EVENT_ITEM> EventSearchPage::pageResults(RangeCall range, int page) const
{
    QList<PB_EVENT_ITEM> out;
    CPBManage *pb = engine();
    if (!pb || page < 0)
        return out;
    // For page 2 a whole answer is read from 18 to 26. Otherwise the engine holds just the page
    // asked for, counted from 0, so reading from 18 would miss it and everything held is taken.
    if (keepsWholeAnswer())
        (pb->*range)(out, page * kPageRows, page * kPageRows + kPageRows - 1);
    else
        (pb->*range)(out, 0, std::numeric_limits<int>::max());
    return out;
}
