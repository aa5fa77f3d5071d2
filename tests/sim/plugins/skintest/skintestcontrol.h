// What the counting skin library has seen, read by the tests through its
// extra export.
#pragma once

struct SkinTestCounts {
    int initializeCalls;
    int loadGuiCalls;
    int lastThemeColor;  // -1 before the first loadGui
    int lastThemeFont;
    int unloadGuiCalls;
};

#define SKINTEST_COUNTS_NAME "skintest_counts"
using SkinTestCountsFn = SkinTestCounts (*)();
