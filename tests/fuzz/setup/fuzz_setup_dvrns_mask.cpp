// The DVRNS credential mask as the setting gives it, and a server's reply
// read with it: the input's first line is the mask's text, the rest the
// reply. Must hold: a text that is not the mask gives 50 zero bytes, one
// that is gives its hex digits' bytes; masking a request twice restores
// it; the reply reads as "more needed", an address or a refusal.
#include <setup/registration/dvrnslookup.h>

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>
#include <cstring>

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
    const auto *end = static_cast<const uint8_t *>(memchr(data, '\n', size));
    const size_t line = end ? size_t(end - data) : size;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(line));
    const QByteArray reply(reinterpret_cast<const char *>(data) + (end ? line + 1 : line),
                           int(size - (end ? line + 1 : line)));

    dvrns::Mask mask;
    mask.fill(0x5A);
    if (dvrns::parseMask(text, mask)) {
        if (QByteArray::fromHex(text.toLatin1()) != QByteArray(reinterpret_cast<const char *>(mask.data()),
                                                              int(mask.size())))
            __builtin_trap();
    } else {
        for (uint8_t b : mask)
            if (b)
                __builtin_trap();
    }
    QByteArray request = dvrns::buildRequest(text, mask);
    if (request.size() != int(dvrns::kRequestSize))
        __builtin_trap();
    QByteArray again = request;
    dvrns::applyMask(reinterpret_cast<uint8_t *>(again.data()) + dvrns::kHeaderSize, dvrns::kRequestPayload, mask);
    dvrns::applyMask(reinterpret_cast<uint8_t *>(again.data()) + dvrns::kHeaderSize, dvrns::kRequestPayload, mask);
    if (again != request)
        __builtin_trap();
    QString address;
    const int state = dvrns::parseReply(reply, address, mask);
    if (state != dvrns::ReplyIncomplete && state != dvrns::ReplyAddress && state != dvrns::ReplyRefused)
        __builtin_trap();
    return 0;
}
