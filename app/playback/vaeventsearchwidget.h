// The video-analytics page of the event search: the analytics events
// (motion, line and field detection, absence, loitering, tamper, human
// detection, intrusion) of the device in playback.
#pragma once

#include "eventkindsearchpage.h"

class VAEventSearchWidget : public EventKindSearchPage
{
    Q_OBJECT

public:
    static constexpr int kTableType = 11;

    VAEventSearchWidget(VKTPlayBackCtrlManager *manager, QWidget *parent);
    ~VAEventSearchWidget() override;
};
