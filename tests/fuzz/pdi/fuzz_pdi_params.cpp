// Reads arbitrary text as every parameter document of the plug-in
// interface (replies from a plug-in and requests from the host alike), then
// writes the object and reads its own text back.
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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    readWriteRead<CPDILiveConnParam>(text);
    readWriteRead<CPDILiveStreamParam>(text);
    readWriteRead<CPDILiveRelayParam>(text);
    readWriteRead<CPDIChannelStatusParam>(text);
    readWriteRead<CPDISetupConnParam>(text);
    readWriteRead<CPDISearchConnParam>(text);
    readWriteRead<CPDISearchStreamParam>(text);
    readWriteRead<CPDIExportInfoParam>(text);
    readWriteRead<CPDIExportCalcSizeParam>(text);
    readWriteRead<CPDISearchPlaybackParam>(text);
    readWriteRead<CPDISearchRecStatusParam>(text);
    readWriteRead<CPDISearchOverlappedInfoParam>(text);
    readWriteRead<CPDISearchEventParam>(text);
    readWriteRead<CPDIDecoderFilterParam>(text, false);
    return 0;
}
