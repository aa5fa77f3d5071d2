// The small modal dialogs that ask for a policy's parameters: the frame they
// share (title, OK and Cancel, the three button slots), the four radio
// dialogs of the event side, each asking for one index, and the action
// dialogs that pick a device with their lists.
#pragma once

#include <devices/deviceinfo.h>
#include <dialogs/basedialog.h>

#include <QList>
#include <QStringList>

#include <functional>

class QIvoraRadioBox;

namespace UI {

class QEventParamDialog : public QStandardDialog
{
    Q_OBJECT

public:
    ~QEventParamDialog() override;

public slots:
    void slotClickedBtnOk() override;

protected:
    QEventParamDialog(QWidget *parent, const QString &title);
    // The three hooks in their order, then the button connections.
    void build();
};

// Radio boxes in a row; at most one ticked, and none is allowed.
class QEventRadioDialog : public QEventParamDialog
{
    Q_OBJECT

public:
    ~QEventRadioDialog() override;

    // The first ticked box, -1 for none.
    int getSelectedIndex() const;
    // Clears every box, then ticks that one; none for an index out of range.
    void setSelectedIndex(int index);
    QList<QIvoraRadioBox *> radioBoxes() const { return m_boxes; }

public slots:
    void slotRadioButtonSelected(bool state);

protected:
    QEventRadioDialog(QWidget *parent, const QString &title, const QStringList &texts);
    void initBody() override;

private:
    QStringList m_texts;
    QList<QIvoraRadioBox *> m_boxes;
};

// Which trigger input: "1" to "4".
class QEventTriggerDialog : public QEventRadioDialog
{
    Q_OBJECT

public:
    explicit QEventTriggerDialog(QWidget *parent = nullptr);
};

// Crossing direction: any, clockwise, counter-clockwise.
class QEventVALineDialog : public QEventRadioDialog
{
    Q_OBJECT

public:
    explicit QEventVALineDialog(QWidget *parent = nullptr);
};

// Field event: any, enter, exit, appear, disappear.
class QEventVAFieldDialog : public QEventRadioDialog
{
    Q_OBJECT

public:
    explicit QEventVAFieldDialog(QWidget *parent = nullptr);
};

// Intrusion event: any, enter, exit, appear.
class QEventVAIntrusionDialog : public QEventRadioDialog
{
    Q_OBJECT

public:
    explicit QEventVAIntrusionDialog(QWidget *parent = nullptr);
};

} // namespace UI

class QBoxLayout;
class QSetupDeviceTreeView;
class QVBoxLayout;

namespace UI {

class QColorComboBox;

// The action dialogs over a device tree (mode 3) and a few lists below it.
class QEventTreeDialog : public QEventParamDialog
{
    Q_OBJECT

public:
    ~QEventTreeDialog() override;

    // The ticked device, else the selected row's; empty without either.
    TySpDeviceInfo getSelectedDevice() const;
    void setSelectedDevice(const TySpDeviceInfo &device);
    QSetupDeviceTreeView *deviceTree() const { return m_tree; }

public slots:
    // Picking a recorder picks its first channel.
    void slotTreeViewChangeSelected(bool empty);

protected:
    QEventTreeDialog(QWidget *parent, const QString &title);
    void initBody() override;
    // The rows below the tree; nothing here.
    virtual void initSettings(QVBoxLayout *layout) { Q_UNUSED(layout); }
    // Which devices of the working copy (for this user) the tree lists.
    virtual bool acceptsDevice(const TySpDeviceInfo &device) const { Q_UNUSED(device); return true; }
    virtual bool acceptsChannel(const TySpDeviceInfo &channel) const { Q_UNUSED(channel); return true; }
    virtual bool listsChannels() const { return true; }
    void loadDevices();
    // A row of label and list in the settings area.
    QColorComboBox *addListRow(QBoxLayout *row, const QString &label);
    // Such a row on a line of its own at the end of layout.
    QColorComboBox *addListLine(QVBoxLayout *layout, const QString &label);
    static int indexOf(const QColorComboBox *list);
    static void setIndex(QColorComboBox *list, int index);

    QWidget *m_treeContainer = nullptr;
    QWidget *m_settingsContainer = nullptr;
    QSetupDeviceTreeView *m_tree = nullptr;
};

class QEventPTZPresetDialog : public QEventTreeDialog
{
    Q_OBJECT

public:
    explicit QEventPTZPresetDialog(QWidget *parent = nullptr);
    int getPresetIndex() const { return indexOf(m_presets); }
    void setPresetIndex(int index) { setIndex(m_presets, index); }
    QColorComboBox *presetList() const { return m_presets; }

protected:
    void initSettings(QVBoxLayout *layout) override;
    bool acceptsDevice(const TySpDeviceInfo &device) const override;
    bool acceptsChannel(const TySpDeviceInfo &channel) const override;

private:
    QColorComboBox *m_presets = nullptr;
};

class QEventPopupWindowSettingDialog : public QEventTreeDialog
{
    Q_OBJECT

public:
    explicit QEventPopupWindowSettingDialog(QWidget *parent = nullptr);
    int getDwellTimeIndex() const { return indexOf(m_dwell); }
    void setDwellTimeIndex(int index) { setIndex(m_dwell, index); }
    int getMonitorIndex() const { return indexOf(m_monitors); }
    void setMonitorIndex(int index) { setIndex(m_monitors, index); }
    QColorComboBox *dwellTimeList() const { return m_dwell; }
    QColorComboBox *monitorList() const { return m_monitors; }

    // The desktop's screens in order, true for the primary one; tests
    // replace it (null: the application's screens).
    static std::function<QList<bool>()> &screenSource();

protected:
    void initSettings(QVBoxLayout *layout) override;

private:
    QColorComboBox *m_dwell = nullptr;
    QColorComboBox *m_monitors = nullptr;
};

class QEventEventSpotDialog : public QEventTreeDialog
{
    Q_OBJECT

public:
    explicit QEventEventSpotDialog(QWidget *parent = nullptr);
    int getDwellTimeIndex() const { return indexOf(m_dwell); }
    void setDwellTimeIndex(int index) { setIndex(m_dwell, index); }
    int getWindowIndex() const { return indexOf(m_windows); }
    void setWindowIndex(int index) { setIndex(m_windows, index); }
    QColorComboBox *dwellTimeList() const { return m_dwell; }
    QColorComboBox *windowList() const { return m_windows; }

protected:
    void initSettings(QVBoxLayout *layout) override;

private:
    QColorComboBox *m_dwell = nullptr;
    QColorComboBox *m_windows = nullptr;
};

class QEventTriggerTargetDialog : public QEventTreeDialog
{
    Q_OBJECT

public:
    explicit QEventTriggerTargetDialog(QWidget *parent = nullptr);
    int getTriggerIndex() const { return indexOf(m_triggers); }
    // Also refills the tree for that output.
    void setTriggerIndex(int index) { setIndex(m_triggers, index); }
    QColorComboBox *triggerList() const { return m_triggers; }

public slots:
    void sltTriggerIndexChange(int index);

protected:
    void initSettings(QVBoxLayout *layout) override;
    bool acceptsDevice(const TySpDeviceInfo &device) const override;
    bool listsChannels() const override { return false; }

private:
    QColorComboBox *m_triggers = nullptr;
    int m_triggerIndex = 0;
};

class QEventERecordDialog : public QEventTreeDialog
{
    Q_OBJECT

public:
    explicit QEventERecordDialog(QWidget *parent = nullptr);

protected:
    void initTitle() override;
    void initButtons() override;
};

} // namespace UI

namespace UI {

// The devices that can raise one event, with check boxes (tree mode 2).
class QEventDeviceListDialog : public QEventParamDialog
{
    Q_OBJECT

public:
    QEventDeviceListDialog(int eventInCode, int triggerIndex, QWidget *parent = nullptr);
    ~QEventDeviceListDialog() override;

    // Ticks each device's row and its channels' rows; devices without a row
    // are skipped.
    void setCheckedDevices(const QList<TySpDeviceInfo> &devices);
    // The ticked rows with their ticked channels, else the selection.
    QList<TySpDeviceInfo> getCheckedDevices() const;
    // Kept for the caller; the tree is not refilled.
    void setTriggerIndex(int index) { m_triggerIndex = index; }
    int triggerIndex() const { return m_triggerIndex; }
    QSetupDeviceTreeView *deviceTree() const { return m_tree; }

protected:
    void initBody() override;

private:
    void loadDevices();
    bool accepts(const TySpDeviceInfo &device) const;

    int m_code;
    int m_triggerIndex;
    QSetupDeviceTreeView *m_tree = nullptr;
};

} // namespace UI

class QIvoraLineEdit;
class QMediaPlayer;

namespace UI {

// The sound of a policy: the skin's built-in sound or a file of the user's.
class QEventSoundDialog : public QEventParamDialog
{
    Q_OBJECT

public:
    explicit QEventSoundDialog(QWidget *parent = nullptr);
    ~QEventSoundDialog() override;

    QString getSoundPath() const { return m_path; }
    // The field shows the file name part only.
    void setSoundPath(const QString &path);
    QColorComboBox *soundList() const { return m_list; }
    QIvoraLineEdit *pathField() const { return m_field; }
    QIvoraButton *folderButton() const { return m_folderButton; }
    QIvoraButton *playButton() const { return m_playButton; }

public slots:
    void slotClickedBtnFolder();
    void slotClickedBtnSound();
    void slotComboBoxIndexChanged(int index);

protected:
    void initBody() override;

private:
    QColorComboBox *m_list = nullptr;
    QIvoraLineEdit *m_field = nullptr;
    QIvoraButton *m_folderButton = nullptr;
    QIvoraButton *m_playButton = nullptr;
    QMediaPlayer *m_player = nullptr;
    QString m_path;
};

} // namespace UI
