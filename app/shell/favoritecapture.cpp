/*
 * Collects the steps that several favourite dialogs need: checking a name, reading the layout on
 * screen, and taking the default flag off the stored favourites. The layout is found through the
 * side panel's owner and its current display tab, while users, devices and favourites come from
 * the global hub. Callers check the name first, then capture, and clear old defaults before they
 * store a new one.
 */
#include "favoritecapture.h"
#include "mainpanel.h"
#include "ovviewer.h"
#include "sidepanel.h"
#include "tabwidget.h"

#include <config/favoritemanager.h>
#include <config/globalconfig.h>
#include <devices/deviceinfo.h>
#include <dizezaruda/dizezaruda.h>
#include <panels/disppanel.h>
#include <skin/skinentry.h>
#include <skin/skinids.h>
#include <widgets/colormessagebox.h>
#include <widgets/ivoralabel.h>
#include <widgets/ivoralineedit.h>
#include <widgets/widgetfactory.h>

#include <QCoreApplication>
#include <QGridLayout>

namespace UI {
namespace favorites {

TySpUserInfo loginUser()
{
    return QGlobalConfig::instance()->loginUser();
}

bool isDuplicateName(QWidget *dialog, GUI_SKIN::CSkinEntry *skin, const QString &name,
                     const TySpFavoriteInfo &loaded)
{
    const TySpUserInfo user = loginUser();
    // Without a login there is no list to compare with, so no name clashes.
    if (!user)
        return false;
    bool clash = false;
    for (const TySpFavoriteInfo &favorite : qAsConst(user->allowed_favorites)) {
        if (favorite && favorite->favorite_name == name) {
            // A new record clashes with any match. A loaded one may keep its own name: loaded as
            // "Gate", "Gate" passes, but "Hall" clashes if a favourite "Hall" exists. Later
            // matches would give the same answer, so the search stops here.
            clash = !loaded || loaded->favorite_name != name;
            break;
        }
    }
    if (clash) {
        // In the asking dialog's translation context.
        const QString text = QCoreApplication::translate(
            dialog ? dialog->metaObject()->className() : "QBaseDialog",
            "The same favorite name is already existing. Please use a different name of the favorite.");
        QColorMessageBox box(2, QString(), text,
                             QColorMessageBox::Done, dialog, skin);
        box.exec();
    }
    return clash;
}

ORVALITEV2::DispPanel *currentDisplayPanel(QVkSidePanel *sidePanel)
{
    // Each link may be missing: the side panel, an owner that is a MainPanel, and its tab widget.
    // Any gap ends in null.
    auto *main = sidePanel ? qobject_cast<ORVALITEV2::MainPanel *>(sidePanel->owner()) : nullptr;
    return main && main->tabWidget() ? main->tabWidget()->currentDispPanel() : nullptr;
}

bool captureLayout(QVkSidePanel *sidePanel, const QString &name, int dwellSeconds,
                   FAVORITE_LAYOUT &layout)
{
    ORVALITEV2::DispPanel *panel = currentDisplayPanel(sidePanel);
    // Returns before layout is touched, so a failed capture leaves the caller's data as it was.
    if (!panel || !panel->GetDisplay())
        return false;
    const CLayoutItem item = panel->GetDisplay()->GetCurrentLayoutItem();
    // Starts from an empty layout because channels are appended below; a reused one would keep its
    // old channels.
    layout = FAVORITE_LAYOUT();
    layout.name = name;
    layout.numberOfView = quint64(item.NumberOfView);
    layout.views = item.views;
    layout.rowCount = item.RowCount;
    layout.colCount = item.ColCount;
    // Applying the favourite needs to know which layout to switch to.
    layout.viewLayout = item.ViewLayout;
    layout.dwellTime = dwellSeconds;
    QGlobalConfig *hub = panel->hub() ? panel->hub() : QGlobalConfig::instance();
    // Only the channel number comes from the slot. Type, index and key are read from the device
    // record found by the slot's ID, so they match what the hub holds now.
    for (const FAVORITE_VIDEO &slot : panel->occupiedViews()) {
        const TySpDeviceInfo device = hub->getDeviceInfo(slot.deviceUniqueID);
        if (!device)
            continue;  // removed since it was placed
        FAVORITE_VIDEO video;
        video.ch = slot.ch;
        video.type = device->GetDeviceType();
        video.deviceIndex = device->GetDeviceIndex();
        video.deviceUniqueID = device->GetUniqueKey();
        layout.channels << video;
    }
    return true;
}

// Makes no exception for any record in the hub's list, so a new default has to be stored, or get
// its flag, after this call.
void clearOtherDefaults()
{
    QGlobalConfig *hub = QGlobalConfig::instance();
    QFavoriteManager *manager = hub->getFavoriteManager();
    for (const TySpFavoriteInfo &favorite : hub->getFavoriteList(false)) {
        if (!favorite)
            continue;
        favorite->is_default = false;
        if (!manager)
            continue;
        // The XML is text made earlier from the record and does not follow its fields, so it is
        // rebuilt with the writer for the record's type. Other types only lose the flag.
        if (favorite->type == QLatin1String("All"))
            favorite->favorite_xml = manager->toSessionFavoriteXml(*favorite);
        else if (favorite->type == QLatin1String("Live_Layout"))
            favorite->favorite_xml = manager->toLayoutFavoriteXml(*favorite);
        else if (favorite->type == QLatin1String("Live_Layout_Seq"))
            favorite->favorite_xml = manager->toSequenceFavoriteXml(*favorite);
    }
    hub->saveAllFavorites();
}

QIvoraLineEdit *addNameRow(QGridLayout *grid, QWidget *body, GUI_SKIN::CSkinEntry *skin)
{
    const char *context = body && body->window() ? body->window()->metaObject()->className() : "QBaseDialog";
    auto *label = new QIvoraLabel(QCoreApplication::translate(context, "Name"), body, 1);
    QColor *color = skin ? skin->get_define_color(GUI_SKIN::kColorText) : nullptr;
    label->setTextColor(color ? *color : QColor(Qt::white));
    label->setTextFont(skin ? skin->get_font(GUI_SKIN::kFontSetupCell) : nullptr);
    label->setFixedHeight(28);
    label->setMinimumWidth(68);
    QIvoraLineEdit *edit = createLineEdit(4, QString(), body);
    edit->setFixedHeight(28);
    edit->setMinimumWidth(208);
    grid->addWidget(label, 0, 0);
    grid->addWidget(edit, 0, 1);
    // Grid row 1 is a gap of 6 pixels, so dialogs add their own rows from row 2 on.
    grid->addItem(new QSpacerItem(1, 6, QSizePolicy::Fixed, QSizePolicy::Fixed), 1, 1);
    return edit;
}

} // namespace favorites
} // namespace UI
