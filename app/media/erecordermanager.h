// The running emergency recordings: each recording's stream key with the
// recording session that writes it (the channels of one device share one
// session), and the worker pool the record streams write on.
#pragma once

#include "recordsession.h"

#include <common/threadpool.h>

#include <QMap>
#include <QString>

#include <mutex>

class ERecorderManager
{
public:
    static constexpr int kWorkers = 4;

    static ERecorderManager *Instance();

    ERecorderManager();
    ERecorderManager(const ERecorderManager &) = delete;
    ERecorderManager &operator=(const ERecorderManager &) = delete;
    ~ERecorderManager();

    // The number of entries afterwards; an entry already under the key stays.
    int Add(const QString &streamKey, const TySpRecordSession &session);
    TySpRecordSession Find(const QString &streamKey);
    // The recording session of a device, to record another of its channels.
    TySpRecordSession FindBySession(const QString &deviceKey);
    bool Contains(const QString &streamKey);
    int Count();
    // The first key, in key order, whose recording is writing.
    bool FindActiveKey(QString &streamKey);
    // The first key, in key order, whose record stream has received nothing
    // for longer than the idle limit; false when none has stalled.
    bool FindStalled(QString &streamKey);
    QString GetRecordFolder(const QString &streamKey);
    QString GetRecordFile(const QString &streamKey);
    // Finishes the key's recording and closes its stream; the session is
    // disconnected once it has no stream left.
    void Remove(const QString &streamKey);
    // Disconnects every session, forgets them and stops the pool.
    void ReleaseAll();

    CThreadPool *GetThreadPool() { return &m_pool; }

private:
    std::mutex m_mutex;
    QMap<QString, TySpRecordSession> m_entries;
    CThreadPool m_pool;
};
