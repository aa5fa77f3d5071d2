// Devport3's search object: recorded video of one PWT DVR. It refuses its
// operations until its session is built.
#pragma once

#include <pdiplugin/camerahandlermanager.h>
#include <pdiplugin/pdiobjects.h>

#include <QString>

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
};
