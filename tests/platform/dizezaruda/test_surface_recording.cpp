// The recording mode as tests of other parts use it: without a GUI
// application the surface runs without a window, keeps every call as text
// and each view's pictures as they were to be shown.

#include "surface_fixtures.h"

#include "testsupport.h"

#include <gtest/gtest.h>

using dztest::SolidPicture;

TEST(SurfaceRecording, a_windowless_surface_keeps_the_calls_and_the_pictures)
{
    CDizezarUda::SetRecording(true);
    CDizezarUda *s = CDizezarUda::CreateDizezarUda();
    CDizezarUda::SetRecording(false);
    ASSERT_NE(s->GetRecorder(), nullptr);
    ASSERT_TRUE(s->Create(16, QRect(0, 0, 320, 240), true, nullptr));
    EXPECT_EQ(s->GetSurface(), nullptr);
    ASSERT_TRUE(s->SetViewLayout(10001));
    s->SetCaption(2, "Gate");
    s->SetEnableRotation(2, false, -90);

    const SolidPicture pic(40, 30, 0xff8800);
    const _MEDIA_INFO_T shown = pic.info(2);
    const _MEDIA_INFO_T hidden = pic.info(6);
    EXPECT_TRUE(s->MediaRender(&shown, false));
    EXPECT_FALSE(s->MediaRender(&hidden, false));

    const CDizezarUdaRecorder *r = s->GetRecorder();
    EXPECT_EQ(r->Calls().first(), "Create(16, 0,0 320x240, true, null)");
    EXPECT_EQ(r->Calls("SetCaption"), QStringList{"SetCaption(2, Gate)"});
    EXPECT_EQ(r->Calls("SetEnableRotation"), QStringList{"SetEnableRotation(2, false, -90)"});
    EXPECT_EQ(r->Calls("MediaRender"), (QStringList{"MediaRender(2)", "MediaRender(6)"}));
    ASSERT_EQ(r->FrameCount(2), 1);
    EXPECT_EQ(r->FrameCount(6), 0);
    const QImage kept = r->Frames(2).first();
    QRect rect;
    ASSERT_TRUE(s->GetRect(2, rect));
    EXPECT_EQ(kept.size(), rect.size().transposed()) << "turned a quarter, before the turn is drawn";
    EXPECT_EQ(kept.pixel(kept.rect().center()) & 0xffffff, 0xff8800u);

    // The event loop takes the picture in as the window would.
    ASSERT_TRUE(orvtest::waitUntil([&] {
        QImage image;
        QString caption;
        return s->GetImage(2, image, caption) && caption == "Gate";
    }));
    for (int i = 0; i < CDizezarUdaRecorder::kKeptFrames + 3; ++i)
        s->MediaRender(&shown, false);
    EXPECT_EQ(r->Frames(2).size(), CDizezarUdaRecorder::kKeptFrames);
    EXPECT_EQ(r->FrameCount(2), CDizezarUdaRecorder::kKeptFrames + 4);
    CDizezarUda::DestroyDizezarUda(s);

    // Surfaces made afterwards record nothing.
    CDizezarUda *plain = CDizezarUda::CreateDizezarUda();
    EXPECT_EQ(plain->GetRecorder(), nullptr);
    EXPECT_FALSE(plain->Create(4, QRect(0, 0, 100, 100), true, nullptr)) << "a window needs a GUI application";
    CDizezarUda::DestroyDizezarUda(plain);
}
