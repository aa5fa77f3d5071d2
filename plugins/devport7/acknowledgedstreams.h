// The recorded-stream requests of an object that opens no stream itself:
// the search and the export object acknowledge each open and close with
// the host's stream notification (3 or 4), and no stream is ever open.
#pragma once

#include "qelcontext.h"

#include <pdi/pdiparams.h>
#include <pdiplugin/camerahandlermanager.h>

#include <QString>

#include <list>

namespace devport7 {

template <class Family>
class CAcknowledgedStreams : public Family, public CCameraHandlerManager {
public:
    bool OpenStream(const QString &xml) override
    {
        CPDISearchStreamParam param;
        if (!Parse(xml, param))
            return false;
        NotifyStreamParam(this->GetHandle(), 3, param.GetChannel(), param.GetStreamDataType());
        return true;
    }

    // The list is the host's and is not read.
    bool OpenStreamEx(const QString &xml, std::list<int> *) override { return OpenStream(xml); }

    void CloseStream(const QString &xml) override
    {
        CPDISearchStreamParam param;
        if (Parse(xml, param))
            NotifyStreamParam(this->GetHandle(), 4, param.GetChannel(), param.GetStreamDataType());
    }

    void CloseStreamAll(const QString &xml) override
    {
        CPDISearchStreamParam param;
        Parse(xml, param);
    }

    bool IsStreamOpened(const QString &xml) override
    {
        CPDISearchStreamParam param;
        Parse(xml, param);
        return false;
    }
};

} // namespace devport7
