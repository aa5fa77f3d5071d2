// The control manager over the recording test plug-in with a timeline view
// of 1000 scene pixels, the pointer scripts that drive it, and per-minute
// record information to script.
#pragma once

#include "managerfixture.h"

#include <playback/timelinegraphicsview.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>

namespace timelinetest {

// Per-minute record information from 00:00 of the test day over hours,
// all cells empty.
inline std::unique_ptr<MinuteRecordMap> Minutes(const QDateTime &start, int hours, int channels)
{
    auto map = std::make_unique<MinuteRecordMap>();
    map->start = start.toSecsSinceEpoch();
    map->hours = hours;
    map->entries.resize(size_t(channels));
    for (MinuteRecordEntry &e : map->entries) {
        e.minutes.assign(MinuteRecordMap::kCells, 0);
        e.second.assign(MinuteRecordMap::kCells, 0);
    }
    return map;
}

inline void Press(QWidget *w, const QPointF &p, Qt::MouseButton button = Qt::LeftButton)
{
    QTest::mousePress(w, button, Qt::NoModifier, p.toPoint());
}
inline void Release(QWidget *w, const QPointF &p, Qt::MouseButton button = Qt::LeftButton)
{
    QTest::mouseRelease(w, button, Qt::NoModifier, p.toPoint());
}
// A move with the buttons held, which QTest's own move does not carry.
inline void Move(QWidget *w, const QPointF &p, Qt::MouseButtons buttons = Qt::LeftButton)
{
    QMouseEvent e(QEvent::MouseMove, p, w->mapToGlobal(p.toPoint()), Qt::NoButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}
inline void Wheel(QWidget *w, const QPointF &p, int delta)
{
    QWheelEvent e(p, w->mapToGlobal(p.toPoint()), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
}

} // namespace timelinetest

class TimelineTest : public ManagerTest
{
protected:
    static constexpr int kWidth = 1000;

    void TearDown() override
    {
        view.reset();
        ManagerTest::TearDown();
    }

    // A shown view whose scene is kWidth wide; height 83, or 164 while
    // thumbnails are shown.
    void ShowView(bool thumbnails = false)
    {
        manager->setShowThumbnail(thumbnails);
        view = std::make_unique<TimeLineGraphicsView>(manager.get(), nullptr);
        view->setFixedSize(kWidth + 1, thumbnails ? 164 : 83);
        view->show();
        ASSERT_EQ(scene()->currentRect(), QRectF(0, 0, kWidth, thumbnails ? 164 : 83));
    }
    TimeLineGraphicsScene *scene() const { return view->timelineScene(); }
    QWidget *port() const { return view->viewport(); }
    void ShowHour(const QDateTime &start)
    {
        manager->setViewTime(Secs(start), Secs(start) + 3600, false);
    }
    // The x of a time in the 1000-pixel scene.
    double X(const QDateTime &t) const
    {
        return double(Secs(t) - manager->viewStart()) * kWidth / double(manager->viewEnd() - manager->viewStart());
    }

    std::unique_ptr<TimeLineGraphicsView> view;
};
