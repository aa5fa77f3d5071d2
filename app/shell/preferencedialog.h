// The preference dialog: seven pages behind a list of their names. Nothing
// reaches the hub before OK; OK stores every page's values, saves
// "Preference.xml", and only when that worked tells the rest of the program.
#pragma once

#include <config/preference.h>
#include <dialogs/basedialog.h>

#include <QMap>

class QSignalMapper;
class QStackedWidget;

namespace UI {

class QPreferenceDevice;
class QPreferenceDisplay;
class QPreferenceEmergencyRecord;
class QPreferenceLog;
class QPreferenceMap;
class QPreferenceSystem;
class QPreferenceUser;
class QVkLabel;

class QPreferenceDialog : public QStandardDialog
{
    Q_OBJECT

public:
    enum Page { System, Device, Display, User, Log, EmergencyRecord, Map, PageCount };

    explicit QPreferenceDialog(QWidget *parent);
    ~QPreferenceDialog() override;

    // The block the pages' values make of base: every field the pages edit
    // is overwritten, the rest is kept.
    PREFERENCE_STRUCT collect(const PREFERENCE_STRUCT &base) const;

    QStackedWidget *pageStack() const { return m_stack; }
    QVkLabel *pageLabel(int index) const { return m_labels.value(index); }
    QPreferenceSystem *systemPage() const { return m_system; }
    QPreferenceDevice *devicePage() const { return m_device; }
    QPreferenceDisplay *displayPage() const { return m_display; }
    QPreferenceUser *userPage() const { return m_user; }
    QPreferenceLog *logPage() const { return m_log; }
    QPreferenceEmergencyRecord *emergencyRecordPage() const { return m_record; }
    QPreferenceMap *mapPage() const { return m_map; }

public slots:
    void slotClickedBtnOk() override;
    void slotMapper(int index);

protected:
    void initBody() override;
    void initButtons() override;

private:
    void buildPageList(QHBoxLayout *body);
    void buildPageStack(QHBoxLayout *body);

    PixmapWidget *m_listPanel = nullptr;
    QStackedWidget *m_stack = nullptr;
    QMap<int, QVkLabel *> m_labels;
    QSignalMapper *m_mapper = nullptr;
    QPreferenceSystem *m_system = nullptr;
    QPreferenceDevice *m_device = nullptr;
    QPreferenceDisplay *m_display = nullptr;
    QPreferenceUser *m_user = nullptr;
    QPreferenceLog *m_log = nullptr;
    QPreferenceEmergencyRecord *m_record = nullptr;
    QPreferenceMap *m_map = nullptr;
};

} // namespace UI
