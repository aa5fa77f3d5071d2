// Devport4's search object: ONVIF cameras are watched live only, so every
// operation answers at once with its refusal and sends nothing.
#pragma once

#include <pdiplugin/camerahandlermanager.h>
#include <pdiplugin/pdiobjects.h>

#include <QDateTime>
#include <QString>

#include <memory>

namespace devport4 {

class CPDISearch : public CPDISearchCamera, public CCameraHandlerManager {
public:
    bool Connect(const QString &) override { return false; }
    void Disconnect() override {}
    bool IsConnected() override { return false; }
    bool OpenStream(const QString &) override { return false; }
    void CloseStream(const QString &) override {}
    void CloseStreamAll(const QString &) override {}
    bool IsStreamOpened(const QString &) override { return false; }
    bool GetRecordStatus(const QString &, QString *) override { return false; }
    void DoPlayback(const QString &) override {}
    int GetOverlappedInfo(const QString &, QString *) override { return 0; }
    bool SelectOverlappedSection(const QString &) override { return false; }
    int QueryEventCount(const QString &) override { return 0; }
    bool QueryEvents(const QString &, QString *) override { return false; }
    long long CalcExportDataSize(const QString &) override { return 0; }
    bool GetEventCount(const QString &, int *) override { return false; }
    bool GetEvents(const QString &, QString *) override { return false; }
    // Nothing to find is a refusal here, not an empty answer.
    bool GetPosEventCount(const QString &, int *) override { return false; }
    bool GetPosEvents(const QString &, QString *) override { return false; }
    bool GetThumbnail(int, const QDateTime &, int, int, int) override { return false; }
};

} // namespace devport4
