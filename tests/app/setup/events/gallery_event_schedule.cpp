// The weekly schedule grid with Monday 08 to Friday 17 off, drawn with the
// real skin to a PNG for people; beside it the grid detached (all off).
#include "gallery.h"

#include <config/globalconfig.h>
#include <setup/events/qeventscheduletableview.h>
#include <setup/framework/setupcontext.h>
#include <widgets/ovcontainer.h>

namespace {

// Returns 0 for any callback; it is here to carry the skin and to be the context's owner.
class GalleryContainer : public OvContainer
{
public:
    quint16 containerCallback(int, int, void *, qintptr) override { return 0; }
};

} // namespace

int main(int argc, char **argv)
{
    return gallery::run(argc, argv, "gallery_event_schedule", [](GUI_SKIN::CSkinEntry *skin) {
        QGlobalConfig::instance()->setSkin(skin);
        UI::setCurrentSkin(skin);
        static GalleryContainer container;
        container.setSkin(skin);
        SetupContext *context = SetupContext::instance();
        context->owner = &container;
        context->skin = skin;
        context->config = QGlobalConfig::instance();

        auto w = std::make_unique<QWidget>();
        QGridLayout *layout = gallery::grid(w.get(), QColor(8, 23, 35));
        // The grid is handed the address of this map, so the map has to outlive it.
        static EventSchedule schedule = Database::defaultSchedule();
        // The keys count days from 1 for Monday, and 17 is included: 5 * 10 = 50 of the 168 hours
        // go off.
        for (int day = 1; day <= 5; ++day)
            for (int hour = 8; hour <= 17; ++hour)
                schedule[day][hour] = 0;
        {
            // The grid lives just for this block; what goes into the layout is its picture.
            UI::QEventScheduleTableView grid;
            grid.resize(1220, 290);
            grid.setSchedule(&schedule);
            gallery::add(layout, 0, 0, QStringLiteral("Schedule: Monday 08 to Friday 17 off"), gallery::shot(&grid));
        }
        {
            // Without a call to setSchedule the grid has no map to read, so all its cells show
            // off.
            UI::QEventScheduleTableView grid;
            grid.resize(1220, 290);
            gallery::add(layout, 1, 0, QStringLiteral("Schedule detached (no policy)"), gallery::shot(&grid));
        }
        return w;
    });
}
