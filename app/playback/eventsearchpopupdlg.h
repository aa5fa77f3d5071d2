// The event search dialog of playback: four search pages stacked, one
// shown at a time (events, video-analytics events, bookmarks, POS
// events); each page's kind combo switches the dialog to another page.
// Created for one opening and run modally by the playback function bar.
#pragma once

#include <dialogs/basedialog.h>

class BookMarkSearchWidget;
class EventSearchWidget;
class PosEventSearchWidget;
class QStackedWidget;
class VAEventSearchWidget;
class VKTPlayBackCtrlManager;

class EventSearchPopupDlg : public UI::QBaseDialog
{
    Q_OBJECT

public:
    static constexpr int kWidth = 686;
    static constexpr int kHeight = 544;

    EventSearchPopupDlg(VKTPlayBackCtrlManager *manager, QWidget *parent);
    ~EventSearchPopupDlg() override;

    QStackedWidget *pages() const { return m_stack; }
    EventSearchWidget *eventPage() const { return m_eventPage; }
    VAEventSearchWidget *vaEventPage() const { return m_vaPage; }
    BookMarkSearchWidget *bookmarkPage() const { return m_bookmarkPage; }
    PosEventSearchWidget *posEventPage() const { return m_posPage; }

public slots:
    // The page of a search kind (3, 11, 2, 4); other kinds change nothing.
    void changeSearchType(int type);

protected:
    void initTitle() override;
    void initBody() override;
    void initButtons() override;

private:
    VKTPlayBackCtrlManager *m_manager;
    QStackedWidget *m_stack = nullptr;
    EventSearchWidget *m_eventPage = nullptr;
    VAEventSearchWidget *m_vaPage = nullptr;
    BookMarkSearchWidget *m_bookmarkPage = nullptr;
    PosEventSearchWidget *m_posPage = nullptr;
};
