// The map tab's build as the first login makes it: the tab is made in one
// turn of the GUI thread, then shown once. Reports the longest single block
// of the event loop (the largest gap between two ticks of a zero-interval
// timer) while the tab is built and while it is first shown, and the time
// until every map view of the grid exists. Run under Xvfb:
//   xvfb-run -a env QT_QPA_PLATFORM=xcb build/bin/bench_map_tab [rounds]
#include <config/globalconfig.h>
#include <dialogs/layoutwidget.h>
#include <maps/mapwidget.h>
#include <panels/mainframecallback.h>
#include <panels/mappanel.h>
#include <skin/skinentry.h>
#include <widgets/skinholder.h>
#include <widgets/skinloader.h>
#include <widgets/skinlook.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

class NoFrame : public MainFrame_callback
{
public:
    void requestFullScreen(bool) override {}
    UI::QVkSidePanel *getSidePanel() override { return nullptr; }
};

// The longest gap between two ticks of a zero-interval timer while the
// event loop runs for turns turns after start() ran in its own turn.
struct Stall
{
    qint64 longestMs = 0;
    qint64 totalMs = 0;
};

template <class Start, class Done>
Stall measure(Start start, Done done, int maxMs)
{
    Stall s;
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    QTimer tick;
    tick.setInterval(0);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        s.longestMs = std::max(s.longestMs, now - last);
        last = now;
    });
    tick.start();
    QTimer::singleShot(0, [&] { start(); });
    // A few turns first, so the tick runs before the work's turn.
    while (clock.elapsed() < maxMs && !done())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // Let the last posted work run and be measured.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    const qint64 now = clock.elapsed();
    s.longestMs = std::max(s.longestMs, now - last);
    s.totalMs = now;
    return s;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    GUI_SKIN::CSkinEntry *skin = loadSkin(0, 0);
    if (!skin || !skin->isLoad()) {
        std::fprintf(stderr, "no OrvaliteV2.so beside the program\n");
        return 1;
    }
    UI::CSkinHolder holder;
    holder.setSkin(skin);
    QGlobalConfig::instance()->setSkin(skin);
    UI::setCurrentSkin(skin);
    NoFrame frame;

    std::vector<qint64> builds, shows, alls;
    for (int r = 0; r < rounds; ++r) {
        QWidget window;
        auto *column = new QVBoxLayout(&window);
        window.resize(1280, 900);
        window.show();
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        ORVALITEV2::MapPanel *panel = nullptr;
        const auto allViews = [&] {
            if (!panel)
                return false;
            for (int cell = 0; cell < ORVALITEV2::MapPanel::kMapViews; ++cell)
                if (!qobject_cast<MapWidget *>(panel->grid()->getViewWidget(cell)))
                    return false;
            return true;
        };
        const Stall build = measure(
            [&] {
                panel = new ORVALITEV2::MapPanel(QGlobalConfig::instance(), &window, &holder, &frame, 3);
                panel->hide();
                column->addWidget(panel);
            },
            allViews, 30000);
        const Stall show = measure([&] { panel->show(); }, [] { return false; }, 1500);
        builds.push_back(build.longestMs);
        shows.push_back(show.longestMs);
        alls.push_back(build.totalMs);
        std::printf("round %d: longest block while building %lld ms, while first shown %lld ms, "
                    "all 64 views after %lld ms\n",
                    r + 1, static_cast<long long>(build.longestMs), static_cast<long long>(show.longestMs),
                    static_cast<long long>(build.totalMs));
        std::fflush(stdout);
        delete panel;
    }
    const auto median = [](std::vector<qint64> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    std::printf("median: longest block building %lld ms, first shown %lld ms\n",
                static_cast<long long>(median(builds)), static_cast<long long>(median(shows)));
    QGlobalConfig::instance()->setSkin(nullptr);
    UI::setCurrentSkin(nullptr);
    return 0;
}
