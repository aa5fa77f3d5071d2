// Records of found devices as any host on the LAN may fill them (no NUL in
// a text field, any bytes, any flags), one after another into the discovery
// table as the search dialog hands them on, with their addresses read as
// the range filter reads them. A device with a MAC text is listed after its
// report, and no report adds more than one row.
#include <leakcheck.h>
#include <setup/discovery/qdevicetblview.h>
#include <setup/discovery/qdiscoverydlg.h>

#include <QGuiApplication>

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    constexpr size_t kMaxRecords = 32;
    if (size < sizeof(DEVICE_INFO_T) || size > kMaxRecords * sizeof(DEVICE_INFO_T))
        return 0;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    // The platform's screen, made once and kept until exit.
    orvtest::beginUnreportedAllocations();
    static QGuiApplication app(argc, argv);
    orvtest::endUnreportedAllocations();

    QDeviceListModel model(nullptr, 7, 1, nullptr);
    const size_t count = size / sizeof(DEVICE_INFO_T);
    for (size_t i = 0; i < count; ++i) {
        DEVICE_INFO_T record;
        std::memcpy(&record, data + i * sizeof(DEVICE_INFO_T), sizeof(record));
        quint32 number = 0;
        QDiscoveryDlg::addressNumber(DeviceInfoText(record.ipAddress), &number);
        QDiscoveryDlg::addressNumber(DeviceInfoText(record.zeroConfAddress), &number);
        const int before = model.rowCount();
        if (!model.updateDevice(record))
            model.insertDevice(-1, record);
        if (model.rowCount() > before + 1)
            __builtin_trap();
        if (!DeviceInfoText(record.macAddress).isEmpty() && !model.findDevice(record, nullptr))
            __builtin_trap();
    }
    return 0;
}
