/*
 * Supplies the five event kinds and the engine calls with which the base page searches, and adds
 * no behaviour of its own.
 */
#include "eventsearchwidget.h"

#include <media/pbmanage.h>

namespace {
const EventKindEntry kEventKinds[] = {
    {QT_TRANSLATE_NOOP("EventSearchWidget", "Alarm"), 0},
    {QT_TRANSLATE_NOOP("EventSearchWidget", "Motion"), 1},
    {QT_TRANSLATE_NOOP("EventSearchWidget", "Video Loss"), 2},
    {QT_TRANSLATE_NOOP("EventSearchWidget", "Pin-Interrest"), 3},
    {QT_TRANSLATE_NOOP("EventSearchWidget", "Panic"), 4},
};

// Filled by position, so the order must follow EventKindFamily. The base page copies this
// structure but not the kinds it points to; they stay valid because they are static.
const EventKindFamily kFamily = {
    "EventSearchWidget",
    EventSearchPage::KindEvent,
    EventSearchWidget::kTableType,
    kEventKinds,
    int(sizeof kEventKinds / sizeof kEventKinds[0]),
    &CPBManage::GetEventCount,
    &CPBManage::SearchEvents,
    &CPBManage::GetEventResultsRange,
    &CPBManage::GetStoredEventCount,
};
} // namespace

EventSearchWidget::EventSearchWidget(VKTPlayBackCtrlManager *manager, QWidget *parent)
    : EventKindSearchPage(manager, parent, kFamily)
{
}

EventSearchWidget::~EventSearchWidget() = default;
