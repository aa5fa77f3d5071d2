// Reply texts from devices through CKeyValueMap: the first byte picks the
// separators (query string or configuration lines), the rest is the text.
#include <pdiplugin/keyvaluemap.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const bool lines = data[0] & 1;
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char *>(data + 1), static_cast<int>(size - 1));
    CKeyValueMap m(text, QLatin1Char('='), lines ? QLatin1Char('\n') : QLatin1Char('&'));
    for (auto it = m.Pairs().constBegin(); it != m.Pairs().constEnd(); ++it) {
        QString v;
        if (!m.Get(it.key(), v) || v != it.value() || m.Value(it.key()) != v)
            abort();
        QByteArray b;
        if (!m.Get(it.key(), b) || b != v.toUtf8())
            abort();
    }
    return 0;
}
