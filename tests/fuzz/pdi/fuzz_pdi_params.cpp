// Reads arbitrary text as a parameter document of the plug-in interface
// (replies from a plug-in and requests from the host alike), then writes the
// object and reads its own text back.
#include <pdi/pdiparams.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

template <class T>
static void readWriteRead(const QString &text, bool alwaysHasRoot = true)
{
    T obj;
    CXmlSerializer::FromText(text, obj);
    const QString own = CXmlSerializer::ToText(obj);
    T again;
    if (CXmlSerializer::FromText(own, again) != 1 && alwaysHasRoot)
        std::abort();
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // A fixed zone: without one every local-time conversion looks the
    // zone file up again.
    setenv("TZ", "UTC", 1);
    return 0;
}

// The first byte picks the document, the rest is its text: one parse of
// the text per input rather than one per document kind.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data) + 1, int(size - 1));
    switch (data[0] % 14) {
    case 0: readWriteRead<CPDILiveConnParam>(text); break;
    case 1: readWriteRead<CPDILiveStreamParam>(text); break;
    case 2: readWriteRead<CPDILiveRelayParam>(text); break;
    case 3: readWriteRead<CPDIChannelStatusParam>(text); break;
    case 4: readWriteRead<CPDISetupConnParam>(text); break;
    case 5: readWriteRead<CPDISearchConnParam>(text); break;
    case 6: readWriteRead<CPDISearchStreamParam>(text); break;
    case 7: readWriteRead<CPDIExportInfoParam>(text); break;
    case 8: readWriteRead<CPDIExportCalcSizeParam>(text); break;
    case 9: readWriteRead<CPDISearchPlaybackParam>(text); break;
    case 10: readWriteRead<CPDISearchRecStatusParam>(text); break;
    case 11: readWriteRead<CPDISearchOverlappedInfoParam>(text); break;
    case 12: readWriteRead<CPDISearchEventParam>(text); break;
    default: readWriteRead<CPDIDecoderFilterParam>(text, false); break;
    }
    return 0;
}
