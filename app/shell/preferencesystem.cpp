#include "preferencegroups.h"

#include <skin/skinids.h>
#include "preferencepages.h"

#include <config/globalconfig.h>
#include <widgets/ivorabutton.h>
#include <widgets/ivoracombobox.h>
#include <widgets/ivoralineedit.h>
#include <widgets/vklabel.h>

#include <QBoxLayout>
#include <QDateTime>
#include <QLocale>
#include <QSpacerItem>
#include <QStandardPaths>
#include <QTimerEvent>

namespace UI {

using namespace prefgroups;

namespace {
QHBoxLayout *folderRow(QWidget *group, QIvoraLineEdit **edit, QIvoraButton **button)
{
    auto *row = valueRow(nameLabel(QPreferenceSystem::tr("Directory"), group, 63, 34),
                         *edit = lineEdit(group, 225, 34));
    // Name, spacer, edit, then the button before the closing spacer.
    row->insertSpacerItem(3, new QSpacerItem(8, 1, QSizePolicy::Fixed, QSizePolicy::Fixed));
    *button = folderButton(group);
    row->insertWidget(4, *button);
    return row;
}

void vSpace(QBoxLayout *layout, int height)
{
    layout->addSpacerItem(new QSpacerItem(1, height, QSizePolicy::Expanding, QSizePolicy::Fixed));
}
} // namespace

QPreferenceSystem::QPreferenceSystem(QWidget *parent) : PixmapWidget(parent, QString())
{
    QVBoxLayout *page = pageLayout(this);

    auto *dateInner = new QVBoxLayout;
    QWidget *dateGroup = valueGroup(this, tr("Date time format"), dateInner, 35);
    m_preview = smallNote(
        QLocale::system().toString(QDateTime::currentDateTime(), QLocale::ShortFormat), dateGroup,
        skinColor(GUI_SKIN::kColorText), 12);
    dateInner->addWidget(m_preview);
    vSpace(dateInner, 6);
    dateInner->addWidget(m_dateList = comboBox(dateGroup, 225, 34));
    vSpace(dateInner, 8);
    dateInner->addWidget(m_timeList = comboBox(dateGroup, 225, 34));
    dateGroup->setFixedSize(424, 172);
    page->addWidget(dateGroup);
    addSeparator(page);

    auto *languageInner = new QVBoxLayout;
    QWidget *languageGroup = valueGroup(this, tr("Language"), languageInner);
    languageInner->addWidget(m_languageList = comboBox(languageGroup, 348, 34));
    languageInner->addWidget(
        smallNote(tr("Modified language will be applied after restarting the program."),
                  languageGroup, skinColor(GUI_SKIN::kColorAlarm), 20));
    vSpace(languageInner, 1);
    languageGroup->setFixedSize(424, 128);
    page->addWidget(languageGroup);
    addSeparator(page);

    auto *snapshotInner = new QHBoxLayout;
    QWidget *snapshotGroup = valueGroup(this, tr("Snapshot"), snapshotInner);
    snapshotInner->addLayout(folderRow(snapshotGroup, &m_snapshotEdit, &m_snapshotButton));
    snapshotGroup->setFixedSize(424, 108);
    page->addWidget(snapshotGroup);
    addSeparator(page);

    auto *videoInner = new QVBoxLayout;
    QWidget *videoGroup = valueGroup(this, tr("Video"), videoInner, 21, QColor(71, 108, 145));
    videoInner->addLayout(folderRow(videoGroup, &m_videoEdit, &m_videoButton));
    addFiller(videoInner, videoGroup);
    videoGroup->setFixedSize(424, 224);
    page->addWidget(videoGroup);

    m_timer.start(1000, this);
    connectEach(this, &QIvoraCombobox::itemChange,
                {{m_dateList, &QPreferenceSystem::slotSelchangeDate},
                 {m_timeList, &QPreferenceSystem::slotSelchangeTime},
                 {m_languageList, &QPreferenceSystem::slotSelchangeLanguage}});
    connectEach(this, &QLineEdit::textChanged,
                {{m_snapshotEdit, &QPreferenceSystem::slotTextchangedSnapshotdir},
                 {m_videoEdit, &QPreferenceSystem::slotTextchangedVideodir}});
    connect(m_snapshotButton, &QIvoraButton::clicked, this,
            &QPreferenceSystem::slotClickedSnapshotDir);
    connect(m_videoButton, &QIvoraButton::clicked, this, &QPreferenceSystem::slotClickedVideoDir);

    fill(m_dateList, {QStringLiteral("YYYY-MM-DD"), QStringLiteral("DD-MM-YYYY"),
                      QStringLiteral("MM-DD-YYYY")});
    fill(m_timeList, {QStringLiteral("12H (AM/PM)"), QStringLiteral("24H")});
    // Each language in its own name; the Russian one starts with a Latin P.
    fill(m_languageList, {QStringLiteral("English"), QStringLiteral("한국어"),
                          QStringLiteral("Italiano"), QStringLiteral("日本語"),
                          QStringLiteral("Pусский"), QStringLiteral("Deutsch"),
                          QStringLiteral("français")});

    PREFERENCE_STRUCT &block = QGlobalConfig::instance()->m_preference;
    m_dateList->setCurrentIndex(block.date_format);
    m_timeList->setCurrentIndex(block.time_format);
    m_languageList->setCurrentIndex(block.current_language);
    if (block.snapshot_path.isEmpty()) {
        block.snapshot_path = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
        block.video_path = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    }
    m_snapshotEdit->setText(block.snapshot_path);
    m_videoEdit->setText(block.video_path);
    // Long folders show their start, where they differ.
    m_snapshotEdit->setCursorPosition(0);
    m_videoEdit->setCursorPosition(0);
    snapshotFolder = block.snapshot_path;
    videoFolder = block.video_path;
    refreshPreview();
}

QPreferenceSystem::~QPreferenceSystem()
{
    m_timer.stop();
}

QString QPreferenceSystem::previewFormat(int dateFormat, int timeFormat)
{
    static const char *const dates[] = {"yyyy-MM-dd ", "dd-MM-yyyy ", "MM-dd-yyyy "};
    static const char *const times[] = {"AP hh:mm", "hh:mm"};
    QString format;
    if (dateFormat >= 0 && dateFormat < 3)
        format += QLatin1String(dates[dateFormat]);
    if (timeFormat >= 0 && timeFormat < 2)
        format += QLatin1String(times[timeFormat]);
    return format;
}

void QPreferenceSystem::refreshPreview()
{
    m_preview->setText(
        QLocale().toString(QDateTime::currentDateTime(), previewFormat(dateFormat, timeFormat)));
}

void QPreferenceSystem::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_timer.timerId())
        refreshPreview();
    PixmapWidget::timerEvent(event);
}

void QPreferenceSystem::slotSelchangeDate()
{
    dateFormat = m_dateList->currentIndex();
}

void QPreferenceSystem::slotSelchangeTime()
{
    timeFormat = m_timeList->currentIndex();
}

void QPreferenceSystem::slotSelchangeLanguage()
{
    if (QIvoraComboboxItem *item = m_languageList->currentItemData())
        language = item->userData.toInt();
}

void QPreferenceSystem::slotTextchangedSnapshotdir(const QString &text)
{
    snapshotFolder = text;
}

void QPreferenceSystem::slotTextchangedVideodir(const QString &text)
{
    videoFolder = text;
}

void QPreferenceSystem::slotClickedSnapshotDir()
{
    chooseFolder(this, snapshotFolder, m_snapshotEdit);
}

void QPreferenceSystem::slotClickedVideoDir()
{
    chooseFolder(this, videoFolder, m_videoEdit);
}

} // namespace UI
