// The "Backup Export" dialog: the range, channels, stream, output kind
// (a self-playing program with the viewer, or one MP4 file per channel),
// password, hash option and output path of one clip export of the device
// in playback, with the device's size estimate. It starts nothing itself:
// the playback function bar prepares it with setupExport, shows it and
// reads the values once it is accepted.
#pragma once

#include <devices/deviceinfo.h>

#include <QDateTime>
#include <QDialog>

#include <bitset>

class FrameLessTitle;
class QExportTblView;
class QIvoraButton;
class QIvoraCheckBox;
class QIvoraLineEdit;
class QIvoraRadioBox;
class QLabel;
class QVBoxLayout;
class QVKTDateTimePickWidget;
class VKTPlayBackCtrlManager;
namespace GUI_SKIN {
class CSkinEntry;
}

class ClipExportSetupDlg : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kWidth = 427;
    static constexpr int kHeight = 724;
    enum ExportType { Viewer = 0, VideoFile = 1 };
    using ChannelSet = std::bitset<128>;

    ClipExportSetupDlg(VKTPlayBackCtrlManager *manager, GUI_SKIN::CSkinEntry *skin, QWidget *parent);
    ~ClipExportSetupDlg() override;

    // Prepares the dialog for one export; seconds since 1970.
    void setupExport(const TySpDeviceInfo &device, quint64 recordStart, quint64 recordEnd, quint64 start,
                     quint64 end, quint64 limitStart, quint64 limitEnd);

    quint64 startTime() const { return m_start; }
    quint64 endTime() const { return m_end; }
    quint64 estimatedSize() const { return m_estimatedSize; }
    bool isMainStream() const { return m_mainStream; }
    int exportType() const { return m_exportType; }
    bool isHashEnabled() const { return m_hashEnabled; }
    bool isPasswordUsed() const;
    QString password() const;
    QString filePath() const;
    bool isStartDst() const;
    bool isEndDst() const;
    ChannelSet checkedChannels() const;
    // The size text of bytes: "0MB", "Unknown", "%1MB" below 1 GiB, else "%1GB".
    static QString sizeText(quint64 bytes);
    // What a file name keeps of text: no backslash, slash, colon, question
    // mark, asterisk, angle bracket or bar, no surrounding blanks.
    static QString cleanName(const QString &text);

    QString folder() const { return m_folder; }
    QString baseName() const { return m_baseName; }
    FrameLessTitle *titleBar() const { return m_title; }
    QVKTDateTimePickWidget *startPicker() const { return m_startPicker; }
    QVKTDateTimePickWidget *endPicker() const { return m_endPicker; }
    QLabel *sizeLabel() const { return m_sizeLabel; }
    QExportTblView *channelList() const { return m_channelList; }
    QIvoraRadioBox *highStream() const { return m_highStream; }
    QIvoraRadioBox *lowStream() const { return m_lowStream; }
    QIvoraRadioBox *viewerRadio() const { return m_viewer; }
    QIvoraRadioBox *videoFileRadio() const { return m_videoFile; }
    QIvoraCheckBox *hashCheck() const { return m_hash; }
    QIvoraCheckBox *passwordCheck() const { return m_passwordCheck; }
    QIvoraLineEdit *passwordEdit() const { return m_passwordEdit; }
    QIvoraLineEdit *fileNameEdit() const { return m_fileNameEdit; }
    QIvoraButton *refreshButton() const { return m_refreshButton; }
    QIvoraButton *exportButton() const { return m_exportButton; }
    QIvoraButton *cancelButton() const { return m_cancelButton; }

public slots:
    void moveWindow(QPoint pt);
    void changeStartDateTime(const QDateTime &date);
    void changeEndDateTime(const QDateTime &date);
    void changeExportRange(qulonglong start, qulonglong end);
    void clipExportCheck(bool selected);
    void movieExportCheck(bool selected);
    void passwordUseCheck(bool checked);
    void showExistingDirectory();
    void refreshFileSize();
    void slotExportSize(quintptr session, qulonglong size);
    void slotMainStreamCheck(bool selected);
    void slotSecondStreamCheck(bool selected);
    void slotFileNameChangeed();
    void slotWatermarkCheckChange(bool checked);

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // The font and colour of the dialog's labels.
    struct LabelLook {
        const QFont *font;
        QColor color;
    };
    QLabel *makeLabel(const LabelLook &look, const QString &text, int w, int h, Qt::Alignment align);
    void createRangeWidgets(GUI_SKIN::CSkinEntry *skin, const LabelLook &look);
    int createOutputWidgets(const LabelLook &look);
    void layOutRange(QVBoxLayout *layout, const LabelLook &look);
    void layOutOutput(QVBoxLayout *layout, const LabelLook &look, int extra);
    void connectWidgets();
    void showRange(quint64 start, quint64 end);
    void rebuildFileName();
    void showSize(const QString &text);
    QString pathFor(const QString &dir) const;

    int m_requestsSent = -1;
    int m_answersSeen = -1;
    FrameLessTitle *m_title = nullptr;
    quint64 m_recordStart = 0;
    quint64 m_recordEnd = 0;
    quint64 m_limitStart = 0;
    quint64 m_limitEnd = 0;
    quint64 m_start = 0;
    quint64 m_end = 0;
    quint64 m_estimatedSize = 0;
    bool m_mainStream = true;
    QVKTDateTimePickWidget *m_startPicker = nullptr;
    QVKTDateTimePickWidget *m_endPicker = nullptr;
    QLabel *m_sizeLabel = nullptr;
    QIvoraButton *m_refreshButton = nullptr;
    QIvoraRadioBox *m_highStream = nullptr;
    QIvoraRadioBox *m_lowStream = nullptr;
    QIvoraRadioBox *m_viewer = nullptr;
    QIvoraRadioBox *m_videoFile = nullptr;
    QIvoraCheckBox *m_hash = nullptr;
    QIvoraCheckBox *m_passwordCheck = nullptr;
    QIvoraLineEdit *m_passwordEdit = nullptr;
    QIvoraLineEdit *m_fileNameEdit = nullptr;
    QIvoraButton *m_browseButton = nullptr;
    QIvoraButton *m_exportButton = nullptr;
    QIvoraButton *m_cancelButton = nullptr;
    VKTPlayBackCtrlManager *m_manager;
    TySpDeviceInfo m_device;
    QExportTblView *m_channelList = nullptr;
    QString m_folder;
    QString m_baseName;
    int m_exportType = Viewer;
    GUI_SKIN::CSkinEntry *m_skin;
    bool m_customName = false;
    QString m_outputPath;
    bool m_hashEnabled = true;
};
