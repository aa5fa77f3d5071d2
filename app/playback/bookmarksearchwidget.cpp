#include "bookmarksearchwidget.h"

#include "datetimepickwidget.h"
#include "vktplaybackctrlmanager.h"

#include <config/globalconfig.h>
#include <database/configdatabase.h>
#include <skin/skinentry.h>
#include <trees/commontbllistmodel.h>
#include <trees/searchtblview.h>
#include <widgets/ivorabutton.h>
#include <widgets/ivoracheckbox.h>
#include <widgets/ivoracombobox.h>
#include <widgets/ivoracomboboxitem.h>
#include <widgets/ivorapagenavi.h>
#include <widgets/ivorasearch.h>
#include <widgets/separatorwidget.h>
#include <widgets/skinlook.h>
#include <widgets/widgetfactory.h>

#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace {
constexpr quint16 kColorRaisedVeil40 = 6;
constexpr quint16 kColorDeep = 11;
constexpr quint16 kColorBright = 15;
constexpr quint16 kFontSmall = 19;
constexpr quint32 kImageButton68 = 68;
constexpr int kToolTipMs = 3000;
constexpr int kColumns = 3;

struct KindEntry {
    const char *text;
    int kind;
};
const KindEntry kKinds[] = {
    {QT_TRANSLATE_NOOP("BookMarkSearchWidget", "Event"), BookMarkSearchWidget::KindEvent},
    {QT_TRANSLATE_NOOP("BookMarkSearchWidget", "VA Evnet"), BookMarkSearchWidget::KindVAEvent},
    {QT_TRANSLATE_NOOP("BookMarkSearchWidget", "Book Mark"), BookMarkSearchWidget::KindBookmark},
    {QT_TRANSLATE_NOOP("BookMarkSearchWidget", "POS Event"), BookMarkSearchWidget::KindPosEvent},
};
constexpr int kBookmarkEntry = 2;

QHBoxLayout *row()
{
    auto *layout = new QHBoxLayout;
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

void tip(QWidget *button, const QString &text)
{
    if (auto *b = qobject_cast<QIvoraButton *>(button))
        b->setToolTip(text, kToolTipMs);
}
} // namespace

BookMarkSearchWidget::BookMarkSearchWidget(VKTPlayBackCtrlManager *manager, QWidget *parent)
    : UI::PixmapWidget(parent), m_manager(manager)
{
    QGlobalConfig *hub = QGlobalConfig::instance();
    m_skin = hub && hub->getSkin() ? hub->getSkin() : UI::currentSkin();
    const bool hasDevice = m_manager && m_manager->device();

    m_kindCombo = createComboBox(0, 0, this);
    m_kindCombo->setFixedSize(124, 28);
    if (QFont *font = UI::skinFont(m_skin, kFontSmall))
        m_kindCombo->setFont(*font);
    if (hasDevice) {
        for (const KindEntry &k : kKinds)
            m_kindCombo->addItem(QIvoraComboboxItem::Text, tr(k.text), QVariant(), k.kind);
        m_kindCombo->setCurrentIndex(kBookmarkEntry);
    }
    m_search = createSearchWidget(1, tr("Search"), this);

    m_startCheck = createCheckBox(1, tr("Start"), kColorBright, this);
    m_endCheck = createCheckBox(1, tr("End"), kColorBright, this);
    const QDateTime rangeStart = m_manager ? m_manager->rangeStartTime() : QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
    const QDateTime rangeEnd = m_manager ? m_manager->rangeEndTime() : QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
    m_startPicker = new QVKTDateTimePickWidget(m_skin, true, this);
    m_startPicker->setDateTimeRange(rangeStart, rangeEnd.addSecs(-1));
    m_startPicker->setDateTime(rangeEnd.addSecs(-3600));
    m_startPicker->setDSTEnabled(false);
    m_endPicker = new QVKTDateTimePickWidget(m_skin, true, this);
    m_endPicker->setDateTimeRange(rangeStart.addSecs(1), rangeEnd);
    m_endPicker->setDateTime(rangeEnd);
    m_endPicker->setDSTEnabled(false);

    m_model = new QCommonTblListModel(this, kColumns, kTableType, m_skin);
    m_table = new QSearchTblView(this, m_skin, false, kTableType);
    const int dateIndex = hub ? hub->m_preference.date_format : 0;
    const int timeIndex = hub ? hub->m_preference.time_format : 1;
    m_table->setDateTimeFormat(dateIndex, timeIndex);
    m_table->setSearchType(kTableType, m_model);
    m_table->setFixedSize(646, 341);
    m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    m_navigator = new QIvoraPageNavi(this);
    tip(m_navigator->prevButton(), tr("Prev Page"));
    tip(m_navigator->nextButton(), tr("Next Page"));
    m_navigator->setPageCount(1);

    m_exportButton = createButton(1, 140, 34, tr("Export"), kImageButton68, kImageButton, this);
    m_cancelButton = createButton(1, 140, 34, tr("Cancel"), kImageButton68, kImageButton, this);

    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    QHBoxLayout *first = row();
    first->addWidget(m_kindCombo);
    first->addSpacing(8);
    first->addWidget(m_search);
    first->addStretch();
    layout->addLayout(first);
    layout->addSpacing(6);
    QHBoxLayout *times = row();
    times->addWidget(m_startCheck);
    times->addSpacing(8);
    times->addWidget(m_startPicker);
    times->addSpacing(8);
    times->addWidget(m_endCheck);
    times->addSpacing(8);
    times->addWidget(m_endPicker);
    times->addStretch();
    layout->addLayout(times);
    layout->addSpacing(8);
    auto *separator = new SeparatorWidget(this, UI::defineColor(m_skin, kColorRaisedVeil40),
                                          UI::defineColor(m_skin, kColorDeep));
    separator->setFixedHeight(2);
    layout->addWidget(separator);
    layout->addSpacing(8);
    layout->addWidget(m_table);
    layout->addSpacing(16);
    layout->addWidget(createHLine(UI::defineColor(m_skin, kColorRaisedVeil40), 1));
    layout->addSpacing(8);
    QHBoxLayout *bottom = row();
    bottom->addWidget(m_navigator);
    bottom->addStretch();
    bottom->addWidget(m_exportButton);
    bottom->addSpacing(8);
    bottom->addWidget(m_cancelButton);
    layout->addLayout(bottom);

    connect(m_kindCombo, &QIvoraCombobox::itemChange, this, qOverload<>(&BookMarkSearchWidget::changeWidget));
    connect(m_search, &QIvoraSearch::sigBtnClicked, this, &BookMarkSearchWidget::slotStartSeach);
    connect(m_navigator, &QIvoraPageNavi::sigClickedPrevBtn, this, &BookMarkSearchWidget::slotClickedPrevBtn);
    connect(m_navigator, &QIvoraPageNavi::sigClickedNextBtn, this, &BookMarkSearchWidget::slotClickedNextBtn);
    connect(m_navigator, &QIvoraPageNavi::sigCurPageUpdate, this, &BookMarkSearchWidget::slotUpdateCurrentPage);
    connect(m_table, &QSearchTblView::signalSearchTimeSet, this, &BookMarkSearchWidget::slotOnSearch);
    connect(m_startCheck, &QIvoraCheckBox::sigSelectChange, this,
            &BookMarkSearchWidget::slotSearchStartTimeStatuschange);
    connect(m_endCheck, &QIvoraCheckBox::sigSelectChange, this, &BookMarkSearchWidget::slotSearchEndTimeStatuschange);
    // The dialog the page lives in closes; the page has nothing to export.
    connect(m_cancelButton, &QPushButton::clicked, this, [this] {
        if (QWidget *top = window())
            top->close();
    });
}

BookMarkSearchWidget::~BookMarkSearchWidget() = default;

void BookMarkSearchWidget::changeWidget()
{
    const QIvoraComboboxItem *item = m_kindCombo->currentItemData();
    const int kind = item ? item->value : 0;
    if (kind == 0 || kind == KindBookmark)
        return;
    emit changeWidget(kind);
    if (m_manager && m_manager->device())
        m_kindCombo->setCurrentIndex(kBookmarkEntry);
}

void BookMarkSearchWidget::slotStartSeach()
{
    m_table->removeAllRows();
    m_results.clear();
    m_total = 0;
    const QString text = m_search->lineEdit()->text();
    const qint64 end = m_endPicker->dateTime().toSecsSinceEpoch();
    const qint64 start = m_startPicker->dateTime().toSecsSinceEpoch();
    const TySpDeviceInfo device = m_manager ? m_manager->device() : TySpDeviceInfo();
    Database::QConfigDatabase *db = m_manager ? m_manager->bookmarkDatabase() : nullptr;
    if (device && db && !db->searchBookmarks(m_results, int(device->GetDeviceIndex()), start, end, text))
        m_results.clear();
    m_total = m_results.size();
    const int pages = m_total == 0 ? 1 : (m_total + kPageRows - 1) / kPageRows;
    m_navigator->setPageCount(pages);
    m_navigator->setCurrentPage(0);
    // The table keeps the first page.
    for (int i = 0; i < m_total; ++i)
        addRow(i);
}

void BookMarkSearchWidget::addRow(int position)
{
    const BOOKMARK_STRUCT &b = m_results.at(position);
    ST_BOOKMARK_SEARCH_DATA data;
    data.tableType = kTableType;
    data.position = position;
    data.bookmarkId = b.bookmark_index;
    data.name = b.bookmark_name;
    data.deviceIndex = b.device_index;
    data.deviceIndexCopy = b.device_index;
    data.reserved = 0;
    data.time = QDateTime::fromSecsSinceEpoch(b.datetime, Qt::UTC);
    m_table->addResultRow(-1, data);
}

void BookMarkSearchWidget::showPage(int page)
{
    m_table->removeAllRows();
    if (page < 0)
        return;
    const int last = std::min(page * kPageRows + kPageRows, m_total);
    for (int i = page * kPageRows; i < last; ++i)
        addRow(i);
}

void BookMarkSearchWidget::slotClickedPrevBtn()
{
    if (m_total > 0)
        showPage(m_navigator->currentPage());
}

void BookMarkSearchWidget::slotClickedNextBtn()
{
    if (m_total > 0)
        showPage(m_navigator->currentPage());
}

void BookMarkSearchWidget::slotUpdateCurrentPage()
{
    if (m_total > 0)
        showPage(m_navigator->currentPage());
}

void BookMarkSearchWidget::slotOnSearch(QDateTime time)
{
    if (!m_manager || !time.isValid())
        return;
    const qint64 secs = time.toSecsSinceEpoch();
    if (secs < 0)
        return;
    const quint64 t = quint64(secs);
    if (!m_manager->isInView(t)) {
        const quint64 start = m_manager->viewStart(), end = m_manager->viewEnd();
        m_manager->moveViewBy(qint64(t) - qint64(start) - qint64((end - start) / 2));
        m_manager->requestDeviceRecInfo(m_manager->viewStart(), m_manager->viewEnd() - m_manager->viewStart());
    }
    m_manager->setCurrPlayTime(t);
}

void BookMarkSearchWidget::slotSearchStartTimeStatuschange(bool checked)
{
    if (checked && m_manager)
        m_startPicker->setDateTime(m_manager->rangeStartTime());
    m_startPicker->setEnabled(!checked);
}

void BookMarkSearchWidget::slotSearchEndTimeStatuschange(bool checked)
{
    if (checked && m_manager)
        m_endPicker->setDateTime(m_manager->rangeEndTime());
    m_endPicker->setEnabled(!checked);
}
