// How the decoder tab sizes the streams of the decoder channels it shows:
// a channel may use its small stream only while every visible view of any
// decoder tab showing it is a small cell of its layout.
#pragma once

#include <QVector>

namespace ORVALITEV2 {

// Custom layouts whose cells differ in size.
constexpr int kFirstSizedCustomLayout = 10008;
constexpr int kLastSizedCustomLayout = 10016;

// True unless view is a large cell of the layout; true for every layout
// other than the sized custom ones.
bool isSmallCustomCell(int layoutId, int view);

// One view of a decoder tab that shows the record in question.
struct DecoderViewOfRecord {
    bool ownPanel = false;   // the tab asking
    int view = 0;
    bool visible = false;    // shown on its surface's current page
    int layoutId = 0;        // the tab's current layout
    int layoutViewCount = 0;
};

// excludedView (-1: none) is a view of the asking tab that is being
// released.
bool isMonitorSubStreamOnly(const QVector<DecoderViewOfRecord> &views, int excludedView = -1);
bool isShownInDecoderPanel(const QVector<DecoderViewOfRecord> &views);

// Connecting a channel: whether it starts on its small stream.
bool decoderConnectsSmall(int layoutViewCount, bool subStreamOnly);

// A bound view with a session, as a page or layout change walks them.
struct DecoderBoundView {
    int view = 0;
    bool visible = false;             // on the surface's current page
    bool shownInDecoderPanel = false; // isShownInDecoderPanel of its record
    bool subStreamOnly = false;       // isMonitorSubStreamOnly of its record
};

// What the walk sends for one view: SetViewLayout(viewLayout) first when
// a layout changed, then SetChannel(shown, small).
struct DecoderStreamChoice {
    int view = 0;
    int viewLayout = 1;
    bool shown = false;
    bool small = false;
};

// The walk over the bound views in view order; a view not shown keeps the
// small value of the view before it.
QVector<DecoderStreamChoice> decoderStreamChoices(int layoutViewCount, const QVector<DecoderBoundView> &views);

} // namespace ORVALITEV2
