// Coded messages (a code and two pointer-sized parameters) from an object to
// the handler functions its clients register, delivered at once on the
// caller's thread or in posting order on the sender's own delivery thread.
#pragma once

#include <QString>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class CCommonThreadPool;

class CMessageSender
{
public:
    using MessageHandler = void (*)(int code, intptr_t param1, intptr_t param2, void *user);
    // The short shape, which is not given the first parameter.
    using MessageHandler3 = void (*)(int code, intptr_t param2, void *user);

    CMessageSender();
    // Discards queued messages and ends the delivery thread.
    virtual ~CMessageSender();
    CMessageSender(const CMessageSender &) = delete;
    CMessageSender &operator=(const CMessageSender &) = delete;

    // Adds (handler, user); false when exactly that pair is registered already.
    // Clients sharing one function keep separate entries.
    virtual bool RegisterHandler(MessageHandler handler, void *user);
    virtual bool RegisterHandler(MessageHandler3 handler, void *user);
    // Removes the (handler, user) entry; other clients of the function keep theirs.
    // On return no call of that entry runs or can begin, except the caller's
    // own (a handler removing itself from inside its call).
    virtual void UnregisterHandler(MessageHandler handler, void *user);
    virtual void UnregisterHandler(MessageHandler3 handler, void *user);
    // Drops a blocked code; otherwise sends at once or, when async, queues it
    // for the delivery thread.
    virtual void Post(int code, intptr_t param1, intptr_t param2, bool async);
    // Calls every handler now, on this thread; not subject to blocking.
    virtual void Send(int code, intptr_t param1, intptr_t param2);

    // Blocks count: a code stays blocked until unblocked as often as blocked.
    void BlockMessage(int code);
    void UnblockMessage(int code);
    bool IsBlocked(int code);

    int GetSenderId() const { return m_senderId; }
    // The delivery task: delivers the oldest queued message of sender when id is its id.
    static bool DeliverNext(void *sender, int id);

protected:
    // Names the delivery thread; takes effect when that thread is first made.
    void SetSenderName(const QString &name);

private:
    struct Entry {
        MessageHandler handler4 = nullptr;
        MessageHandler3 handler3 = nullptr;
        void *user = nullptr;
        bool operator==(const Entry &o) const
        {
            return handler4 == o.handler4 && handler3 == o.handler3 && user == o.user;
        }
    };
    struct ActiveCall {
        Entry entry;
        std::thread::id thread;
        bool leaving = false;  // its handler is unregistering its own entry
    };
    struct Message {
        int code;
        intptr_t param1;
        intptr_t param2;
    };

    bool AddEntry(const Entry &entry);
    void RemoveEntry(const Entry &entry);
    bool IsRegistered(const Entry &entry) const;  // m_mutex held
    void Invoke(const Entry &entry, int code, intptr_t param1, intptr_t param2);
    void Dispatch(int code, intptr_t param1, intptr_t param2);

    std::recursive_mutex m_mutex;
    std::vector<Entry> m_handlers;  // in registration order
    std::vector<ActiveCall> m_calls; // one per handler call under way
    std::condition_variable_any m_callEnded;
    std::map<int, int> m_blocked;
    std::unique_ptr<CCommonThreadPool> m_pool;
    std::atomic<bool> m_destroying{false};
    const int m_senderId;
    std::deque<Message> m_queue;
    QString m_name;
};
