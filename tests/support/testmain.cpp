// main() of every test program: a Qt application object for the lifetime of
// the tests, so event loops, timers and sockets work in every case.
#include <gtest/gtest.h>
#ifdef ORV_TEST_GUI
#include <QApplication>
using TestApp = QApplication;
#else
#include <QCoreApplication>
using TestApp = QCoreApplication;
#endif

#if defined(__SANITIZE_ADDRESS__)
#define ORV_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORV_LSAN 1
#endif
#endif
#ifdef ORV_LSAN
#include <sanitizer/lsan_interface.h>
#endif

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
#ifdef ORV_LSAN
    // The offscreen platform never frees the screen and cursor it makes
    // while the application object is built; nothing of ours is made then.
    __lsan_disable();
#endif
    TestApp app(argc, argv);
#ifdef ORV_LSAN
    __lsan_enable();
#endif
    return RUN_ALL_TESTS();
}
