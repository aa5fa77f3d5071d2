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

#include <openssl/crypto.h>

int main(int argc, char **argv)
{
    // OpenSSL frees its state at exit, while a thread that used it (the
    // network thread of a Qt network manager just deleted) may still be
    // ending: that thread's OpenSSL blocks then hang from nothing when the
    // leak check runs. Kept to the end, they stay reachable; a block our
    // code leaks is still reported, since no OpenSSL state refers to it.
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
    ::testing::InitGoogleTest(&argc, argv);
    // The offscreen platform never frees the screen and cursor it makes
    // while the application object is built.
    orvtest::beginUnreportedAllocations();
    TestApp app(argc, argv);
    orvtest::endUnreportedAllocations();
    return RUN_ALL_TESTS();
}
