// Response heads as a device may send them to the HTTP client.
#include <devport1/http/httphead.h>

#include <cstddef>
#include <cstdint>

using namespace devport1;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *text = reinterpret_cast<const char *>(data);
    const std::size_t maxHead = 4096;
    HttpHead head;
    const HttpHeadResult r = ScanHttpHead(text, size, maxHead, head);
    if (r != kHttpHeadOk)
        return 0;
    if (head.headLength == 0 || head.headLength > size || head.headLength > maxHead)
        __builtin_trap();
    if (!head.boundaryMarker.empty() && (head.boundaryMarker.compare(0, 2, "--") != 0 || !head.multipart))
        __builtin_trap();
    // The head is complete only with its blank line: any shorter prefix waits.
    HttpHead shorter;
    if (ScanHttpHead(text, head.headLength - 1, maxHead, shorter) != kHttpHeadNeedMore)
        __builtin_trap();
    return 0;
}
