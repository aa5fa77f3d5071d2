// Devport4's search object: ONVIF cameras are watched live only, so every
// operation answers at once with its refusal and sends nothing.
#pragma once

#include <pdiplugin/camerahandlermanager.h>
#include <pdiplugin/pdiobjects.h>

#include <QDateTime>
#include <QString>

#include <memory>

namespace devport4 {

class CPDISearch : public CPDIRefusingSession<CPDISearchCamera>, public CCameraHandlerManager {
public:
    bool GetRecordStatus(const QString &, QString *) override { return false; }
    void DoPlayback(const QString &) override {}
    long long CalcExportDataSize(const QString &) override { return 0; }
    // Nothing to find is a refusal here, not an empty answer.
    bool GetPosEventCount(const QString &, int *) override { return false; }
    bool GetPosEvents(const QString &, QString *) override { return false; }
    bool GetThumbnail(int, const QDateTime &, int, int, int) override { return false; }
};

} // namespace devport4
