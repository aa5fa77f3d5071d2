/*
 * Assembles the playback control area and connects its parts: the function bar and device header
 * sit beside the timeline, the channel rows lie below, and zoom control, scroll strip and legend
 * form the bottom line. The parts mostly do not know each other; they share the
 * VKTPlayBackCtrlManager, and the area's constructor links their signals. Unfolding the header or
 * switching the thumbnails ends in widgetHeightChange, after which controlHeight and
 * maxControlHeight give the sizes that match the manager's flags. The classes here check for a
 * null manager before they use it.
 */
#include "playbackctrlwidget.h"

#include "devicerecinfoview.h"
#include "scrollgraphicsview.h"
#include "timelinegraphicsview.h"
#include "vktcustomslider.h"
#include "vktplaybackctrlmanager.h"
#include "vktplaybackfuncwidget.h"

#include <skin/skinentry.h>
#include <skin/skinids.h>
#include <widgets/ivorabutton.h>
#include <widgets/ivoralabel.h>
#include <widgets/psbutton.h>
#include <widgets/skinlook.h>
#include <widgets/topcolumn.h>
#include <widgets/widgetfactory.h>

#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <array>

namespace {

const QColor kPanelText(170, 190, 206);

// The fallback colour keeps the area dark when the skin does not supply one.
QColor skinColor(GUI_SKIN::CSkinEntry *skin, quint16 id)
{
    return UI::defineColor(skin, id, QColor(12, 23, 34));
}

void paintLabel(QLabel *label, GUI_SKIN::CSkinEntry *skin, quint16 font)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, skinColor(skin, GUI_SKIN::kColorGround));
    palette.setColor(QPalette::WindowText, UI::defineColor(skin, GUI_SKIN::kColorText, kPanelText));
    label->setPalette(palette);
    // Without this the label would not paint the Window colour set above.
    label->setAutoFillBackground(true);
    if (QFont *f = UI::skinFont(skin, font))
        label->setFont(*f);
}

// One picture and its caption. before and after are the gaps in pixels around the pair; the gap of
// 6 between picture and caption is set in buildLegend.
struct LegendEntry {
    const char *text;
    quint32 pixmap;
    int before;
    int after;
};

// The macro only marks the texts for translation; buildLegend translates them with tr, which looks
// in the PlayBackCtrlWidget context, so the context named here must stay the same. The outer gaps
// are 12 and the gaps between entries 20.
constexpr std::array<LegendEntry, 5> kLegend{{
    {QT_TRANSLATE_NOOP("PlayBackCtrlWidget", "Continuous"), 68, 12, 20},
    {QT_TRANSLATE_NOOP("PlayBackCtrlWidget", "Motion"), 69, 0, 20},
    {QT_TRANSLATE_NOOP("PlayBackCtrlWidget", "Alarm"), 66, 0, 20},
    {QT_TRANSLATE_NOOP("PlayBackCtrlWidget", "Video Loss"), 70, 0, 20},
    {QT_TRANSLATE_NOOP("PlayBackCtrlWidget", "Panic"), 67, 0, 12},
}};

} // namespace

// ---------------------------------------------------------------- header

VKTPlayBackDeviceRootInfoWidget::VKTPlayBackDeviceRootInfoWidget(VKTPlayBackCtrlManager *manager,
                                                                 GUI_SKIN::CSkinEntry *skin, QWidget *parent)
    : ColorWidget(parent, skinColor(skin, GUI_SKIN::kColorGround), kPanelText)
    , m_skin(skin)
    , m_manager(manager)
{
    setFixedSize(186, 20);
    m_label = new QLabel(tr("REC Information"), this);
    paintLabel(m_label, skin, GUI_SKIN::kFontGroupTitle);
    m_label->setAlignment(Qt::AlignCenter);
    m_button = new UI::PsButton(this, UI::PsButton::Selectable, QStringLiteral("btnCamInfoOpen"));
    m_button->setFocusPolicy(Qt::NoFocus);
    // Without a skin or picture the button gets a fixed size, so it still takes up its place in
    // the row.
    if (const GUI_SKIN::BUTTONIMG *pictures = skin ? skin->get_button_image(GUI_SKIN::kButtonTreeClosed) : nullptr)
        m_button->setStatePixmaps(pictures->normal, pictures->hover, pictures->pressed, pictures->fifth,
                                  pictures->disabled, 5);
    else
        m_button->setFixedSize(14, 14);

    auto *layout = new QHBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addSpacing(7);
    layout->addWidget(m_button);
    layout->addSpacing(7);
    layout->addWidget(m_label);
    layout->addSpacing(16);

    if (m_manager) {
        connect(m_manager, &VKTPlayBackCtrlManager::changeDevice, this, [this] { deviceChange(); });
        connect(this, &VKTPlayBackDeviceRootInfoWidget::camInfoVisbale, m_manager,
                &VKTPlayBackCtrlManager::setChildDeviceRecInfoShow);
    }
    // The press flips the button's look first; this follows and may undo it.
    connect(m_button, &UI::PsButton::signalSelectChange, this, [this](bool on) {
        // Must be stored before the call, which either emits this value or folds back to false.
        m_unfolded = on;
        infoBtnStateChange();
    });
}

// Sets the flag and the button back without emitting camInfoVisbale. If the rows are open, the
// caller has to emit false itself, as deviceChange does.
void VKTPlayBackDeviceRootInfoWidget::fold()
{
    m_unfolded = false;
    m_button->resetState();
    m_button->update();
}

void VKTPlayBackDeviceRootInfoWidget::deviceChange()
{
    const TySpDeviceInfo device = m_manager ? m_manager->device() : TySpDeviceInfo();
    if (device) {
        const QString name = device->GetDeviceName(true);
        // The name is cut to the label's width at this moment, so the full name goes into the tool
        // tip.
        m_label->setText(QFontMetrics(m_label->font()).elidedText(name, Qt::ElideRight, m_label->width()));
        m_label->setToolTip(name);
    } else {
        m_label->setText(tr("REC Information"));
        m_label->setToolTip(QString());
    }
    // Open rows belong to the device shown before, so they are closed on a change. When already
    // folded nothing is emitted, which spares the area a needless height change.
    if (m_unfolded) {
        emit camInfoVisbale(false);
        fold();
    }
}

void VKTPlayBackDeviceRootInfoWidget::infoBtnStateChange()
{
    const TySpDeviceInfo device = m_manager ? m_manager->device() : TySpDeviceInfo();
    // With no device or with a camera the press is taken back and no signal goes out, so the rows
    // stay closed.
    if (!device || DEVICE_INFO::IsCameraType(device->GetDeviceType())) {
        fold();
        return;
    }
    emit camInfoVisbale(m_unfolded);
}

// ---------------------------------------------------------------- zoom

VKTPlayBackTimeRangeCtrl::VKTPlayBackTimeRangeCtrl(VKTPlayBackCtrlManager *manager, GUI_SKIN::CSkinEntry *skin,
                                                   QWidget *parent)
    : ColorWidget(parent, skinColor(skin, GUI_SKIN::kColorGround), kPanelText)
    , m_manager(manager)
    , m_skin(skin)
{
    setFixedSize(185, 20);
    QIvoraButton *zoomIn = createButton(8, -1, -1, QString(), 51, kImageButton, this);
    QIvoraButton *zoomOut = createButton(8, -1, -1, QString(), 52, kImageButton, this);
    zoomIn->setObjectName(QStringLiteral("zoomin"));
    zoomOut->setObjectName(QStringLiteral("zoomout"));
    // Holding a zoom button keeps stepping the slider.
    zoomIn->setAutoRepeat(true);
    zoomOut->setAutoRepeat(true);

    const GUI_SKIN::BUTTONIMG *handle = skin ? skin->get_button_image(GUI_SKIN::kButtonTimelineHandle) : nullptr;
    m_slider = new VKTTimelineRnageSlider(handle ? handle->normal : nullptr, handle ? handle->pressed : nullptr,
                                          handle ? handle->hover : nullptr, handle ? handle->disabled : nullptr,
                                          skinColor(skin, GUI_SKIN::kColorGround), skinColor(skin, GUI_SKIN::kColorDeep), this);
    m_slider->setOrientation(Qt::Horizontal);
    // Four positions, 0 to 3; the value is handed to the manager as the range index.
    m_slider->setRange(0, 3);
    m_slider->setValue(0);
    m_slider->setPageStep(1);
    m_slider->setFixedWidth(80);
    m_slider->setContentsMargins(0, 0, 0, 0);
    // This text stands until the first valueChanged, since setting the slider's value above
    // happens before anything is connected.
    m_label = new QLabel(QStringLiteral("1h"), this);
    paintLabel(m_label, skin, GUI_SKIN::kFontSchedule);

    auto *layout = new QHBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addSpacing(8);
    layout->addWidget(zoomIn);
    layout->addSpacing(5);
    layout->addWidget(m_slider);
    layout->addSpacing(5);
    layout->addWidget(zoomOut);
    layout->addSpacing(14);
    layout->addWidget(m_label);
    layout->addSpacing(4);

    connect(zoomIn, &QPushButton::clicked, m_slider, &VKTTimelineRnageSlider::zoomIn);
    connect(zoomOut, &QPushButton::clicked, m_slider, &VKTTimelineRnageSlider::zoomOut);
    // This closes a circle: the manager moves the slider, and the slider reports its index back
    // through setRangeText. It ends because QSlider emits valueChanged only when the value really
    // changes.
    if (m_manager)
        connect(m_manager, &VKTPlayBackCtrlManager::changeRangeIndex, m_slider, &QSlider::setValue);
    // Slots run in the order they were connected, so changeSliderValue reaches the timeline before
    // setRangeText gives the manager the new index. Swapping these two lines would reverse that.
    connect(m_slider, &QSlider::valueChanged, this, &VKTPlayBackTimeRangeCtrl::changeSliderValue);
    connect(m_slider, &QSlider::valueChanged, this, qOverload<int>(&VKTPlayBackTimeRangeCtrl::setRangeText));
}

// Both arguments are in seconds. A span longer than the whole range gives MAX even if it has a
// name: 86400 in a range of 43200 is MAX, not 1D. Otherwise only exact matches are named, so 7200
// also gives MAX. A month counts as 30 days (2592000) and 6M as 180.
QString VKTPlayBackTimeRangeCtrl::spanText(quint64 span, quint64 range)
{
    static const std::array<std::pair<quint64, const char *>, 8> names{{
        {3600, "1H"},
        {14400, "4H"},
        {21600, "6H"},
        {43200, "12H"},
        {86400, "1D"},
        {604800, "7D"},
        {2592000, "1M"},
        {15552000, "6M"},
    }};
    if (span > range)
        return QStringLiteral("MAX");
    for (const auto &name : names) {
        if (name.first == span)
            return QString::fromLatin1(name.second);
    }
    return QStringLiteral("MAX");
}

void VKTPlayBackTimeRangeCtrl::setRangeText(int rangeindex)
{
    if (!m_manager)
        return;
    // One call both sets the index and returns the span that goes with it, so the label shows what
    // the manager answered, not what the slider asked for.
    const quint64 span = m_manager->setRangeIndex(rangeindex);
    m_label->setText(spanText(span, m_manager->rangeLength()));
}

// ---------------------------------------------------------------- the area

PlayBackCtrlWidget::PlayBackCtrlWidget(VKTPlayBackCtrlManager *manager, GUI_SKIN::CSkinEntry *skin,
                                       QWidget *parent)
    : QWidget(parent)
    , m_manager(manager)
    , m_skin(skin)
{
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover, true);

    m_funcWidget = new VKTPlayBackFuncWidget(manager, this, skinColor(skin, GUI_SKIN::kColorGround));
    m_funcWidget->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_timeline = new TimeLineGraphicsView(manager, skin, this);
    m_timeline->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_rootInfo = new VKTPlayBackDeviceRootInfoWidget(manager, skin, this);
    m_rootInfo->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_rows = new DeviceRecinfoView(manager, skin, this);
    m_rows->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_rangeCtrl = new VKTPlayBackTimeRangeCtrl(manager, skin, this);
    m_rangeCtrl->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_scroll = new ScrollGraphicsView(manager, this);
    m_scroll->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_scroll->setFixedHeight(20);

    auto *grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->addWidget(m_funcWidget, 1, 0);
    // The timeline spans both grid rows, next to the function bar and the device header. Its
    // height therefore has to change together with the bar's, as showThumbnail does.
    grid->addWidget(m_timeline, 1, 1, 2, 3);
    grid->addWidget(m_rootInfo, 2, 0);

    auto *rowsLayout = new QHBoxLayout;
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    rowsLayout->addWidget(m_rows);

    const QColor line = skinColor(skin, GUI_SKIN::kColorLine);
    auto *bottom = new QHBoxLayout;
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->setSpacing(0);
    bottom->addWidget(m_rangeCtrl);
    bottom->addWidget(createVLine(line, 1));
    m_left = createButton(8, 14, 14, QString(), 33, kImageButton, this);
    m_right = createButton(8, 14, 14, QString(), 34, kImageButton, this);
    bottom->addWidget(m_left);
    // The only stretch factor in this line, so the strip takes the spare width.
    bottom->addWidget(m_scroll, 3);
    bottom->addWidget(m_right);
    bottom->addWidget(buildLegend());

    auto *main = UI::topColumn(this, 0, 0, 0, 0);
    main->addLayout(grid);
    main->addLayout(rowsLayout);
    main->addWidget(createHLine(line, 1));
    main->addLayout(bottom);

    TimeLineGraphicsScene *timeline = m_timeline->timelineScene();
    // The header connected the same signal to the manager in its own constructor, so the manager
    // hears of it first. That order matters: showCamRecInfo emits widgetHeightChange, and the
    // height functions read the manager's state, not the visibility of the rows.
    connect(m_rootInfo, &VKTPlayBackDeviceRootInfoWidget::camInfoVisbale, this, &PlayBackCtrlWidget::showCamRecInfo);
    connect(m_funcWidget, &VKTPlayBackFuncWidget::addBookMark, timeline, &TimeLineGraphicsScene::addBookMark);
    // Naming the scene as context ends the connection when the scene is destroyed, so the captured
    // pointer is not used after that.
    connect(m_funcWidget, &VKTPlayBackFuncWidget::prepareExport, timeline,
            [timeline](quint64 start, quint64 end) { timeline->prepareExport(start, end); });
    connect(m_funcWidget, &VKTPlayBackFuncWidget::prepareEndExport, timeline, &TimeLineGraphicsScene::prepareEndExport);
    connect(m_rangeCtrl, &VKTPlayBackTimeRangeCtrl::changeSliderValue, timeline,
            qOverload<int>(&TimeLineGraphicsScene::updateViewRange));
    // The timeline leads and the rows follow its visible rectangle, which keeps both on the same
    // stretch of time.
    connect(timeline, &TimeLineGraphicsScene::scenechangeRect, m_rows->recScene(),
            &DeviceRecInfoScene::recinfoRectUpdate);
    connect(m_funcWidget, &VKTPlayBackFuncWidget::signalShowThumbanil, this, &PlayBackCtrlWidget::showThumbnail);
    connect(m_rows, &DeviceRecinfoView::signalMouseWheel, timeline,
            [timeline](int delta) { timeline->zoomStart(delta, nullptr); });
    connect(m_left, &QPushButton::clicked, m_scroll->scrollScene(), &ScrollGraphicsScene::moveLeftOneStep);
    connect(m_right, &QPushButton::clicked, m_scroll->scrollScene(), &ScrollGraphicsScene::moveRightOneStep);
    // The strip's "Export Status" button reaches the bar's status dialog.
    connect(this, &PlayBackCtrlWidget::showExportStatus, m_funcWidget, &VKTPlayBackFuncWidget::showExportStatus);

    // The rows start hidden and come up through showCamRecInfo.
    m_rows->hide();
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, skinColor(skin, GUI_SKIN::kColorGround));
    setPalette(palette);
    setAutoFillBackground(true);
    // Done last, when the child views exist and are connected, so that they can follow the first
    // play time.
    if (m_manager)
        m_manager->setCurrPlayTime(m_manager->rangeStart());
}

QWidget *PlayBackCtrlWidget::buildLegend()
{
    auto *legend = new QWidget(this);
    auto *row = new QHBoxLayout(legend);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto *edge = new QLabel(legend);
    edge->setFixedWidth(1);
    // A single pixel stretched to 1 x 20 serves as the vertical line at the legend's left edge.
    QPixmap dot(1, 1);
    dot.fill(skinColor(m_skin, GUI_SKIN::kColorLine));
    edge->setPixmap(dot.scaled(1, 20));
    row->addWidget(edge);
    const QColor text = UI::defineColor(m_skin, GUI_SKIN::kColorBright, kPanelText);
    for (const LegendEntry &entry : kLegend) {
        row->addSpacing(entry.before);
        auto *picture = new QLabel(legend);
        // If the skin has no such picture, its label stays empty and the caption still appears.
        if (const GUI_SKIN::PIXIMG *image = m_skin ? m_skin->get_pixmap_image(entry.pixmap) : nullptr) {
            if (image->pixmap)
                picture->setPixmap(*image->pixmap);
        }
        row->addWidget(picture);
        row->addSpacing(6);
        auto *name = new QIvoraLabel(tr(entry.text), legend, 0);
        name->setMaximumWidth(54);
        if (QFont *font = UI::skinFont(m_skin, GUI_SKIN::kFontSubText))
            name->setFont(*font);
        name->setTextColors(text, text, text, text, text);
        row->addWidget(name);
        row->addSpacing(entry.after);
    }
    return legend;
}

int PlayBackCtrlWidget::controlHeight() const
{
    // 275 is the height with thumbnails and rows both shown; each hidden part takes its share off.
    // A null manager counts as both hidden and gives the smallest height.
    int height = 275;
    if (!m_manager || !m_manager->isThumbnailShown())
        height -= kThumbnailHeight;
    if (!m_manager || !m_manager->isChildRecInfoShown())
        height -= kRowsHeight;
    return height;
}

// With the rows open the limit grows with the number of channels: four channels with thumbnails
// give 4 * kRowHeight + 183. With the rows closed it is a fixed 183 or 102.
int PlayBackCtrlWidget::maxControlHeight() const
{
    const bool thumbnails = m_manager && m_manager->isThumbnailShown();
    if (m_manager && m_manager->isChildRecInfoShown())
        return m_manager->deviceChannelCount() * kRowHeight + 183 - (thumbnails ? 0 : kThumbnailHeight);
    return thumbnails ? 183 : 102;
}

void PlayBackCtrlWidget::showCamRecInfo(bool visable)
{
    // The rows change before the signal goes out, so a listener that lays out anew finds them in
    // their new state.
    m_rows->setVisible(visable);
    emit widgetHeightChange();
}

void PlayBackCtrlWidget::showThumbnail(bool visable)
{
    // The heights change by a difference, not to a set value, so this must be called once per real
    // switch: true twice in a row would add kThumbnailHeight twice. Bar and timeline take the same
    // step because they share grid rows.
    const int delta = visable ? kThumbnailHeight : -kThumbnailHeight;
    m_funcWidget->setFixedHeight(m_funcWidget->height() + delta);
    m_timeline->setFixedHeight(m_timeline->height() + delta);
    if (!visable && m_manager)
        m_manager->forgetThumbnailRequest();
    emit widgetHeightChange();
}
