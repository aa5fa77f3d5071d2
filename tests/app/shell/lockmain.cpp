// main() of the lock tests: the program's own application object, so its
// input hook sees every event the tests send.
#include <shell/orvaliteapplication.h>

#include <gtest/gtest.h>
#include <leakcheck.h>

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // The offscreen platform never frees the screen and cursor it makes
    // while the application object is built.
    orvtest::beginUnreportedAllocations();
    QOrvaliteApplication app(argc, argv);
    orvtest::endUnreportedAllocations();
    return RUN_ALL_TESTS();
}
