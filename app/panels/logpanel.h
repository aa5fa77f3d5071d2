// The "Log" tab: searches the activity log by category, time span and log
// codes, shows the matching rows with translated code texts and saves what
// the table shows as a CSV file. It shows no video.
#pragma once

#include "disppanel.h"

#include <QDateTime>
#include <QList>
#include <QString>

class QIvoraButton;
class QIvoraCheckBox;
class QIvoraCombobox;
class QCommonTblListModel;
class QSearchTblView;
class QVKTDateTimePickWidget;

namespace ORVALITEV2 {

class LogPanel : public DispPanel
{
    Q_OBJECT

public:
    // The value of a filter's all-entry; never sent to the database.
    static constexpr int kAllCodes = 10;

    LogPanel(QGlobalConfig *hub, QWidget *parent, UI::CSkinHolder *skinContext,
             MainFrame_callback *frameCallback, int tabIndex);
    ~LogPanel() override;

    // The translated text of a code in its category (0 system, 1 user,
    // 2 device); empty outside the category's codes.
    static QString systemLogCodeText(int code);
    static QString userLogCodeText(int code);
    static QString deviceLogCodeText(int code);
    static QString logCodeText(int category, int code);

    void setViewCaption(int, const QString &) override {}
    void setControlsHidden(bool hidden) override;
    int getCurrentPage() const override { return 0; }
    void setCurrentPage(int) override {}
    void disconnectTreeSignals() override {}
    void connectTreeSignals() override {}
    // The shell closes the log tabs of users without the log right.
    void applyUserRights() override {}

    QIvoraCombobox *typeCombo() const { return m_typeCombo; }
    // The code filter of a category; null for another value.
    QIvoraCombobox *filterCombo(int category) const;
    QIvoraCheckBox *startCheck() const { return m_startCheck; }
    QIvoraCheckBox *endCheck() const { return m_endCheck; }
    QVKTDateTimePickWidget *startPicker() const { return m_startPicker; }
    QVKTDateTimePickWidget *endPicker() const { return m_endPicker; }
    QIvoraButton *searchButton() const { return m_searchButton; }
    QIvoraButton *csvButton() const { return m_csvButton; }
    QIvoraButton *fullScreenButton() const { return m_fullScreenButton; }
    QSearchTblView *table() const { return m_table; }
    QCommonTblListModel *tableModel() const { return m_model; }
    QString lastCsvFolder() const { return m_lastCsvFolder; }
    bool isFullScreen() const { return m_fullScreen; }
    // The category of the current type entry.
    int currentCategory() const;

public slots:
    void slotSearchLog();
    void slotStartTimeCheckChange(bool checked);
    void slotEndTimeCheckChange(bool checked);
    void slotPreferenceChange();
    void slotLogTypeComboChange();
    void slotClickCSVExport();

    // Builds the tab; without a skin it stays empty.
    void initUI() override;

private:
    QWidget *buildSearchArea();
    QWidget *buildBottomBar();
    QIvoraCombobox *buildFilterCombo(int category, QWidget *parent);
    QList<int> checkedCodes(int category) const;

    QIvoraCombobox *m_typeCombo = nullptr;
    QIvoraCombobox *m_filterCombos[3] = {nullptr, nullptr, nullptr};
    QIvoraButton *m_searchButton = nullptr;
    QIvoraCheckBox *m_startCheck = nullptr;
    QIvoraCheckBox *m_endCheck = nullptr;
    QVKTDateTimePickWidget *m_startPicker = nullptr;
    QVKTDateTimePickWidget *m_endPicker = nullptr;
    QSearchTblView *m_table = nullptr;
    QCommonTblListModel *m_model = nullptr;
    QIvoraButton *m_csvButton = nullptr;
    QIvoraButton *m_fullScreenButton = nullptr;
    bool m_fullScreen = false;
    QString m_lastCsvFolder;
};

} // namespace ORVALITEV2
