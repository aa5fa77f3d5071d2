// The seven pages of the preference dialog. Each keeps its own copy of the
// values it edits, loads it from the hub's preference block when it is built
// and changes it only from its widgets; the dialog reads the copies on OK.
#pragma once

#include <widgets/pixmapwidget.h>

#include <QBasicTimer>
#include <QString>

class QIvoraButton;
class QIvoraCheckBox;
class QIvoraCombobox;
class QIvoraLabel;
class QIvoraLineEdit;
class QTimerEvent;

namespace UI {

class QVkLabel;

class QPreferenceSystem : public PixmapWidget
{
    Q_OBJECT

public:
    explicit QPreferenceSystem(QWidget *parent);
    ~QPreferenceSystem() override;

    int dateFormat = 0;
    int timeFormat = 1;
    int language = 0;
    QString snapshotFolder;
    QString videoFolder;

    // The preview's date-time format for the chosen indexes.
    static QString previewFormat(int dateFormat, int timeFormat);

    QIvoraCombobox *dateList() const { return m_dateList; }
    QIvoraCombobox *timeList() const { return m_timeList; }
    QIvoraCombobox *languageList() const { return m_languageList; }
    QIvoraLineEdit *snapshotEdit() const { return m_snapshotEdit; }
    QIvoraLineEdit *videoEdit() const { return m_videoEdit; }
    QVkLabel *previewLabel() const { return m_preview; }

public slots:
    void slotSelchangeDate();
    void slotSelchangeTime();
    void slotSelchangeLanguage();
    void slotTextchangedSnapshotdir(const QString &text);
    void slotTextchangedVideodir(const QString &text);
    void slotClickedSnapshotDir();
    void slotClickedVideoDir();

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    void refreshPreview();

    QBasicTimer m_timer;
    QVkLabel *m_preview = nullptr;
    QIvoraCombobox *m_dateList = nullptr;
    QIvoraCombobox *m_timeList = nullptr;
    QIvoraCombobox *m_languageList = nullptr;
    QIvoraLineEdit *m_snapshotEdit = nullptr;
    QIvoraLineEdit *m_videoEdit = nullptr;
    QIvoraButton *m_snapshotButton = nullptr;
    QIvoraButton *m_videoButton = nullptr;
};

class QPreferenceDevice : public PixmapWidget
{
    Q_OBJECT

public:
    explicit QPreferenceDevice(QWidget *parent);

    int statusCheck = 10;
    int liveStream = 0;

    QIvoraCombobox *statusCheckList() const { return m_statusList; }
    QIvoraCombobox *liveStreamList() const { return m_liveList; }

public slots:
    void slotSelchangeStatusCheck();
    void slotSelchangeLiveStream();

private:
    QIvoraCombobox *m_statusList = nullptr;
    QIvoraCombobox *m_liveList = nullptr;
};

class QPreferenceDisplay : public PixmapWidget
{
    Q_OBJECT

public:
    explicit QPreferenceDisplay(QWidget *parent);

    bool osdEnable = true;
    bool osdRecordStatus = true;
    bool osdCameraName = true;
    bool osdDatetime = true;
    int eventAlert = 3;
    bool micButton = true;
    bool audioButton = true;

    QIvoraCheckBox *enableBox() const { return m_enable; }
    QIvoraCheckBox *recordStateBox() const { return m_recordState; }
    QIvoraCheckBox *cameraNameBox() const { return m_cameraName; }
    QIvoraCheckBox *datetimeBox() const { return m_datetime; }
    QIvoraCombobox *eventAlertList() const { return m_alertList; }

public slots:
    void slotClickedOSDEnable(bool on);
    void slotClickedRecordState(bool on);
    void slotClickedCameraName(bool on);
    void slotClickedDatetime(bool on);
    void slotSelchangeEventAlert();
    void sltClickedMic(bool on);
    void sltClickedAudio(bool on);

private:
    QIvoraCheckBox *m_enable = nullptr;
    QIvoraCheckBox *m_recordState = nullptr;
    QIvoraCheckBox *m_cameraName = nullptr;
    QIvoraCheckBox *m_datetime = nullptr;
    QIvoraCheckBox *m_mic = nullptr;
    QIvoraCheckBox *m_audio = nullptr;
    QIvoraCombobox *m_alertList = nullptr;
};

class QPreferenceUser : public PixmapWidget
{
    Q_OBJECT

public:
    explicit QPreferenceUser(QWidget *parent);

    bool autoLogin = false;
    QString autoLoginId;
    QString autoLoginPassword;  // in memory only; the file keeps it enciphered
    bool lastSessionRecovery = false;
    bool logoutWithoutConfirmation = false;
    bool autoLock = false;
    int lockType = 0;
    int lockMinutes = 10;
    int securityLevel = 1;
    bool autoRestore = false;
    int restoreMinutes = 5;
    int sidePanelPos = 0;

    QIvoraCheckBox *autoLoginBox() const { return m_autoLogin; }
    QIvoraCheckBox *autoLockBox() const { return m_autoLock; }
    QIvoraCheckBox *autoRestoreBox() const { return m_autoRestore; }
    QIvoraCombobox *lockTypeList() const { return m_lockType; }
    QIvoraCombobox *lockTimeList() const { return m_lockTime; }
    QIvoraCombobox *securityList() const { return m_security; }
    QIvoraCombobox *sidePanelList() const { return m_sidePanel; }
    QIvoraLineEdit *restoreEdit() const { return m_restoreEdit; }

public slots:
    void slotClickedStartAutoLogin(bool on);
    void slotClickedAbnormalLastRecovery(bool on);
    void slotClickedAutoLogout(bool on);
    void slotClickedAutoLock(bool on);
    void slotClickedAutoRestore(bool on);
    void slotSelchangeLockType();
    void slotSelchangeLockTime();
    void slotSelchangeSidepanelPos();
    void slotRestoreEditingFinished();
    void slotSelchangeSecurityLevel();

private:
    QIvoraCheckBox *m_autoLogin = nullptr;
    QIvoraCheckBox *m_logoutCheck = nullptr;
    QIvoraCheckBox *m_autoLock = nullptr;
    QIvoraCheckBox *m_autoRestore = nullptr;
    QIvoraCombobox *m_lockType = nullptr;
    QIvoraCombobox *m_lockTime = nullptr;
    QIvoraCombobox *m_security = nullptr;
    QIvoraCombobox *m_sidePanel = nullptr;
    QIvoraLineEdit *m_restoreEdit = nullptr;
    QVkLabel *m_minLabel = nullptr;
};

class QPreferenceLog : public PixmapWidget
{
    Q_OBJECT

public:
    explicit QPreferenceLog(QWidget *parent);

    int storagePeriod = 3;
    int outputCount = 100;

    QIvoraCombobox *storagePeriodList() const { return m_periodList; }
    QIvoraCombobox *outputCountList() const { return m_countList; }

public slots:
    void slotSelchangeStoragePeriod();
    void slotSelchangeOutputCount();

private:
    QIvoraCombobox *m_periodList = nullptr;
    QIvoraCombobox *m_countList = nullptr;
};

class QPreferenceEmergencyRecord : public PixmapWidget
{
    Q_OBJECT

public:
    explicit QPreferenceEmergencyRecord(QWidget *parent);

    QString storageFolder;
    int recordStream = 2;
    int storagePeriod = 5;

    QIvoraLineEdit *folderEdit() const { return m_folderEdit; }
    QIvoraCombobox *streamList() const { return m_streamList; }
    QIvoraCombobox *periodList() const { return m_periodList; }

public slots:
    void slotTextchangedRecordPathDir(const QString &text);
    void slotClickedRecordPathDir();
    void slotSelchangeStream();
    void slotSelchangeRecordPeriod();

private:
    QIvoraLineEdit *m_folderEdit = nullptr;
    QIvoraButton *m_folderButton = nullptr;
    QIvoraCombobox *m_streamList = nullptr;
    QIvoraCombobox *m_periodList = nullptr;
};

class QPreferenceMap : public PixmapWidget
{
    Q_OBJECT

public:
    explicit QPreferenceMap(QWidget *parent);

    bool eventAlertEnabled() const;
    int eventAlertSeconds() const;

    QIvoraCheckBox *enableBox() const { return m_enable; }
    QIvoraLineEdit *secondsEdit() const { return m_seconds; }

public slots:
    void sltleEventAlertTextChange(const QString &text);
    void sltchEventAlertSelectChange(bool on);

private:
    QIvoraCheckBox *m_enable = nullptr;
    QIvoraLineEdit *m_seconds = nullptr;
};

} // namespace UI
