// The list of device sessions to be connected again at a given time. A
// session leaves it before it is destroyed.
#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>

#include <mutex>

class CPDIManage;

class QReconnectManager : public QObject
{
    Q_OBJECT

public:
    struct Entry
    {
        CPDIManage *session = nullptr;  // not owned
        QDateTime due;
    };

    static QReconnectManager *Instance();

    // Lists the session unless its index is listed already or the manager is disabled.
    void Add(const Entry &entry);
    // Drops the first entry of that session index.
    void RemoveIndex(int index);
    bool FindEntry(int index);

private:
    QReconnectManager() = default;

    std::recursive_mutex m_mutex;
    QList<Entry> m_entries;
    bool m_enabled = true;
};
