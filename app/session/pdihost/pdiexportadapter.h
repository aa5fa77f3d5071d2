// The host's handle on a plug-in's export family (PDICreate type 3): a
// device-side export of recordings into a file.
#pragma once

#include "pdiadapterbase.h"

#include <pdi/pdiparams.h>

#include <QList>
#include <list>

// The template arguments fix which export registers the handler and which type describes a stream;
// the rest of the family is added here.
class CPDIExportAdapter : public CPDIStreamAdapter<PDIX_PDIEXPORT_RegisterHandler, CPDIExportStreamParam>
{
public:
    unsigned int GetType() const override { return PDI_TYPE_EXPORT; }

    // Set by the session; sent as "OverlapID" and "Stream1".
    int GetOverlapID() const { return m_overlapId; }
    // Start and both size calculations read the id when they build their request, so a change
    // affects later calls and not an export already under way.
    void SetOverlapID(int id) { m_overlapId = id; }
    bool IsStream1() const { return m_stream1; }
    // Read by Connect and Start, so set it before connecting. The size calculations ignore it.
    void SetStream1(bool on) { m_stream1 = on; }

    bool Connect(const QString &address, int port, int streamPort, const QString &user,
                 const QString &password, const QString &modelParam, int oemCode, bool isAsync,
                 int asyncWaitTime);
    bool OpenStream(int streamDataType, int channel, const QDateTime &startTime);
    // The list is taken by value because the plug-in receives a pointer to it.
    bool OpenStreamEx(int streamDataType, std::list<int> channels, const QDateTime &startTime);
    // An empty filePath is accepted and selects another export method. An empty channels list is
    // passed on as it is.
    bool Start(const QString &filePath, const QDateTime &start, const QDateTime &end, bool useStartDst,
               bool useEndDst, int overlappedId, const QString &password, bool includeViewer,
               const QList<int> &channels = QList<int>());
    void Stop();
    bool IsStarted();
    qint64 CalcDataSize(const QList<int> &channels, const QDateTime &start, const QDateTime &end,
                        bool useStartDst, bool useEndDst, int overlappedId, bool includeViewer);
    qint64 CalcExportDataSize(const QList<int> &channels, const QDateTime &start, const QDateTime &end,
                              bool useStartDst, bool useEndDst, int overlappedId, bool includeViewer,
                              bool stream1);


protected:
    const char *GetLogName() const override { return "CPDIExportAdapter"; }

private:
    QString StreamText(int streamDataType, int channel, const QDateTime &startTime) const;
    void FillRange(CPDIExportInfoParam &param, const QList<int> &channels, const QDateTime &start,
                   const QDateTime &end, bool useStartDst, bool useEndDst, int overlappedId,
                   bool includeViewer) const;

    // Sent as -1 until the session sets an id.
    int m_overlapId = -1;
    bool m_stream1 = false;
};
