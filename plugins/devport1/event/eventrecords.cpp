#include "eventrecords.h"

namespace devport1 {

namespace {
const char kBlankLine[] = "\r\n\r\n";
constexpr int kBlankLineSize = 4;
} // namespace

void CEventRecordSplitter::Feed(const char *data, int length,
                                const std::function<void(const QByteArray &record)> &record)
{
    if (!data || length <= 0)
        return;
    m_text.append(data, length);
    int start = 0;
    for (;;) {
        const int end = m_text.indexOf(kBlankLine, start);
        if (end < 0)
            break;
        const int next = end + kBlankLineSize;
        // The tail of an over-long record, or a record over the bound in
        // one piece, is dropped; the stream goes on with the next record.
        if (!m_discarding && next - start <= m_max)
            record(m_text.mid(start, next - start));
        m_discarding = false;
        start = next;
    }
    m_text.remove(0, start);
    if (m_text.size() > m_max) {
        // Keep the last bytes: they may begin the blank line that ends it.
        m_discarding = true;
        m_text.remove(0, m_text.size() - (kBlankLineSize - 1));
    }
}

void CEventRecordSplitter::Clear()
{
    m_text.clear();
    m_discarding = false;
}

int EventRecordKind(const QByteArray &record, const QByteArray &marker)
{
    if (marker.isEmpty() || record.contains(marker))
        return 0;
    if (record.contains("event_time"))
        return 1;
    if (record.contains("vca_rule"))
        return 2;
    return 0;
}

} // namespace devport1
