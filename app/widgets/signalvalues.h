// A table of signals that one handler answers, each with the value the
// handler is to take for it: handler(value, the signal's arguments).
#pragma once

#include <QObject>

#include <cstddef>

namespace UI {

template <class Sender, class... Args>
struct SignalValue
{
    void (Sender::*signal)(Args...);
    int value;
};

template <class Sender, class... Args, std::size_t N, class Handler>
void connectSignalValues(Sender *sender, const SignalValue<Sender, Args...> (&table)[N], QObject *context,
                         Handler handler)
{
    for (const SignalValue<Sender, Args...> &entry : table) {
        const int value = entry.value;
        QObject::connect(sender, entry.signal, context, [handler, value](Args... args) { handler(value, args...); });
    }
}

} // namespace UI
