// The flat tables drawn with the real skin, to one PNG: an event search
// result with three rows, the event-type list half checked, and the export
// task list with rows at 0, 50 and 100 % in the states 0 to 3.
#include "../widgets/gallery.h"

#include <config/globalconfig.h>
#include <trees/eventtypetblview.h>
#include <trees/exporttblview.h>
#include <trees/searchtblview.h>
#include <widgets/skinlook.h>

namespace {

using gallery::add;
using gallery::shot;

// Fills four flat tables with fixed rows and puts a shot of each on one grid. The tables are
// locals of the callback and end with it, while the returned gallery lives on, so the grid gets
// what shot() makes from a table and not the table itself. Each table must therefore have its
// rows, checks and selection set before its shot is taken.
COMMON_INDEX_DATA typeRow(const QString &name, qint64 key)
{
    COMMON_INDEX_DATA r;
    r.kind = 5;
    r.texts = QStringList{name};
    r.key = key;
    r.alignments = {int(Qt::AlignLeft | Qt::AlignVCenter)};
    return r;
}

} // namespace

int main(int argc, char **argv)
{
    return gallery::run(argc, argv, "gallery_tables", [](GUI_SKIN::CSkinEntry *skin) {
        QGlobalConfig::instance()->setSkin(skin);
        UI::setCurrentSkin(skin);
        auto gallery = std::make_unique<QWidget>();
        QGridLayout *layout = gallery::grid(gallery.get(), QColor(40, 40, 40));

        // Declared before the view that uses it, so it is destroyed after that view.
        QCommonTblListModel events(nullptr, 3, 3, skin);
        QSearchTblView search(nullptr, skin, false, 3);
        search.setSearchType(3, &events);
        search.setDateTimeFormat(0, 1);
        const QDateTime start(QDate(2024, 1, 5), QTime(15, 4, 5), Qt::UTC);
        const char *const names[] = {"Motion", "Sensor", "Video Loss"};
        for (int n = 0; n < 3; ++n) {
            ST_EVENT_SEARCH_DATA e;
            e.ordinal = n;
            e.channelIndex = n;
            e.deviceText = QStringLiteral("Lobby NVR / Cam %1").arg(n + 1);
            e.eventText = QString::fromLatin1(names[n]);
            // The rows lie 97 seconds apart: 15:04:05, 15:05:42 and 15:07:19.
            e.time = start.addSecs(n * 97);
            search.addResultRow(-1, e);
        }
        // Rows count from 0 here and from 1 in the caption, so index 1 is its row 2 and
        // selectRow(2) its row 3.
        events.setData(events.index(1, 0), 1, QCommonTblListModel::kPressedRole);
        search.resize(600, 200);
        search.selectRow(2);
        add(layout, 0, 0, QStringLiteral("Event search, 3 rows (row 2 pressed icon, row 3 selected)"),
            shot(&search), 2);

        QEventTypeTblView types(nullptr, skin, true, 5);
        types.setFixedSize(203, 165);
        types.addRow(-1, typeRow(QStringLiteral("All Event"), -1));
        const char *const kinds[] = {"Motion", "Sensor", "Video Loss", "Audio"};
        for (int n = 0; n < 4; ++n)
            types.addRow(-1, typeRow(QString::fromLatin1(kinds[n]), n + 1));
        types.slotCheckClicked(0, false);
        // Row 0 holds All Event, so rows 1 and 3 are Motion and Video Loss, two of the four kinds.
        types.tableModel()->setRowChecked(types.tableModel()->index(1, 0), true);
        types.tableModel()->setRowChecked(types.tableModel()->index(3, 0), true);
        add(layout, 1, 0, QStringLiteral("Event types, half checked"), shot(&types));

        // The export view receives the address of this pointer. Whatever model it stores there is
        // deleted by the unique_ptr below when the callback ends; a pointer left null deletes
        // nothing.
        QAbstractItemModel *holder = nullptr;
        QExportTblView tasks(&holder, nullptr, skin, true, 1);
        std::unique_ptr<QAbstractItemModel> owned(holder);
        tasks.setFixedSize(993, 351);
        const struct {
            int state;
            int progress;
            // The shifts give byte counts: 5 MiB, 700 MiB, 1.5 GiB (3 times 512 MiB) and 1 GiB.
            quint64 size;
        } rows[] = {{0, 0, 5ull << 20}, {1, 50, 700ull << 20}, {2, 100, 3ull << 29}, {3, 100, 1ull << 30}};
        quint64 id = 1;
        for (const auto &r : rows) {
            EXPORT_TASK_INFO t;
            // The id is raised after use, so the tasks and their names run from 1 to 4.
            t.taskId = id++;
            t.name = QStringLiteral("[Lobby NVR_Cam %1].mp4").arg(t.taskId);
            t.size = r.size;
            t.state = r.state;
            t.progress = r.progress;
            tasks.addTask(-1, t);
        }
        add(layout, 2, 0, QStringLiteral("Export tasks, 0/50/100/100 %, states 0 to 3"), shot(&tasks), 2);

        auto nvr = TySpDeviceInfo(new DEVICE_INFO);
        nvr->SetUuid(QStringLiteral("{nvr}"));
        nvr->SetDeviceName(QStringLiteral("Lobby NVR"));
        QExportTblView channels(nullptr, skin, true, 0);
        channels.setFixedSize(347, 195);
        QList<TySpDeviceInfo> cams;
        for (int ch = 0; ch < 3; ++ch) {
            auto cam = TySpDeviceInfo(new DEVICE_INFO);
            cam->SetUuid(QStringLiteral("{cam%1}").arg(ch));
            cam->SetDeviceName(QStringLiteral("Cam %1").arg(ch + 1));
            cam->SetDeviceChannel(ch);
            nvr->AddChild(cam);
            cams << cam;
        }
        channels.addDevice(-1, nvr, false);
        // The recorder's row goes in first, then its channels; Cam 1 and Cam 3 get true as the
        // last argument and Cam 2 gets false.
        for (int ch = 0; ch < 3; ++ch)
            channels.addDevice(-1, cams[ch], ch != 1);
        add(layout, 1, 1, QStringLiteral("Clip export channels"), shot(&channels));
        return gallery;
    });
}
