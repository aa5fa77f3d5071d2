/*
 * Describes one page of the event search as constant data and hands it to EventKindSearchPage,
 * which does the work; the class itself adds no behaviour.
 */
#include "vaeventsearchwidget.h"

#include <media/pbmanage.h>

namespace {
// QT_TRANSLATE_NOOP marks the texts for extraction and leaves them in English here, so a lookup
// needs the same context string.
const EventKindEntry kVAKinds[] = {
    {QT_TRANSLATE_NOOP("VAEventSearchWidget", "Motion"), 6},
    {QT_TRANSLATE_NOOP("VAEventSearchWidget", "Line Detect"), 7},
    {QT_TRANSLATE_NOOP("VAEventSearchWidget", "Field Detect"), 8},
    {QT_TRANSLATE_NOOP("VAEventSearchWidget", "Absent"), 9},
    {QT_TRANSLATE_NOOP("VAEventSearchWidget", "Loitering"), 10},
    {QT_TRANSLATE_NOOP("VAEventSearchWidget", "Tamper"), 11},
    {QT_TRANSLATE_NOOP("VAEventSearchWidget", "Human Detect"), 12},
    {QT_TRANSLATE_NOOP("VAEventSearchWidget", "Intrusion"), 13},
};

// The count is computed from the table, so a new row needs no change here.
const EventKindFamily kFamily = {
    "VAEventSearchWidget",
    EventSearchPage::KindVAEvent,
    VAEventSearchWidget::kTableType,
    kVAKinds,
    int(sizeof kVAKinds / sizeof kVAKinds[0]),
    &CPBManage::GetVAEventCount,
    &CPBManage::SearchVAEvents,
    &CPBManage::GetVAEventResultsRange,
    &CPBManage::GetStoredVAEventCount,
};
} // namespace

VAEventSearchWidget::VAEventSearchWidget(VKTPlayBackCtrlManager *manager, QWidget *parent)
    : EventKindSearchPage(manager, parent, kFamily)
{
}

VAEventSearchWidget::~VAEventSearchWidget() = default;
