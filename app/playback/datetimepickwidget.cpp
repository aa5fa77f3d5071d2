/*
 * Edits one wall-clock moment through a date field and a separate time field, helped by a popup
 * calendar, step arrows and a DST tick box. Typing, stepping, calendar choices and setDateTime all
 * end as a change in one of the two fields, whose signal runs OnChangeDateTime. There the halves
 * are joined, clamped to the optional range, stored in m_value and announced with changeDateTime.
 * The joined value is labelled UTC, so no zone rule of the computer shifts it.
 */
#include "datetimepickwidget.h"

#include "colorwidget.h"
#include "ovcalendar.h"

#include <config/globalconfig.h>
#include <skin/skinentry.h>
#include <skin/skinids.h>
#include <widgets/ivoracheckbox.h>
#include <widgets/psbutton.h>
#include <widgets/skinlook.h>
#include <widgets/widgetfactory.h>

#include <QDateEdit>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QSpacerItem>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace {
constexpr int kButtonFrames = 5;
const QColor kFrameText(170, 190, 206);

// Without a skin or without the picture the button gets the fallback size, so it still takes up
// room in its row. The parent widget owns the button.
UI::PsButton *makeButton(QWidget *parent, const QString &name, GUI_SKIN::CSkinEntry *skin, quint32 imageId,
                         const QSize &fallback)
{
    auto *button = new UI::PsButton(parent, 0, name);
    // A click must not take the keyboard focus away from the field being edited.
    button->setFocusPolicy(Qt::NoFocus);
    if (const GUI_SKIN::BUTTONIMG *image = skin ? skin->get_button_image(imageId) : nullptr)
        button->setStatePixmaps(image->normal, image->hover, image->pressed, image->fifth, image->disabled,
                                kButtonFrames);
    else
        button->setFixedSize(fallback);
    return button;
}

QHBoxLayout *frameRow(QWidget *frame)
{
    auto *row = new QHBoxLayout(frame);
    row->setSpacing(0);
    row->setContentsMargins(0, 0, 0, 0);
    row->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return row;
}
} // namespace

// An invalid background is replaced by the skin's deep colour, so the frames, both fields and
// paintEvent share one usable colour.
QVKTDateTimePickWidget::QVKTDateTimePickWidget(GUI_SKIN::CSkinEntry *skin, bool rangeLimited, QWidget *parent,
                                               IHubPreferences *preferences, const QColor &background)
    : QWidget(parent), m_rangeLimit(rangeLimited), m_skin(skin), m_preferences(preferences),
      m_background(background.isValid() ? background : UI::defineColor(skin, GUI_SKIN::kColorDeep, QColor(8, 23, 35)))
{
    m_value = QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC);
    m_dateFrame = new ColorWidget(this, m_background, kFrameText);
    m_dateFrame->setFixedSize(100, 28);
    m_timeFrame = new ColorWidget(this, m_background, kFrameText);
    m_timeFrame->setFixedSize(80, 28);
    m_dstFrame = new ColorWidget(this, m_background, kFrameText);
    m_dstFrame->setFixedSize(60, 28);
    m_dstCheck = createCheckBox(1, tr("DST"), GUI_SKIN::kColorBright, m_dstFrame);
    m_dstCheck->setFixedSize(60, 28);

    const QColor text = UI::defineColor(skin, GUI_SKIN::kColorBright, Qt::white);
    QFont *font = UI::skinFont(skin, GUI_SKIN::kFontSetupCell);

    m_dateEdit = new QDateEdit(m_dateFrame);
    m_dateEdit->setButtonSymbols(QAbstractSpinBox::NoButtons);
    m_dateEdit->setFixedSize(73, 20);
    m_dateEdit->setAlignment(Qt::AlignCenter);
    m_dateEdit->setFrame(false);
    if (font)
        m_dateEdit->setFont(*font);
    QPalette datePalette = m_dateEdit->palette();
    datePalette.setColor(QPalette::Base, m_background);
    datePalette.setColor(QPalette::Active, QPalette::Text, text);
    datePalette.setColor(QPalette::Inactive, QPalette::Text, text);
    // Only the date field has a colour of its own for the disabled state; the time field below
    // sets its text colour for all groups at once.
    datePalette.setColor(QPalette::Disabled, QPalette::Text, UI::defineColor(skin, GUI_SKIN::kColorRaised, Qt::gray));
    m_dateEdit->setPalette(datePalette);

    m_timeEdit = new QTimeEdit(m_timeFrame);
    m_timeEdit->setButtonSymbols(QAbstractSpinBox::NoButtons);
    m_timeEdit->setFixedSize(78, 20);
    m_timeEdit->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    if (font)
        m_timeEdit->setFont(*font);
    m_timeEdit->setFrame(false);
    QPalette timePalette = m_timeEdit->palette();
    timePalette.setColor(QPalette::Base, m_background);
    timePalette.setColor(QPalette::Text, text);
    m_timeEdit->setPalette(timePalette);

    // Needs both edits to exist, as it sets their display formats.
    slotPreferenceChange();

    m_calendarButton = makeButton(m_dateFrame, QStringLiteral("DateCalendar"), skin, GUI_SKIN::kButtonCalendar, QSize(16, 16));
    m_timeUpButton = makeButton(m_timeFrame, QStringLiteral("timeup"), skin, GUI_SKIN::kButtonTimeUp, QSize(9, 6));
    m_timeDownButton = makeButton(m_timeFrame, QStringLiteral("timedown"), skin, GUI_SKIN::kButtonTimeDown, QSize(9, 6));

    // With the 16-pixel fallback button this row takes 5 + 16 + 5 + 73 = 99 of the frame's 100
    // pixels.
    QHBoxLayout *dateRow = frameRow(m_dateFrame);
    dateRow->addSpacing(5);
    dateRow->addWidget(m_calendarButton);
    dateRow->addSpacing(5);
    dateRow->addWidget(m_dateEdit);

    QHBoxLayout *timeRow = frameRow(m_timeFrame);
    timeRow->addSpacing(5);
    timeRow->addWidget(m_timeEdit);
    timeRow->addSpacing(5);
    auto *steps = new QVBoxLayout;
    steps->setSpacing(0);
    steps->setContentsMargins(0, 0, 0, 0);
    steps->setAlignment(Qt::AlignTop);
    steps->addWidget(m_timeUpButton);
    steps->addSpacing(4);
    steps->addWidget(m_timeDownButton);
    timeRow->addLayout(steps);
    timeRow->addStretch();

    auto *dstRow = new QHBoxLayout(m_dstFrame);
    dstRow->setSpacing(0);
    dstRow->setContentsMargins(5, 0, 5, 0);
    dstRow->addWidget(m_dstCheck);

    auto *layout = new QHBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setAlignment(Qt::AlignLeft);
    layout->addWidget(m_dateFrame);
    layout->addSpacing(5);
    layout->addItem(new QSpacerItem(0, 1, QSizePolicy::Preferred, QSizePolicy::Minimum));
    layout->addWidget(m_timeFrame);
    layout->addSpacing(5);
    layout->addWidget(m_dstFrame);
    layout->addItem(new QSpacerItem(1, 1, QSizePolicy::Preferred, QSizePolicy::Minimum));

    // Created without a parent, so the destructor has to delete it.
    m_calendar = new OvCalendar(skin, m_preferences);
    // In UTC each time of day exists on each date; in local time an hour skipped by a clock change
    // could not be entered.
    m_dateEdit->setTimeSpec(Qt::UTC);
    m_timeEdit->setTimeSpec(Qt::UTC);
    // The start value goes in before the signals are connected, so building the widget announces
    // no change.
    m_dateEdit->setDate(m_value.date());
    m_timeEdit->setTime(m_value.time());

    connect(m_timeUpButton, &QPushButton::clicked, m_timeEdit, &QTimeEdit::stepUp);
    connect(m_timeDownButton, &QPushButton::clicked, m_timeEdit, &QTimeEdit::stepDown);
    connect(m_calendarButton, &QPushButton::clicked, this, &QVKTDateTimePickWidget::showCalendar);
    connect(m_calendar, &OvCalendar::selectDate, this, &QVKTDateTimePickWidget::setDate);
    connect(m_dateEdit, &QDateTimeEdit::dateTimeChanged, this, &QVKTDateTimePickWidget::OnChangeDateTime);
    connect(m_timeEdit, &QDateTimeEdit::dateTimeChanged, this, &QVKTDateTimePickWidget::OnChangeDateTime);
    connect(m_dstCheck, &QIvoraCheckBox::sigSelectChange, this, &QVKTDateTimePickWidget::sltSelectChange);
    // Queued, so the formats are renewed from the event loop and not in the middle of the
    // preference change.
    if (m_preferences)
        m_preferences->connectPreferenceChange(this, [this] { slotPreferenceChange(); }, Qt::QueuedConnection);

    // The DST box stays hidden until a value falls into the repeated hour or a caller shows the
    // frame.
    m_dstFrame->hide();
    m_dstCheck->refresh();
}

QVKTDateTimePickWidget::~QVKTDateTimePickWidget()
{
    delete m_calendar;
}

// 3 February 2024 reads 03/02/2024 for 1, 02/03/2024 for 2 and 2024/02/03 for 0 or an unknown
// index.
QString QVKTDateTimePickWidget::dateFormatFor(int dateFormatIndex)
{
    switch (dateFormatIndex) {
    case 1:
        return QStringLiteral("dd/MM/yyyy");
    case 2:
        return QStringLiteral("MM/dd/yyyy");
    default:
        return QStringLiteral("yyyy/MM/dd");
    }
}

// The AP marker makes hh count to twelve: 15:04:05 reads "PM 03:04:05" for 0 and "15:04:05" for
// other indexes.
QString QVKTDateTimePickWidget::timeFormatFor(int timeFormatIndex)
{
    return timeFormatIndex == 0 ? QStringLiteral("AP hh:mm:ss") : QStringLiteral("hh:mm:ss");
}

// Without preferences the widget falls back to year first and the 24-hour clock.
void QVKTDateTimePickWidget::slotPreferenceChange()
{
    const int dateIndex = m_preferences ? m_preferences->preference().date_format : 0;
    const int timeIndex = m_preferences ? m_preferences->preference().time_format : 1;
    m_dateEdit->setDisplayFormat(dateFormatFor(dateIndex));
    m_timeEdit->setDisplayFormat(timeFormatFor(timeIndex));
}

// An invalid value is ignored and the old one stays. m_value is not set here but by
// OnChangeDateTime, which the fields trigger; setting what they already show announces nothing.
void QVKTDateTimePickWidget::setDateTime(const QDateTime &dateTime)
{
    if (!dateTime.isValid())
        return;
    // The wall clock as shown, whatever the zone it came in.
    QDateTime wall(dateTime.date(), dateTime.time(), Qt::UTC);
    if (m_rangeLimit && m_lower.isValid() && m_upper.isValid())
        wall = std::max(m_lower, std::min(wall, m_upper));
    // If both halves differ, listeners first get the new date with the old time. As the target
    // lies within the range, clamping that halfway value can move only the time, never the date.
    m_dateEdit->setDate(wall.date());
    m_timeEdit->setTime(wall.time());
}

// Turns limiting on even if the constructor left it off. The shown value is not clamped here, only
// at the next change. The limits are compared with a UTC value, so they must be wall-clock times
// labelled UTC as well.
void QVKTDateTimePickWidget::setDateTimeRange(const QDateTime &lower, const QDateTime &upper)
{
    m_rangeLimit = true;
    // Keeps the lower limit below the upper one: with both at 12:00:00 the lower becomes 11:59:59.
    m_lower = lower < upper ? lower : upper.addSecs(-1);
    m_upper = upper;
}

// Takes effect at the next value change, when OnChangeDateTime compares the value with the end.
void QVKTDateTimePickWidget::setDSTRange(const QDateTime &start, const QDateTime &end)
{
    m_dstStart = start;
    m_dstEnd = end;
}

void QVKTDateTimePickWidget::setDSTEnabled(bool on)
{
    // Switching on does not show the box by itself; the next value change decides that. Switching
    // off keeps the tick, which isDST then ignores.
    m_dstEnabled = on;
    if (!on) {
        m_dstFrame->hide();
        // The kit's refresh() would uncheck the box; only its picture is renewed.
        m_dstCheck->slotChangeBtnImage(m_dstCheck->isChecked());
    }
}

bool QVKTDateTimePickWidget::isDST() const
{
    return m_dstEnabled && m_dstCheck->isChecked();
}

void QVKTDateTimePickWidget::setDSTFrameVisible(bool visible)
{
    m_dstFrame->setVisible(visible);
}

// With tracking off, the edits announce typed text only when it is committed, by Enter, loss of
// focus or commitTypedText, and the event filter below handles the keys. Repeated calls are
// harmless, since Qt keeps an object only once in the filter list.
void QVKTDateTimePickWidget::setKeyboardTracking(bool on)
{
    for (QDateTimeEdit *edit : {static_cast<QDateTimeEdit *>(m_dateEdit), static_cast<QDateTimeEdit *>(m_timeEdit)}) {
        edit->setKeyboardTracking(on);
        if (on)
            edit->removeEventFilter(this);
        else
            edit->installEventFilter(this);
    }
}

// Returning true swallows the key, false lets the edit handle it as usual.
bool QVKTDateTimePickWidget::eventFilter(QObject *watched, QEvent *event)
{
    auto *edit = qobject_cast<QDateTimeEdit *>(watched);
    QLineEdit *line = edit ? edit->findChild<QLineEdit *>() : nullptr;
    if (!line || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const QString typed = static_cast<QKeyEvent *>(event)->text();
    // Arrow and other keys without a single character go straight to the edit.
    if (typed.size() != 1)
        return false;
    const QChar key = typed.at(0);
    if (key.isDigit() && !line->text().isEmpty() && line->selectedText() == line->text()) {
        // Typed over the whole text the edit would refuse the first digits
        // (they are no time yet): they go to the first number's field.
        for (int i = 0; i < edit->sectionCount(); ++i) {
            // In "AP hh:mm:ss" the first section is the AM/PM marker, so the hour is selected; the
            // digit then replaces only that section.
            if (edit->sectionAt(i) != QDateTimeEdit::AmPmSection) {
                edit->setSelectedSection(edit->sectionAt(i));
                break;
            }
        }
        return false;
    }
    // Typing 12 into the hour of "12:34:56" moves the selection to the minutes at position 3. A
    // colon typed now equals the character at position 2 and is swallowed. After a single digit
    // the cursor stands behind that digit, so the colon passes and the edit moves on itself.
    const int at = line->hasSelectedText() ? line->selectionStart() : line->cursorPosition();
    // A full field has moved on past its separator by itself: the one typed
    // next would skip a whole field.
    if (!key.isLetterOrNumber() && !key.isSpace() && at > 0 && at <= line->text().size()
        && line->text().at(at - 1) == key)
        return true;
    return false;
}

// With tracking off, call this before relying on the value; text still being typed is otherwise
// not in it. A changed field runs OnChangeDateTime.
void QVKTDateTimePickWidget::commitTypedText()
{
    m_dateEdit->interpretText();
    m_timeEdit->interpretText();
}

// Keeps the time of day; the range is applied by OnChangeDateTime if the date changes.
void QVKTDateTimePickWidget::setDate(const QDate &date)
{
    m_dateEdit->setDate(date);
    m_calendar->hide();
}

void QVKTDateTimePickWidget::showCalendar()
{
    // The calendar is a window of its own, so it needs screen coordinates; 34 pixels down clears
    // the 28-pixel frames.
    m_calendar->move(mapToGlobal(QPoint(20, 34)));
    // Modality has to be set before show, as Qt does not apply it to a window already visible.
    m_calendar->setModal(true);
    m_calendar->show();
    m_calendar->setDate(m_dateEdit->date());
}

// With an upper limit of 12:00:00, a typed 13:00:00 on that day is set back to 12:00:00. The
// nested run caused by that correction announces the value too, so listeners must cope with
// repeated signals.
void QVKTDateTimePickWidget::OnChangeDateTime()
{
    QDateTime candidate(m_dateEdit->date(), m_timeEdit->time(), Qt::UTC);
    if (m_rangeLimit && m_lower.isValid() && m_upper.isValid()) {
        const QDateTime clamped = std::max(m_lower, std::min(candidate, m_upper));
        if (clamped != candidate) {
            // The fields' own signals run this again for the limit.
            candidate = clamped;
            m_dateEdit->setDate(candidate.date());
            m_timeEdit->setTime(candidate.time());
        }
    }
    m_value = candidate;
    emit changeDateTime(m_value);
    if (m_dstEnabled) {
        // The hour before the end of DST occurs twice when clocks go back, so only the user can
        // tell which one is meant. With an end of 02:00:00 the box shows from 01:00:00 to
        // 02:00:00, both included.
        const bool inRepeatedHour =
            m_dstEnd.isValid() && m_dstEnd.addSecs(-3600) <= m_value && m_value <= m_dstEnd;
        m_dstFrame->setVisible(inRepeatedHour);
    }
}

// changeDateTime carries no DST flag, so the unchanged value is announced again to let listeners
// ask isDST anew.
void QVKTDateTimePickWidget::sltSelectChange(bool)
{
    OnChangeDateTime();
}

void QVKTDateTimePickWidget::paintEvent(QPaintEvent *event)
{
    if (m_background.isValid()) {
        // The painter ends with this block, before the base class handles the event; a widget
        // allows only one active painter.
        QPainter painter(this);
        painter.fillRect(rect(), m_background);
    }
    QWidget::paintEvent(event);
}
