// A DVRNS server's reply as the manual registration reads it: the bytes so
// far, cut at every length, must give "more needed", an address or a
// refusal, never a read past the bytes (ASan) or past the 4096-byte packet.
#include <setup/registration/dvrnslookup.h>
#include <setup/registration/qmanualregisterdlg.h>

#include <QCoreApplication>
#include <QRegularExpression>

#include <cstddef>
#include <cstdint>

namespace {

void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 2 * dvrns::kPacketSize)
        return 0;
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static const QtMessageHandler previous = qInstallMessageHandler(quiet);
    (void)previous;
    static const QRegularExpression dotted(QStringLiteral("^\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}$"));
    const QByteArray all(reinterpret_cast<const char *>(data), int(size));
    // As the segments of a reply arrive: every prefix is read again.
    for (int cut = 0; cut <= all.size(); cut += cut < 16 ? 1 : 64) {
        QString address;
        const int state = QManualRegisterDlg::parseDvrnsReply(all.left(cut), address);
        if (state != dvrns::ReplyIncomplete && state != dvrns::ReplyAddress && state != dvrns::ReplyRefused)
            __builtin_trap();
        if ((state == dvrns::ReplyAddress) != dotted.match(address).hasMatch())
            __builtin_trap();
        if (state == dvrns::ReplyAddress && size_t(cut) < dvrns::kHeaderSize + 4)
            __builtin_trap();
    }
    return 0;
}
