// Found-device records of any content (no NUL in a text field, any bytes,
// any flags), 910 bytes each: inserted into the device table's model,
// reported again, and read back. Every cell stays within its field's
// width and the record read back carries the MAC text its row shows.
#include <leakcheck.h>
#include <setup/discovery/qdevicetblview.h>

#include <QGuiApplication>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

constexpr size_t kMaxRecords = 16;

void check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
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
        // Every other record goes in as new, even when it is listed.
        if (i % 2 == 0 || !model.updateDevice(record))
            model.insertDevice(i % 3 == 0 ? 0 : -1, record);
        // The same report once more refreshes a row only when it has a MAC text.
        const bool listed = model.findDevice(record, nullptr);
        check(model.updateDevice(record) == listed);
    }
    // A byte read gives at most one character: model, name, both addresses
    // with their separator, MAC, firmware, status.
    const int widths[7] = {0, 64, 64, 64 + 3 + 64, 32, 32, 16};
    for (int row = 0; row < model.rowCount(); ++row) {
        const DEVICE_INFO_T held = model.index(row, 4).data(kDeviceRecordRole).value<DEVICE_INFO_T>();
        for (int column = 0; column < 7; ++column)
            check(model.index(row, column).data().toString().size() <= widths[column]);
        check(model.index(row, 4).data().toString() == DeviceInfoText(held.macAddress));
        check(!DeviceInfoText(held.macAddress).isEmpty());
        check(!DeviceInfoText(held.firmware).isEmpty());
    }
    model.removeAllRows();
    check(model.rowCount() == 0);
    return 0;
}
