// The quick views a map part opens from its rows and menus and holds until
// each one closes.
#pragma once

#include <widgets/iquickview.h>

#include <QList>
#include <QSharedPointer>

// Holds view in held until it signals that it closed, then lets it go once
// the signal has returned; the owner's going ends the watch.
inline void holdUntilClosed(QObject *owner, QList<QSharedPointer<IQuickView>> &held,
                            const QSharedPointer<IQuickView> &view)
{
    held << view;
    QObject::connect(
        view.data(), &IQuickView::signalClosed, owner,
        [&held, raw = view.data()] {
            for (int i = 0; i < held.size(); ++i)
                if (held.at(i).data() == raw) {
                    held.removeAt(i);
                    return;
                }
        },
        Qt::QueuedConnection);
}
