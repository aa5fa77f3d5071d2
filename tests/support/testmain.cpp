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

#include "leakcheck.h"

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // The offscreen platform never frees the screen and cursor it makes
    // while the application object is built.
    orvtest::beginUnreportedAllocations();
    TestApp app(argc, argv);
    orvtest::endUnreportedAllocations();
    return RUN_ALL_TESTS();
}
