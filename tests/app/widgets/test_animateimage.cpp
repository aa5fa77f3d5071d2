// The frame animator's own thread: frame order, one thread per animator,
// and an end before the object goes.
#include "probes.h"

#include <widgets/animateimage.h>


#include <testsupport.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

using namespace probes;

namespace {

// Waits for pred without running the event loop; false after 10 s.
bool waitOffTheEventLoop(const std::function<bool()> &pred)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Eight frames, each a colour that names its index.
struct EightFrames
{
    EightFrames()
    {
        for (int i = 0; i < 8; ++i) {
            pixmaps[i] = solid(QSize(2, 2), QColor(10 + 20 * i, 40, 50));
            list << &pixmaps[i];
        }
    }
    static int indexOf(const QPixmap &p)
    {
        return (qRed(p.toImage().pixel(0, 0)) - 10) / 20;
    }
    QPixmap pixmaps[8];
    QList<QPixmap *> list;
};

// Frames as the GUI thread receives them, queued.
struct Received
{
    explicit Received(UI::QAnimateImage *animator)
    {
        QObject::connect(animator, &UI::QAnimateImage::frameChanged, &context,
                         [this](const QPixmap &p) { indexes.push_back(EightFrames::indexOf(p)); });
    }
    QObject context;
    std::vector<int> indexes;
};

// Every emission where it happens, on the frame thread.
struct Emissions
{
    explicit Emissions(UI::QAnimateImage *animator)
    {
        QObject::connect(animator, &UI::QAnimateImage::frameChanged, animator,
                         [this](const QPixmap &) {
                             std::lock_guard<std::mutex> lock(mutex);
                             threads.insert(std::this_thread::get_id());
                             ++count;
                         },
                         Qt::DirectConnection);
    }
    int total()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return count;
    }
    size_t threadCount()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return threads.size();
    }
    std::mutex mutex;
    std::set<std::thread::id> threads;
    int count = 0;
};

// The GUI thread takes the queued frames only once the frame thread is
// joined: Qt hands them over under its own futex lock, which the thread
// checker cannot see.
TEST(QAnimateImage, PlaysEightFramesInOrderAndWrapsFromSevenToZero)
{
    EightFrames frames;
    auto animator = std::make_unique<UI::QAnimateImage>();
    animator->setFrames(frames.list);
    animator->setInterval(0.005);
    Received received(animator.get());
    Emissions emissions(animator.get());
    animator->start();
    ASSERT_TRUE(waitOffTheEventLoop([&] { return emissions.total() >= 18; }));
    EXPECT_EQ(animator->frameCount(), 8);
    animator.reset();
    const size_t emitted = size_t(emissions.total());
    ASSERT_TRUE(orvtest::waitUntil([&] { return received.indexes.size() == emitted; }, 10000));
    for (size_t i = 0; i < received.indexes.size(); ++i)
        ASSERT_EQ(received.indexes[i], int(i % 8)) << "frame " << i;
}

TEST(QAnimateImage, ASecondStartStartsNoSecondThreadAndARestartGoesOn)
{
    EightFrames frames;
    UI::QAnimateImage animator;
    animator.setFrames(frames.list);
    animator.setInterval(0.005);
    Emissions emissions(&animator);
    animator.start();
    animator.start();
    ASSERT_TRUE(waitOffTheEventLoop([&] { return emissions.total() >= 10; }));
    EXPECT_EQ(emissions.threadCount(), 1u);

    // Started again at once after a stop: the old loop ends, a new one runs.
    animator.stop();
    animator.start();
    const int before = emissions.total();
    ASSERT_TRUE(waitOffTheEventLoop([&] { return emissions.total() >= before + 5; }));
    EXPECT_LE(emissions.threadCount(), 2u);
}

TEST(QAnimateImage, DestroyingARunningAnimatorEndsItsThreadFirst)
{
    EightFrames frames;
    auto *animator = new UI::QAnimateImage;
    animator->setFrames(frames.list);
    animator->setInterval(0.002);
    std::atomic<int> emitted{0};
    QObject::connect(animator, &UI::QAnimateImage::frameChanged, animator,
                     [&](const QPixmap &) { ++emitted; }, Qt::DirectConnection);
    animator->start();
    ASSERT_TRUE(waitOffTheEventLoop([&] { return emitted.load() >= 3; }));
    delete animator;
    const int atDeletion = emitted.load();
    // An observation window of 25 intervals: a loop still running would
    // emit, and touch the freed object.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(emitted.load(), atDeletion);
}

TEST(QAnimateImage, WithoutFramesNothingIsEmitted)
{
    UI::QAnimateImage animator;
    animator.setInterval(0.002);
    Emissions emissions(&animator);
    animator.start();
    QMetaObject::invokeMethod(&animator, "changeImage");
    EXPECT_TRUE(animator.currentPixmap().isNull());
    // An observation window of 15 intervals.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    animator.stop();
    EXPECT_EQ(emissions.total(), 0);
}

TEST(QAnimateImage, ChangeImageStepsOnTheCallingThread)
{
    EightFrames frames;
    UI::QAnimateImage animator;
    animator.setFrames(frames.list);
    std::vector<int> seen;
    QObject::connect(&animator, &UI::QAnimateImage::frameChanged,
                     [&](const QPixmap &p) { seen.push_back(EightFrames::indexOf(p)); });
    for (int i = 0; i < 9; ++i)
        QMetaObject::invokeMethod(&animator, "changeImage");
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 0}));
    EXPECT_EQ(EightFrames::indexOf(animator.currentPixmap()), 1);
}

} // namespace
