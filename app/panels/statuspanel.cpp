/*
 * Builds a table of devices and their channels under a strip of four counts, and refreshes both
 * from the shared device list. The constructor runs initUI(), which creates the widgets, connects
 * the signals and makes the first fill; without a skin it stops before any of that. Status signals
 * arrive queued at ChangeDeviceInfo(), which adds rows and recounts under a mutex, then writes the
 * figures into labels that summaryCount() finds by position. A login either clears and refills the
 * table or, for a user without the status right, asks for the tab to be closed and deletes the
 * panel.
 */
#include "statuspanel.h"

#include "csvexport.h"
#include "mainframecallback.h"

#include <config/globalconfig.h>
#include <devices/devicestatus.h>
#include <session/deviceeventmanager.h>
#include <session/devicestatusmanager.h>
#include <skin/skinentry.h>
#include <skin/skinids.h>
#include <trees/devicetreeview.h>
#include <widgets/ivorabutton.h>
#include <widgets/panelseams.h>
#include <widgets/pixmapwidget.h>
#include <widgets/psbutton.h>
#include <widgets/skinholder.h>
#include <widgets/skinlook.h>
#include <widgets/vklabel.h>
#include <widgets/widgetfactory.h>

#include <QDebug>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>

namespace ORVALITEV2 {

namespace {
constexpr int kFullScreenFrames = 5;
constexpr int kToolTipMs = 3000;
// Child records of this device type get no channel row in the table.
constexpr int kDecoderMonitorType = 23;

// The spacer has no parent here; the layout it is added to hands it to the cell, which then owns
// it.
QWidget *fixedSpace(int width)
{
    auto *space = new QWidget;
    space->setFixedSize(width, 1);
    return space;
}
} // namespace

StatusPanel::StatusPanel(QGlobalConfig *hub, QWidget *parent, UI::CSkinHolder *skinContext,
                         MainFrame_callback *frameCallback, int tabIndex)
    : DispPanel(hub, parent, skinContext, frameCallback, tabIndex)
{
    setObjectName(QStringLiteral("StatusPanel"));
    // A virtual call from the base constructor could not reach this override, so the build has to
    // start here.
    initUI();
}

StatusPanel::~StatusPanel()
{
    // The button is also a child of the bottom bar. Deleting it here is no double delete, because
    // a QObject leaves its parent's child list when destroyed and the bar itself goes later, in
    // the base destructor.
    delete m_fullScreenButton;
}

void StatusPanel::initUI()
{
    QVBoxLayout *layout = nullptr;
    GUI_SKIN::CSkinEntry *skin = beginBuild(&layout);
    // Leaving here keeps the widget pointers null and connects no signals, which is why the table,
    // the buttons and the summary layout are tested before use elsewhere.
    if (!skin)
        return;
    const QColor panelColor = UI::defineColor(skin, GUI_SKIN::kColorPanel);

    m_content = new UI::PixmapWidget(this);
    m_content->setBackgroundColor(panelColor);
    m_content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto *contentLayout = new QVBoxLayout(m_content);
    contentLayout->setContentsMargins(2, 2, 2, 2);
    contentLayout->setSpacing(0);

    m_headerBar = new UI::PixmapWidget(m_content);
    m_headerBar->setBackgroundColor(panelColor);
    m_headerBar->setFixedHeight(48);
    m_headerBar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *headerLayout = new QHBoxLayout(m_headerBar);
    headerLayout->setContentsMargins(0, 8, 0, 8);
    headerLayout->setSpacing(0);
    headerLayout->addSpacerItem(new QSpacerItem(1, 1, QSizePolicy::Expanding, QSizePolicy::Fixed));
    // buildSummary() parents its strip on m_headerBar, so the bar must exist by now. The expanding
    // spacer before it pushes the strip to the right edge.
    headerLayout->addWidget(buildSummary());
    headerLayout->addSpacerItem(new QSpacerItem(20, 1, QSizePolicy::Fixed, QSizePolicy::Fixed));
    contentLayout->addWidget(m_headerBar);

    auto *holder = new QWidget(m_content);
    holder->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto *holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(20, 0, 20, 8);
    holderLayout->setSpacing(0);
    m_table = new QDeviceTreeView(holder, false, skinContext(), hub());
    holderLayout->addWidget(m_table);
    contentLayout->addWidget(holder);
    connect(m_table, &QDeviceTreeView::signalCloseFullScreen, this,
            &StatusPanel::slotCloseFullScreen);
    layout->addWidget(m_content);

    layout->addWidget(createHLine(UI::defineColor(skin, GUI_SKIN::kColorLine), 1));

    m_bottomBar = new UI::PixmapWidget(this);
    m_bottomBar->setBackgroundColor(panelColor);
    m_bottomBar->setFixedHeight(skin->get_coordinate_size(GUI_SKIN::kSizeBottomBar));
    auto *barLayout = new QHBoxLayout(m_bottomBar);
    barLayout->setContentsMargins(12, 0, 12, 0);
    barLayout->setSpacing(0);
    // Created as a child of the panel, the button moves to the bottom bar when barLayout takes it
    // below.
    m_csvButton = createButton(0, 24, 24, QString(), GUI_SKIN::kButtonExport, kImageButton, this);
    m_fullScreenButton = new UI::PsButton(m_bottomBar, 0, QStringLiteral("Push Button"));
    // A skin without these pictures only skips this step; the button is still placed and
    // connected.
    if (const GUI_SKIN::BUTTONIMG *image = skin->get_button_image(GUI_SKIN::kButtonFullScreen))
        m_fullScreenButton->setStatePixmaps(image->normal, image->hover, image->pressed,
                                            image->fifth, image->disabled, kFullScreenFrames);
    m_fullScreenButton->setToolTip(tr("Fullscreen"), kToolTipMs);
    barLayout->addWidget(m_csvButton);
    barLayout->addStretch();
    barLayout->addWidget(m_fullScreenButton);
    layout->addWidget(m_bottomBar);

    connect(m_fullScreenButton, &QPushButton::clicked, this, &StatusPanel::slotFullScreen);
    connect(m_csvButton, &QPushButton::clicked, this, &StatusPanel::slotClickCSVExport);
    if (hub())
        connect(hub(), &QGlobalConfig::ChangeLogginStatus, this,
                &StatusPanel::slotChangeLoginStatus);
    // Queued, so the refill runs later from the panel's own event loop and not inside the
    // emitter's call. That keeps widget work in the panel's thread whichever thread emits.
    connect(QDeviceStatusManager::instance(), &QDeviceStatusManager::signalNeedStatusUpdate, this,
            &StatusPanel::ChangeDeviceInfo, Qt::QueuedConnection);

    m_connected = m_recording = m_disconnected = 0;
    // The first fill is made directly, so the rows do not wait for the next status signal. It
    // needs m_table and the summary labels, hence its place after the layout work.
    ChangeDeviceInfo(true);
    m_lastCsvFolder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
}

// Makes one cell per entry of items, each holding an optional icon, a title and a count that
// starts at "0". Four cells of 170 pixels fill the fixed width of 680. The skin is used unchecked
// because initUI() has already returned when there is none.
QWidget *StatusPanel::buildSummary()
{
    GUI_SKIN::CSkinEntry *skin = this->skin();
    auto *summary = new UI::PixmapWidget(m_headerBar);
    summary->setFixedSize(680, 32);
    summary->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    summary->setBackgroundColor(UI::defineColor(skin, GUI_SKIN::kColorDeep));
    summary->setBorderColor(UI::defineColor(skin, GUI_SKIN::kColorPanel));
    summary->setBorderWidth(1);
    m_summaryLayout = new QHBoxLayout(summary);
    m_summaryLayout->setContentsMargins(0, 0, 0, 0);
    m_summaryLayout->setSpacing(0);

    QFont *font = skin->get_font(GUI_SKIN::kFontSmall);
    auto label = [&](QWidget *parent, const QString &text, quint16 color) {
        auto *l = new UI::QVkLabel(text, parent);
        l->setContentsMargins(0, 0, 0, 0);
        l->setIndent(0);
        l->setAlignment(Qt::AlignCenter);
        if (font)
            l->setFont(*font);
        l->setTextColor(UI::defineColor(skin, color));
        return l;
    };
    auto icon = [&](QWidget *parent, quint16 id, QIcon::Mode mode) {
        auto *l = new UI::QVkLabel(parent);
        l->setFixedWidth(21);
        l->setAlignment(Qt::AlignCenter);
        // A missing or empty icon leaves a blank label of the same 21 pixels, so the cell keeps
        // its spacing.
        const GUI_SKIN::ICONIMG *image = skin->get_icon_image(id);
        if (image && image->icon && !image->icon->availableSizes().isEmpty())
            l->setPixmap(image->icon->pixmap(image->icon->availableSizes().first(), mode));
        return l;
    };
    struct Item {
        const char *title;
        int iconId;  // -1: none
        QIcon::Mode mode;
        bool leadingPixel;
    };
    // The order is a contract: it must match SummaryItem and the figures array in
    // ChangeDeviceInfo(), since counts are found by cell index. Disconnect and Connecting share
    // one icon and differ only in its disabled or normal mode. The titles are merely marked for
    // translation here; tr() looks them up when the label is made.
    const Item items[] = {
        {QT_TR_NOOP("All Devices"), -1, QIcon::Normal, false},
        {QT_TR_NOOP("Disconnect"), GUI_SKIN::kIconLink, QIcon::Disabled, true},
        {QT_TR_NOOP("Connecting"), GUI_SKIN::kIconLink, QIcon::Normal, false},
        {QT_TR_NOOP("Recording"), GUI_SKIN::kIconRecord, QIcon::Normal, false},
    };
    for (const Item &item : items) {
        auto *cell = new QWidget(summary);
        cell->setFixedSize(170, 32);
        auto *cellLayout = new QHBoxLayout(cell);
        cellLayout->setContentsMargins(0, 0, 0, 0);
        cellLayout->setSpacing(0);
        cellLayout->setAlignment(Qt::AlignCenter);
        if (item.leadingPixel)
            cellLayout->addWidget(fixedSpace(1));
        cellLayout->addWidget(fixedSpace(15));
        if (item.iconId >= 0) {
            cellLayout->addWidget(icon(cell, quint16(item.iconId), item.mode));
            cellLayout->addWidget(fixedSpace(4));
        }
        cellLayout->addWidget(label(cell, tr(item.title), GUI_SKIN::kColorRaised));
        cellLayout->addWidget(fixedSpace(4));
        // Keep this the last label created in the cell, because summaryCount() takes the last one
        // as the count.
        cellLayout->addWidget(label(cell, QStringLiteral("0"), GUI_SKIN::kColorBright));
        cellLayout->addWidget(fixedSpace(15));
        m_summaryLayout->addWidget(cell);
    }
    return summary;
}

// Returns null for an index outside the cells or before the summary is built. Only labels are
// searched, so the plain spacer widgets after the count do not matter.
QLabel *StatusPanel::summaryCount(int item) const
{
    if (!m_summaryLayout || item < 0 || item >= m_summaryLayout->count())
        return nullptr;
    QWidget *cell = m_summaryLayout->itemAt(item)->widget();
    // The count is the last label its item created.
    const QList<QLabel *> labels =
        cell ? cell->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly)
             : QList<QLabel *>();
    return labels.isEmpty() ? nullptr : labels.last();
}

// Adds or passes again each top-level device and its channels, then recounts from zero. It removes
// no rows; a caller that needs an empty table clears it first.
void StatusPanel::ChangeDeviceInfo(bool)
{
    // This mutex is not recursive, so nothing called below may come back into this method on the
    // same thread.
    QMutexLocker locker(&m_refreshMutex);
    if (!m_table || !hub())
        return;
    const QList<TySpDeviceInfo> devices = hub()->getDeviceList(false);
    m_connected = m_recording = m_disconnected = 0;
    for (const TySpDeviceInfo &device : devices) {
        // Child records are skipped at this level, as channels are reached through GetChildren()
        // of their device.
        if (!device || DEVICE_INFO::IsChildType(device->GetDeviceType()))
            continue;
        m_table->addDevice(device, device->GetConnectStatus());
        TySpDevStatus status;
        // A device without a status gets its row but enters none of the figures.
        if (QDeviceEventManager::instance()->FindDeviceStatus(device->GetUuid(), status) &&
            status) {
            if (status->GetFlagC())
                ++m_connected;
            else
                ++m_disconnected;
            // Recording is counted beside the connection state, not instead of it, so one device
            // can raise two figures.
            if (status->IsRecording())
                ++m_recording;
        }
        for (const TySpDeviceInfo &channel : device->GetChildren()) {
            if (channel && channel->GetDeviceType() != kDecoderMonitorType)
                m_table->addChannel(device, channel);
        }
    }
    // The total is the sum of the two connection states. With three devices connected, two of them
    // recording, one disconnected and one without a status, the strip shows 4, 1, 3 and 2.
    const int figures[] = {m_connected + m_disconnected, m_disconnected, m_connected, m_recording};
    for (int i = 0; i < 4; ++i) {
        if (QLabel *count = summaryCount(i))
            count->setText(QString::number(figures[i]));
    }
}

void StatusPanel::slotChangeLoginStatus(bool loggedIn)
{
    // On logout the table empties itself.
    if (!loggedIn || !hub())
        return;
    if (!hub()->loginUser())
        return;
    if (hub()->loginUserHolds(Rights::kStatus)) {
        // The rows of the previous login must go first, because the refill only adds.
        m_table->clearDevices();
        ChangeDeviceInfo(true);
        return;
    }
    emit signalChangeLiveClose();
    // Deletion waits for the event loop, so the receivers of the signal and this slot finish while
    // the panel still exists.
    deleteLater();
}

// The base class goes first, then the table changes mode and the full-screen button hides or
// returns. Both pointers are null when the panel was built without a skin.
void StatusPanel::setControlsHidden(bool hidden)
{
    DispPanel::setControlsHidden(hidden);
    m_controlsHidden = hidden;
    if (m_table)
        m_table->setFullScreenMode(hidden);
    if (m_fullScreenButton)
        m_fullScreenButton->setVisible(!hidden);
}



void StatusPanel::slotClickCSVExport()
{
    if (!m_table)
        return;
    // The lines are taken from the table at the moment of the click, so the export holds the rows
    // as last refreshed.
    saveCsvFile(this, m_lastCsvFolder, m_table->getCsvLines());
}

} // namespace ORVALITEV2
