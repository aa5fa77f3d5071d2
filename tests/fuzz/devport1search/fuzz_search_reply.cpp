// A reply of the recording CGI as the search manager reads it: the head
// exactly, then the key=value body into every record the requests build.
#include <devport1/http/httphead.h>
#include <devport1/search/recordreplies.h>

#include <cstddef>
#include <cstdint>

using namespace devport1;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *text = reinterpret_cast<const char *>(data);
    HttpHead head;
    QByteArray body;
    if (ScanHttpHead(text, size, 8192, head) == kHttpHeadOk) {
        const size_t left = size - head.headLength;
        const size_t n = head.hasContentLength && head.contentLength < left ? size_t(head.contentLength) : left;
        body = QByteArray(text + head.headLength, int(n));
    } else {
        body = QByteArray(text, int(size));
    }
    SearchReplyPairs pairs;
    if (!ParseSearchReply(body, &pairs))
        return 0;
    RecordStatusReply status;
    ReadRecordStatus(pairs, &status);
    RecordEdgeReply edge;
    ReadRecordEdge(pairs, &edge);
    ReadClipSize(pairs);
    const QDateTime from(QDate(2024, 3, 10), QTime(0, 0), Qt::UTC);
    const QList<RecordedEvent> events = ReadEventList(pairs, from, from.addDays(2), {1, 2, 3, 4, 5});
    EventText(events, int(size % 4), int(size % 9));
    return 0;
}
