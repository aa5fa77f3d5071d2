#include "messagesender.h"

#include "threadpool.h"

#include <chrono>
#include <iterator>

namespace {
std::atomic<int> g_senderCounter{0};
constexpr int kEmptyQueueCode = -1;
} // namespace

CMessageSender::CMessageSender() : m_senderId(++g_senderCounter) {}

CMessageSender::~CMessageSender()
{
    m_destroying = true;
    std::unique_ptr<CCommonThreadPool> pool;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        m_queue.clear();
        pool = std::move(m_pool);
    }
    // Stopped outside the lock, so a delivery waiting for it ends normally
    // instead of being terminated.
    pool.reset();
}

bool CMessageSender::AddEntry(const Entry &entry)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (IsRegistered(entry))
        return false;
    m_handlers.push_back(entry);
    return true;
}

bool CMessageSender::IsRegistered(const Entry &entry) const
{
    for (const Entry &e : m_handlers)
        if (e == entry)
            return true;
    return false;
}

void CMessageSender::RemoveEntry(const Entry &entry)
{
    std::unique_lock<std::recursive_mutex> lock(m_mutex);
    for (auto it = m_handlers.begin(); it != m_handlers.end(); ++it) {
        if (*it == entry) {
            m_handlers.erase(it);
            break;
        }
    }
    // A delivery calls from a copy of the list, so the entry may be running
    // on another thread still, and its client may free its user data once
    // this returns. A call on this thread is the caller's own and is not
    // waited for; nor, from inside such a call, is another call of the entry
    // that is unregistering it too (each would wait for the other).
    const std::thread::id self = std::this_thread::get_id();
    bool insideCall = false;
    for (ActiveCall &c : m_calls)
        if (c.thread == self && c.entry == entry)
            c.leaving = insideCall = true;
    if (insideCall)
        m_callEnded.notify_all();
    const auto othersRunning = [&] {
        for (const ActiveCall &c : m_calls)
            if (c.thread != self && c.entry == entry && !(insideCall && c.leaving))
                return true;
        return false;
    };
    while (othersRunning())
        m_callEnded.wait_for(lock, std::chrono::seconds(1));
}

bool CMessageSender::RegisterHandler(MessageHandler handler, void *user)
{
    return handler && AddEntry(Entry{handler, nullptr, user});
}

bool CMessageSender::RegisterHandler(MessageHandler3 handler, void *user)
{
    return handler && AddEntry(Entry{nullptr, handler, user});
}

void CMessageSender::UnregisterHandler(MessageHandler handler, void *user)
{
    RemoveEntry(Entry{handler, nullptr, user});
}

void CMessageSender::UnregisterHandler(MessageHandler3 handler, void *user)
{
    RemoveEntry(Entry{nullptr, handler, user});
}

void CMessageSender::Post(int code, intptr_t param1, intptr_t param2, bool async)
{
    if (IsBlocked(code))
        return;
    if (!async) {
        Send(code, param1, param2);
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_destroying)
        return;
    if (!m_pool) {
        m_pool.reset(new CCommonThreadPool);
        m_pool->Start(1, 0, m_name);
    }
    m_queue.push_back(Message{code, param1, param2});
    m_pool->AddTask(0, m_senderId, &CMessageSender::DeliverNext, this);
}

void CMessageSender::Send(int code, intptr_t param1, intptr_t param2)
{
    Dispatch(code, param1, param2);
}

void CMessageSender::Invoke(const Entry &entry, int code, intptr_t param1, intptr_t param2)
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        // Unregistered since the copy was taken: its client may be gone.
        if (!IsRegistered(entry))
            return;
        m_calls.push_back(ActiveCall{entry, std::this_thread::get_id(), false});
    }
    try {
        if (entry.handler4)
            entry.handler4(code, param1, param2, entry.user);
        else
            entry.handler3(code, param2, entry.user);
    } catch (...) {
        // One failing client must not cost the others their messages.
    }
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const std::thread::id self = std::this_thread::get_id();
    // The innermost call of this entry on this thread is the one ending.
    for (auto it = m_calls.rbegin(); it != m_calls.rend(); ++it) {
        if (it->thread == self && it->entry == entry) {
            m_calls.erase(std::next(it).base());
            break;
        }
    }
    m_callEnded.notify_all();
}

void CMessageSender::Dispatch(int code, intptr_t param1, intptr_t param2)
{
    std::vector<Entry> handlers;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        handlers = m_handlers;
    }
    // Called from the copy without the lock, so a handler may register,
    // unregister or post on this sender.
    for (const Entry &e : handlers) {
        if (m_destroying)
            break;
        Invoke(e, code, param1, param2);
    }
}

bool CMessageSender::DeliverNext(void *sender, int id)
{
    auto *self = static_cast<CMessageSender *>(sender);
    if (!self || id != self->m_senderId)
        return false;
    Message message{kEmptyQueueCode, 0, 0};
    {
        std::lock_guard<std::recursive_mutex> lock(self->m_mutex);
        if (!self->m_queue.empty()) {
            message = self->m_queue.front();
            self->m_queue.pop_front();
        }
    }
    // Not the virtual Send: the delivery thread may run while a derived
    // object is being destroyed.
    if (message.code != kEmptyQueueCode)
        self->Dispatch(message.code, message.param1, message.param2);
    return true;
}

void CMessageSender::BlockMessage(int code)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    ++m_blocked[code];
}

void CMessageSender::UnblockMessage(int code)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    auto it = m_blocked.find(code);
    if (it != m_blocked.end() && --it->second <= 0)
        m_blocked.erase(it);
}

bool CMessageSender::IsBlocked(int code)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_blocked.count(code) != 0;
}

void CMessageSender::SetSenderName(const QString &name)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_name = name;
}
