/*
 * Decides whether decoder views take the small stream, judging by the layout's view count, the
 * size of a custom cell and where else a camera is visible. The functions keep no state and work
 * on their arguments alone.
 */
#include "decoderbinding.h"

#include <algorithm>

namespace ORVALITEV2 {

namespace {

// Large cells of the sized custom layouts: a view v is large when v % period
// is one of the residues.
struct LargeCells {
    int period;
    int residues[3];
    // Only the first count residues are valid; the rest are zero-filled and would wrongly make
    // view 0 large.
    int count;
};

constexpr LargeCells kLargeCells[] = {
    {6, {0}, 1},          // 10008
    {8, {0}, 1},          // 10009
    {10, {0}, 1},         // 10010
    {17, {6}, 1},         // 10011
    {17, {0}, 1},         // 10012
    {22, {21}, 1},        // 10013
    {13, {0}, 1},         // 10014
    {10, {0, 1}, 2},      // 10015
    {7, {0, 1, 4}, 3},    // 10016
};
static_assert(std::size(kLargeCells) == kLastSizedCustomLayout - kFirstSizedCustomLayout + 1, "one row a layout");

} // namespace

// In layout 10011, period 17 and residue 6 make views 6 and 23 large. Layouts outside the table
// and negative views count as small.
bool isSmallCustomCell(int layoutId, int view)
{
    if (layoutId < kFirstSizedCustomLayout || layoutId > kLastSizedCustomLayout || view < 0)
        return true;
    const LargeCells &cells = kLargeCells[layoutId - kFirstSizedCustomLayout];
    const int residue = view % cells.period;
    return std::find(cells.residues, cells.residues + cells.count, residue) == cells.residues + cells.count;
}

// One visible view in a layout of up to four, or in a large cell, gives false; no views at all
// give true.
bool isMonitorSubStreamOnly(const QVector<DecoderViewOfRecord> &views, int excludedView)
{
    for (const DecoderViewOfRecord &v : views) {
        if ((v.ownPanel && v.view == excludedView) || !v.visible)
            continue;
        if (v.layoutViewCount <= 4)
            return false;
        if (!isSmallCustomCell(v.layoutId, v.view))
            return false;
    }
    return true;
}

bool isShownInDecoderPanel(const QVector<DecoderViewOfRecord> &views)
{
    return std::any_of(views.begin(), views.end(), [](const DecoderViewOfRecord &v) { return v.visible; });
}

bool decoderConnectsSmall(int layoutViewCount, bool subStreamOnly)
{
    return (layoutViewCount > 4 || layoutViewCount == 0) && subStreamOnly;
}

QVector<DecoderStreamChoice> decoderStreamChoices(int layoutViewCount, const QVector<DecoderBoundView> &views)
{
    QVector<DecoderStreamChoice> choices;
    // The choice carries over: with 9 views it starts as small, a shown view without subStreamOnly
    // turns it off, and hidden views after that inherit this.
    bool small = layoutViewCount < 1 || layoutViewCount > 4;
    for (const DecoderBoundView &v : views) {
        DecoderStreamChoice choice;
        choice.view = v.view;
        choice.viewLayout = v.subStreamOnly ? layoutViewCount : 1;
        choice.shown = v.visible || v.shownInDecoderPanel;
        if (choice.shown)
            small = v.subStreamOnly;
        choice.small = small;
        choices.append(choice);
    }
    return choices;
}

} // namespace ORVALITEV2
