// Session, status and event threads write what a device reports while the
// GUI thread reads and copies the record.
#include <devices/deviceinfo.h>
#include <devices/devicestatus.h>

#include "qtprint.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

const QString kA = QString(200, QChar('a'));
const QString kB = QString(300, QChar('b'));

bool IsWhole(const QString &v) { return v.isEmpty() || v == kA || v == kB; }

} // namespace

TEST(DeviceInfoThreads, ReadersNeverSeeATornValue)
{
    const TySpDeviceInfo record(new DEVICE_INFO);
    DEVICE_INFO copy;
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::vector<std::thread> threads;
    // Writers: session (names, firmware), status (connection), event (VA values).
    for (int w = 0; w < 3; ++w) {
        threads.emplace_back([&, w] {
            for (int i = 0; i < 2000; ++i) {
                const QString &v = (i + w) % 2 ? kA : kB;
                record->SetReportedName(v);
                record->SetFirmware(v);
                record->SetVAOptions(v);
                record->SetResolvedAddress(v);
                record->SetConnectStatus(i % 2);
                record->SetSignal(i % 2);
                record->SetBuiltinPtz(i % 2);
                record->SetConfigTxt(QStringLiteral("k=") + v);
            }
        });
    }
    // Readers: views refreshing, and the GUI copying the record.
    for (int r = 0; r < 2; ++r) {
        threads.emplace_back([&] {
            while (!stop) {
                if (!IsWhole(record->GetReportedName()) || !IsWhole(record->GetFirmware())
                    || !IsWhole(record->GetVAOptions())
                    || !IsWhole(record->GetConfigValue("k")))
                    ++torn;
                copy.CopyFrom(*record);
                if (!IsWhole(copy.GetFirmware()))
                    ++torn;
            }
        });
    }
    for (int i = 0; i < 3; ++i)
        threads[i].join();
    stop = true;
    for (size_t i = 3; i < threads.size(); ++i)
        threads[i].join();
    EXPECT_EQ(torn.load(), 0);
}

TEST(DeviceInfoThreads, CrossCopiesDoNotDeadlock)
{
    DEVICE_INFO a, b;
    a.SetAddress("a");
    b.SetAddress("b");
    std::thread t1([&] { for (int i = 0; i < 3000; ++i) a.CopyFrom(b); });
    std::thread t2([&] { for (int i = 0; i < 3000; ++i) b.CopySettingsFrom(a); });
    t1.join();
    t2.join();
    EXPECT_EQ(a.GetAddress(), b.GetAddress());
}

TEST(DeviceInfoThreads, StatusTextsAndNumbersAcrossThreads)
{
    _DEVSTATUS status;
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::thread writer([&] {
        for (int i = 0; i < 5000; ++i) {
            status.SetCodec(i % 2 ? kA : kB);
            status.SetResolution(i % 2 ? kB : kA);
            status.SetFrameRate(i);
            status.SetOnline(i % 2);
        }
        stop = true;
    });
    std::thread reader([&] {
        while (!stop) {
            const QString resolution = status.GetResolution();
            if (!IsWhole(status.GetCodec()) || (!IsWhole(resolution) && resolution != "-"))
                ++torn;
            (void)status.GetFrameRate();
            (void)status.GetFlagC();
        }
    });
    writer.join();
    reader.join();
    EXPECT_EQ(torn.load(), 0);
}
