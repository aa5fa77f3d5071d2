// The size of an export as the search object works it out: a short
// blocking connection of its own to the DVR's stream port, speaking bare
// 76-byte PWT records on the calling thread (login, configuration, overlap
// probe, size request), each reply awaited for at most 3 s per piece of
// data. The link is an interface so that tests and fuzzers feed the reply
// reading any byte stream.
#pragma once

#include <devport3/pwt/pwtprotocol.h>
#include <devport3/pwt/pwtsearchcmdmanager.h>

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace devport3 {

// The notification that carries the size (a pointer to it).
constexpr int kNotifyExportSize = 73;

// Where the exchange goes, as the search session last connected.
struct ExportSizeLogin {
    QString address;
    uint16_t port = 0;
    QByteArray user;      // UTF-8
    QByteArray password;  // UTF-8; goes in clear, as the DVR requires, and is never logged
    uint32_t oemCode = 0;
};

// What is asked for.
struct ExportSizeRange {
    pwt::DateTime start;
    pwt::DateTime end;
    uint32_t channelMask = 0;
    bool useStartDst = false;
    bool useEndDst = false;
    bool stream1 = false;
};

enum class ExportSizeOutcome {
    Size,     // the DVR answered; size holds its byte count
    Failed,   // code 73 with -1
    Refused,  // a login answer other than 4097: no notification
};

struct ExportSizeResult {
    ExportSizeOutcome outcome = ExportSizeOutcome::Failed;
    int64_t size = -1;
};

// The byte stream the exchange speaks over.
class IExportSizeLink {
public:
    virtual ~IExportSizeLink() = default;
    // The whole record, or false.
    virtual bool Write(const uint8_t *data, size_t size) = 0;
    // Up to max bytes within timeoutMs: the count, 0 when the peer closed,
    // -1 on a time-out or an error.
    virtual int Read(uint8_t *data, size_t max, int timeoutMs) = 0;
};

class ExportSizeExchange {
public:
    static constexpr size_t kBufferSize = 4096;
    static constexpr int kReplyWaitSeconds = 3;
    static constexpr size_t kOverlapReply = 204;
    static constexpr size_t kSizeReply = 84;

    // The requests, as they go on the wire.
    static std::vector<uint8_t> LoginRecord(const ExportSizeLogin &login, bool stream1);
    static std::vector<uint8_t> ConfigurationRecord();
    static std::vector<uint8_t> OverlapRecord(const pwt::DateTime &start);
    static std::vector<uint8_t> SizeRecord(const ExportSizeRange &range, uint32_t sectionId);

    // The exchange over a link that is open; waits of replyWaitMs each.
    static ExportSizeResult Run(IExportSizeLink &link, const ExportSizeLogin &login, const ExportSizeRange &range,
                                int replyWaitMs);
    // Resolves the address (configured families only), connects with a
    // zero linger, runs the exchange and closes: every failure is Failed.
    // The reply wait is 3 s on the PWT sessions' wait scale.
    static ExportSizeResult OverTcp(const ExportSizeLogin &login, const ExportSizeRange &range);
};

// What the search object's export-size export does with the exchange: the
// outcome into size (-1 unless the DVR answered), then notify(size) unless
// the login was refused.
void CalcExportDataSize(const ExportSizeLogin &login, const ExportSizeRange &range, int64_t *size,
                        const std::function<void(int64_t *size)> &notify);

// The request's range from an "ExportCalcSize" text; false when it does
// not parse.
bool ReadExportSizeRange(const QString &xml, ExportSizeRange *range);

// The DVR the search session last connected to, at the port it used, with
// its OEM code.
ExportSizeLogin ExportSizeLoginOf(CPwtSearchCmdManager &session);

// The search object's export size: a session that is not logged in or a
// text that does not parse runs nothing (false); otherwise the exchange goes
// to the DVR the session connected to, as CalcExportDataSize above.
bool RunExportDataSize(CPwtSearchCmdManager &session, const QString &xml, int64_t *size,
                       const std::function<void(int64_t *size)> &notify);

} // namespace devport3
