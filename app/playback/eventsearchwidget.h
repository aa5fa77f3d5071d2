// The event page of the event search: alarm, motion, video-loss,
// pin-interest and panic events of the device in playback.
#pragma once

#include "eventkindsearchpage.h"

class EventSearchWidget : public EventKindSearchPage
{
    Q_OBJECT

public:
    static constexpr int kTableType = 3;

    EventSearchWidget(VKTPlayBackCtrlManager *manager, QWidget *parent);
    ~EventSearchWidget() override;
};
