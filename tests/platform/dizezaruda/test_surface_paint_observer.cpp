// The paint observer that measures decode-to-paint latency: each picture a
// paint pass draws is reported once, between its arrival and the flush; a
// repaint of the same picture is not reported again, and once the observer
// is off nothing is.
#include "surface_fixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

using dztest::ShownSurface;
using dztest::SolidPicture;

namespace {

struct Report {
    int view;
    qint64 arrivedNs;
    qint64 paintedNs;
};

void Keep(void *user, int view, qint64 arrivedNs, qint64 paintedNs)
{
    static_cast<std::vector<Report> *>(user)->push_back({view, arrivedNs, paintedNs});
}

qint64 Now()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

TEST(SurfacePaintObserver, each_drawn_picture_is_reported_once_and_nothing_once_it_is_off)
{
    ShownSurface s(4, QSize(320, 240));
    ASSERT_TRUE(s->SetViewLayout(10000));
    ASSERT_TRUE(s.waitRepaint());
    std::vector<Report> reports;
    s->SetPaintObserver(&Keep, &reports);

    const qint64 start = Now();
    const SolidPicture a(32, 24, 0x102030);
    const _MEDIA_INFO_T info = a.info(0);
    ASSERT_TRUE(s->MediaRender(&info, false));
    ASSERT_TRUE(s.waitPainted());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].view, 0);
    EXPECT_LE(start, reports[0].arrivedNs);
    EXPECT_LE(reports[0].arrivedNs, reports[0].paintedNs);
    EXPECT_LE(reports[0].paintedNs, Now());

    s->SetCaption(0, "Gate 3");  // draws the same picture again
    ASSERT_TRUE(s.waitRepaint());
    EXPECT_EQ(reports.size(), 1u);

    s->SetPaintObserver(nullptr, nullptr);
    ASSERT_TRUE(s->MediaRender(&info, false));
    ASSERT_TRUE(s.waitPainted());
    EXPECT_EQ(reports.size(), 1u);
}
