/*
 * Keeps a map from stream key to recording session and answers every lookup from it under one
 * mutex. A session may stand under several keys, so Remove takes away one stream at a time, while
 * ReleaseAll ends them all. Session methods run with the mutex held, and it is not recursive: a
 * session must not call back into the lookups from them on the same thread.
 */
#include "erecordermanager.h"

ERecorderManager *ERecorderManager::Instance()
{
    static ERecorderManager registry;
    return &registry;
}

ERecorderManager::ERecorderManager()
{
    m_pool.Start(kWorkers, 3, nullptr, QString());
}

ERecorderManager::~ERecorderManager()
{
    ReleaseAll();
}

int ERecorderManager::Add(const QString &streamKey, const TySpRecordSession &session)
{
    std::lock_guard<std::mutex> locker(m_mutex);
    // QMap::insert would replace the value, and the session already recording under this key would
    // drop out of the map.
    if (!m_entries.contains(streamKey))
        m_entries.insert(streamKey, session);
    return m_entries.size();
}

TySpRecordSession ERecorderManager::Find(const QString &streamKey)
{
    std::lock_guard<std::mutex> locker(m_mutex);
    return m_entries.value(streamKey);
}

TySpRecordSession ERecorderManager::FindBySession(const QString &deviceKey)
{
    // By device key: session indexes are renumbered and could hand one
    // device's recording session to another.
    std::lock_guard<std::mutex> locker(m_mutex);
    for (const TySpRecordSession &session : qAsConst(m_entries))
        if (session && session->GetDeviceKey() == deviceKey)
            return session;
    return {};
}

bool ERecorderManager::Contains(const QString &streamKey)
{
    std::lock_guard<std::mutex> locker(m_mutex);
    return m_entries.contains(streamKey);
}

int ERecorderManager::Count()
{
    std::lock_guard<std::mutex> locker(m_mutex);
    return m_entries.size();
}

bool ERecorderManager::FindActiveKey(QString &streamKey)
{
    std::lock_guard<std::mutex> locker(m_mutex);
    // An entry with a null session counts as neither active nor stalled. When nothing matches,
    // streamKey keeps what the caller had in it.
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        if (it.value() && !it.value()->IsRecordIdle(it.key())) {
            streamKey = it.key();
            return true;
        }
    }
    return false;
}

bool ERecorderManager::FindStalled(QString &streamKey)
{
    std::lock_guard<std::mutex> locker(m_mutex);
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        if (it.value() && it.value()->IsRecordIdle(it.key())) {
            streamKey = it.key();
            return true;
        }
    }
    return false;
}

QString ERecorderManager::GetRecordFolder(const QString &streamKey)
{
    std::lock_guard<std::mutex> locker(m_mutex);
    const TySpRecordSession session = m_entries.value(streamKey);
    return session ? session->GetRecordFolder(streamKey) : QString();
}

QString ERecorderManager::GetRecordFile(const QString &streamKey)
{
    std::lock_guard<std::mutex> locker(m_mutex);
    const TySpRecordSession session = m_entries.value(streamKey);
    return session ? session->GetRecordFileName(streamKey) : QString();
}

void ERecorderManager::Remove(const QString &streamKey)
{
    std::lock_guard<std::mutex> locker(m_mutex);
    const auto it = m_entries.find(streamKey);
    if (it == m_entries.end())
        return;
    if (const TySpRecordSession session = it.value()) {
        // The recording is finished while its stream is still open. The count is read after the
        // close, so a session with two streams stays connected at the first Remove and disconnects
        // at the second.
        session->FinishRecording(streamKey);
        session->CloseStream(streamKey);
        if (session->GetStreamCount() == 0)
            session->Disconnect();
    }
    m_entries.erase(it);
}

void ERecorderManager::ReleaseAll()
{
    std::lock_guard<std::mutex> locker(m_mutex);
    // A session under two keys is told to disconnect twice. The pool stops last, and only the
    // constructor starts it.
    for (const TySpRecordSession &session : qAsConst(m_entries))
        if (session)
            session->Disconnect();
    m_entries.clear();
    m_pool.Stop();
}
