// The favourite, layout and decoder dialogs drawn with the real skin, to one PNG.
#include "../widgets/gallery.h"

#include <config/globalconfig.h>
#include <shell/decoderdialogs.h>
#include <shell/favoritedialogs.h>
#include <shell/layoutdialogs.h>
#include <trees/vkdecfiletreeview.h>
#include <widgets/ivoralineedit.h>
#include <widgets/skinlook.h>
#include <widgets/vktreeitemmodel.h>

#include <QLabel>
#include <QStandardItem>
#include <QThread>

namespace {

using gallery::shot;

using gallery::add;

} // namespace

// The callback builds each dialog on the stack, hands it to shot and places the result in the grid
// by row and column: favourites in row 0, layouts and channel assignment in row 1, the file loader
// in row 2. The dialogs end with the callback; only the gallery widget is handed back.
int main(int argc, char **argv)
{
    return gallery::run(argc, argv, "gallery_favdialogs", [](GUI_SKIN::CSkinEntry *skin) {
        // Both calls come before the first dialog is constructed, so that the skin is already set
        // for anything that asks for it while being built.
        QGlobalConfig::instance()->setSkin(skin);
        UI::setCurrentSkin(skin);
        auto gallery = std::make_unique<QWidget>();
        QGridLayout *layout = gallery::grid(gallery.get(), QColor(40, 40, 40));

        UI::QAddFavoriteDialog session(nullptr, nullptr);
        session.nameEdit()->setText(QStringLiteral("Morning shift"));
        add(layout, 0, 0, QStringLiteral("Add Favorite"), shot(&session));
        UI::QAddLayoutFavoriteDialog layoutFavorite(nullptr, nullptr);
        add(layout, 0, 1, QStringLiteral("Add Layout"), shot(&layoutFavorite));
        UI::QAddLayoutSequenceFavoriteDialog sequence(nullptr, nullptr);
        add(layout, 0, 2, QStringLiteral("Add Layout Sequence"), shot(&sequence));
        UI::QAddLayoutSequenceChildeFavoriteDialog step(nullptr, nullptr, nullptr);
        step.nameEdit()->setText(QStringLiteral("Gate"));
        add(layout, 0, 3, QStringLiteral("sequence step with dwell"), shot(&step));

        CCustomLayout layouts;
        layouts.InitDefaultLayouts();
        CLayoutItem mine;
        mine.Name = QStringLiteral("Lobby wall");
        mine.UniqueKey = QStringLiteral("k1");
        mine.NumberOfView = 5;
        layouts.SetLayout(1, mine);
        // The same item is reused for slot 2: name and key change, while NumberOfView stays 5 from
        // slot 1.
        mine.Name = QStringLiteral("Parking");
        mine.UniqueKey = QStringLiteral("k2");
        layouts.SetLayout(2, mine);
        UI::QSelecteLayoutDialog chooser(true);
        chooser.setCustomLayout(layouts, true);
        // By now mine holds "Parking" with key k2, so the second custom layout is the current one
        // here, not "Lobby wall". The compact chooser below gets the same layouts but no current
        // item.
        chooser.setCurrentLayoutItem(mine);
        add(layout, 1, 0, QStringLiteral("layout chooser"), shot(&chooser));
        UI::QSelecteLayoutDialog compact(false);
        compact.setCustomLayout(layouts, true);
        add(layout, 1, 1, QStringLiteral("layout chooser, compact"), shot(&compact));
        UI::QSaveLayoutDialog save(nullptr, QStringLiteral("Lobby wall"), nullptr);
        add(layout, 1, 2, QStringLiteral("Save Layout"), shot(&save));
        DecoderChannelAssignDlg assign(16);
        add(layout, 1, 3, QStringLiteral("Channel Assign"), shot(&assign));

        UI::QDECLoadFileDialog load(TySpDeviceInfo(), nullptr);
        UI::VkDECFileTreeView *tree = load.page(0)->tree();
        QStandardItem *root = tree->model()->invisibleRootItem();
        // The folder must go in first, because child(0) on an empty root is null and the next call
        // hangs gate_0800.mp4 under it.
        tree->addFileItem(root, DEC_FILE_ENTRY{QStringLiteral("2026-12-16"), true, false});
        tree->addFileItem(root->child(0), DEC_FILE_ENTRY{QStringLiteral("gate_0800.mp4"), false, true});
        tree->addFileItem(root, DEC_FILE_ENTRY{QStringLiteral("lobby.mp4"), false, true});
        // Expanding comes last since it acts on the items already in the tree; a folder filled
        // later could stay closed in the picture.
        tree->expandAll();
        add(layout, 2, 0, QStringLiteral("Load File"), shot(&load));
        return gallery;
    });
}
