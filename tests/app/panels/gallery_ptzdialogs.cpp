// The PTZ preset and tour dialogs drawn with the real skin, to one PNG.
#include "../widgets/gallery.h"

#include <config/globalconfig.h>
#include <panels/ptzdialogs.h>
#include <widgets/ivoracombobox.h>
#include <widgets/skinlook.h>

#include <QLabel>
#include <QThread>

namespace {

using gallery::shot;

using gallery::add;

} // namespace

int main(int argc, char **argv)
{
    // One function builds everything: each dialog is shown, grabbed and placed in the grid, and
    // only the pictures outlive it.
    return gallery::run(argc, argv, "gallery_ptzdialogs", [](GUI_SKIN::CSkinEntry *skin) {
        QGlobalConfig::instance()->setSkin(skin);
        UI::setCurrentSkin(skin);
        auto gallery = std::make_unique<QWidget>();
        QGridLayout *layout = gallery::grid(gallery.get(), QColor(40, 40, 40));

        UI::QSavePresetDialog save;
        // The dialog lives on the stack. With this attribute set, closing it would call delete on
        // an object that was never allocated with new. The same goes for the four dialogs below.
        save.setAttribute(Qt::WA_DeleteOnClose, false);
        add(layout, 0, 0, QStringLiteral("Save Preset"), shot(&save));
        UI::QGoPresetDialog goPreset;
        goPreset.setAttribute(Qt::WA_DeleteOnClose, false);
        // The index counts from 0 and the numbers from 1, so index 36 is preset 37; likewise index
        // 255 below is tour 256.
        goPreset.numberBox()->setCurrentIndex(36);
        add(layout, 0, 1, QStringLiteral("Go Preset, 37 chosen"), shot(&goPreset));
        UI::QGoTourDialog goTour;
        goTour.setAttribute(Qt::WA_DeleteOnClose, false);
        goTour.numberBox()->setCurrentIndex(255);
        add(layout, 0, 2, QStringLiteral("Go Tour, 256 chosen"), shot(&goTour));
        UI::QPtzManageDialog presets;
        presets.setAttribute(Qt::WA_DeleteOnClose, false);
        add(layout, 1, 0, QStringLiteral("Manage, presets"), shot(&presets));
        UI::QPtzManageDialog tours;
        tours.setAttribute(Qt::WA_DeleteOnClose, false);
        // The dialog before this one keeps its initial type, the presets; index 1 switches this
        // one to tours.
        tours.typeBox()->setCurrentIndex(1);
        add(layout, 1, 1, QStringLiteral("Manage, tours"), shot(&tours));
        return gallery;
    });
}
