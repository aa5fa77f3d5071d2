// Feeds arbitrary bytes to the readers of device and stored text in the
// common library: the URL splitter, the byte scanner, the Horspool search and
// the stored-password decoder.
#include <common/httprequest.h>
#include <common/seedcipher.h>
#include <common/strscanner.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    _HTTP_URL_T url;
    QHttpRequest::ParseUrl(QString::fromUtf8(bytes), url);

    CStrScanner scan(bytes);
    scan.SetDelimiter(' ');
    scan.SetDelimiter('=');
    for (int i = 0; i < 64 && !scan.AtEnd(); ++i) {
        switch (i % 6) {
        case 0: scan.ReadUntilDelimiter(); break;
        case 1: scan.ReadInt(); break;
        case 2: scan.ReadNumber(); break;
        case 3: scan.NextToken(); break;
        case 4: scan.Take(3); break;
        default: scan.SkipPast(';'); scan.Skip(1); break;
        }
    }
    const int half = int(size / 2);
    SearchBytes(bytes.constData() + half, int(size) - half, bytes.constData(), half);
    SearchBytesNoCase(bytes.constData(), int(size), bytes.constData() + half, int(size) - half);

    DecryptText(QString::fromLatin1(bytes));
    return 0;
}
