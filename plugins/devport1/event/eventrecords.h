// Cutting of a device's event stream into records at each blank line
// ("\r\n\r\n"). Bytes are kept as they come (zero bytes included); text
// without a blank line is held up to a bound, past which it is dropped up to
// the next blank line.
#pragma once

#include <QByteArray>

#include <functional>

namespace devport1 {

class CEventRecordSplitter {
public:
    static constexpr int kMaxPending = 64 * 1024;

    explicit CEventRecordSplitter(int maxPending = kMaxPending) : m_max(maxPending) {}

    // Appends one chunk and hands every complete record (its "\r\n\r\n"
    // included) to record(), in order.
    void Feed(const char *data, int length, const std::function<void(const QByteArray &record)> &record);
    void Clear();
    int Pending() const { return int(m_text.size()); }
    bool Discarding() const { return m_discarding; }

private:
    QByteArray m_text;
    bool m_discarding = false;  // inside an over-long record: skip to its end
    const int m_max;
};

// Which parser a record goes to: 1 event record, 2 analytics record, 0 none.
// A record holding the part marker (a part header) goes nowhere; so does
// every record while the reply declared no boundary (empty marker).
int EventRecordKind(const QByteArray &record, const QByteArray &marker);

} // namespace devport1
