// main() of the lock tests: the program's own application object, so its
// input hook sees every event the tests send.
#include <shell/orvaliteapplication.h>

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define ORV_LSAN 1
#endif

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
#ifdef ORV_LSAN
    // The offscreen platform never frees the screen and cursor it makes
    // while the application object is built.
    __lsan_disable();
#endif
    QOrvaliteApplication app(argc, argv);
#ifdef ORV_LSAN
    __lsan_enable();
#endif
    return RUN_ALL_TESTS();
}
