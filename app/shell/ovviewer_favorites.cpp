// What the favourite tree asks of the main window: the live panel in the
// current tab of the tree's main panel, and the favourite dialogs.
#include "ovviewer.h"

#include "favoritedialogs.h"
#include "mainpanel.h"
#include "sidepanel.h"
#include "tabwidget.h"

#include <config/globalconfig.h>
#include <panels/disppanel.h>
#include <widgets/panelseams.h>

#include <memory>

namespace {

// The live panel kinds of DispPanel::getPanelKind.
constexpr int kLastLiveKind = 3;

// Goes from side panel to main panel to tab widget to current tab. A widget of another class, or a
// missing link on the way, gives null instead of a crash.
ORVALITEV2::DispPanel *currentDisplayPanel(QWidget *sidePanel)
{
    auto *side = qobject_cast<UI::QVkSidePanel *>(sidePanel);
    ORVALITEV2::MainPanel *owner = side ? side->owner() : nullptr;
    TabWidget *tabs = owner ? owner->tabWidget() : nullptr;
    return tabs ? tabs->currentDispPanel() : nullptr;
}

ORVALITEV2::DispPanel *currentLivePanel(QWidget *sidePanel)
{
    ORVALITEV2::DispPanel *panel = currentDisplayPanel(sidePanel);
    // A missing panel becomes kind -1, which fails the range test below, so the callers need only
    // one null check.
    const int kind = panel ? panel->getPanelKind() : -1;
    return kind >= 0 && kind <= kLastLiveKind ? panel : nullptr;
}

// The shared record of favorite: the hub's, or for a step its sequence's.
TySpFavoriteInfo sharedRecord(FAVORITE_STRUCT *favorite, FAVORITE_STRUCT *sequence)
{
    // The tree hands over raw pointers while the dialogs need the shared record. The match is by
    // address, not by key, so a copy or a replaced record with the same key gives an empty result.
    if (!favorite)
        return {};
    if (sequence) {
        for (const TySpFavoriteInfo &step : qAsConst(sequence->sequence_items)) {
            if (step.data() == favorite)
                return step;
        }
        return {};
    }
    // This reads favorite itself, so the pointer must still be alive when the lookup is made.
    const TySpFavoriteInfo record = QGlobalConfig::instance()->getFavoriteInfo(favorite->favorite_key);
    return record.data() == favorite ? record : TySpFavoriteInfo();
}

// The dialog of kind; a step's dialog works on sequence.
std::unique_ptr<UI::QFavoriteDialogBase> dialogOf(OvContainer::FavoriteKind kind, QWidget *sidePanel,
                                                  FAVORITE_STRUCT *sequence)
{
    auto *side = qobject_cast<UI::QVkSidePanel *>(sidePanel);
    switch (kind) {
    case OvContainer::kFavoriteSession:
        return std::make_unique<UI::QAddFavoriteDialog>(nullptr, side);
    case OvContainer::kFavoriteLayout:
        return std::make_unique<UI::QAddLayoutFavoriteDialog>(nullptr, side);
    case OvContainer::kFavoriteSequence:
        return std::make_unique<UI::QAddLayoutSequenceFavoriteDialog>(nullptr, side);
    case OvContainer::kFavoriteSequenceStep:
        // A step has no dialog without its sequence, so this case falls through to the null return
        // that the callers test.
        if (sequence)
            return std::make_unique<UI::QAddLayoutSequenceChildeFavoriteDialog>(nullptr, side, sequence);
        break;
    }
    return nullptr;
}

} // namespace

bool Ovviewer::isLivePanel(QWidget *sidePanel) const
{
    return currentLivePanel(sidePanel) != nullptr;
}

void Ovviewer::runFavorite(QWidget *sidePanel, const FAVORITE_LAYOUT &layout)
{
    // When the current tab is not a live panel, the request is dropped without a message.
    if (ORVALITEV2::DispPanel *panel = currentLivePanel(sidePanel))
        panel->runFavorite(layout, true);
}

void Ovviewer::runLayoutSequence(QWidget *sidePanel, const FAVORITE_STRUCT &sequence)
{
    if (ORVALITEV2::DispPanel *panel = currentLivePanel(sidePanel))
        panel->runLayoutSequence(sequence);
}

// Runs the dialog of the given kind and returns the key it announces. The key stays empty if there
// is no such dialog or it closes without creating anything; stepIndex is written only when a step
// was created, and may be null.
QString Ovviewer::createFavorite(QWidget *sidePanel, FavoriteKind kind, FAVORITE_STRUCT *sequence, int *stepIndex)
{
    std::unique_ptr<UI::QFavoriteDialogBase> dialog = dialogOf(kind, sidePanel, sequence);
    if (!dialog)
        return QString();
    dialog->setWindowFlags(dialog->windowFlags() | Qt::WindowStaysOnTopHint);
    QString key;
    if (kind == kFavoriteSequenceStep) {
        // The cast holds because dialogOf builds exactly this class for the step kind. The lambda
        // refers to locals of this function, which is sound because runModal returns before they
        // go out of scope.
        connect(static_cast<UI::QAddLayoutSequenceChildeFavoriteDialog *>(dialog.get()),
                &UI::QAddLayoutSequenceChildeFavoriteDialog::signalCreateFavorite, dialog.get(),
                [&](const QString &sequenceKey, int index) {
                    key = sequenceKey;
                    if (stepIndex)
                        *stepIndex = index;
                });
    } else {
        const auto take = [&key](const QString &created) { key = created; };
        // Each dialog class declares its own signalCreateFavorite, so the concrete type has to be
        // found before connecting.
        if (auto *d = qobject_cast<UI::QAddFavoriteDialog *>(dialog.get()))
            connect(d, &UI::QAddFavoriteDialog::signalCreateFavorite, d, take);
        else if (auto *d = qobject_cast<UI::QAddLayoutFavoriteDialog *>(dialog.get()))
            connect(d, &UI::QAddLayoutFavoriteDialog::signalCreateFavorite, d, take);
        else if (auto *d = qobject_cast<UI::QAddLayoutSequenceFavoriteDialog *>(dialog.get()))
            connect(d, &UI::QAddLayoutSequenceFavoriteDialog::signalCreateFavorite, d, take);
    }
    dialog->setFocus(Qt::OtherFocusReason);
    ORVALITEV2::seams::runModal(dialog.get());
    return key;
}

// Works in two ways. A step opens its dialog and the result is whether the user accepted it; the
// other kinds are updated at once, without a dialog on screen, and give true.
bool Ovviewer::modifyFavorite(QWidget *sidePanel, FavoriteKind kind, FAVORITE_STRUCT *favorite,
                              FAVORITE_STRUCT *sequence)
{
    // The sequence counts only for a step. For other kinds null is passed, so the record is looked
    // up in the hub even if the caller supplied a sequence.
    const TySpFavoriteInfo record = sharedRecord(favorite, kind == kFavoriteSequenceStep ? sequence : nullptr);
    std::unique_ptr<UI::QFavoriteDialogBase> dialog = dialogOf(kind, sidePanel, sequence);
    if (!record || !dialog)
        return false;
    // Has to precede updateFavorite, which works on the favourite loaded here.
    dialog->setFavorite(record, false);
    if (kind != kFavoriteSequenceStep) {
        // The step OK runs for a loaded favourite, without showing the dialog.
        dialog->updateFavorite();
        return true;
    }
    dialog->setWindowFlags(dialog->windowFlags() | Qt::WindowStaysOnTopHint);
    dialog->setTitleText(UI::QFavoriteDialogBase::tr("Modify Favorite"));
    return ORVALITEV2::seams::runModal(dialog.get()) == QDialog::Accepted;
}

// Unlike modifyFavorite, this shows the dialog for each kind, and true means the user accepted it.
// Without a matching record nothing is shown.
bool Ovviewer::renameFavorite(QWidget *sidePanel, FavoriteKind kind, FAVORITE_STRUCT *favorite,
                              FAVORITE_STRUCT *sequence)
{
    const TySpFavoriteInfo record = sharedRecord(favorite, kind == kFavoriteSequenceStep ? sequence : nullptr);
    std::unique_ptr<UI::QFavoriteDialogBase> dialog = dialogOf(kind, sidePanel, sequence);
    if (!record || !dialog)
        return false;
    dialog->setWindowFlags(dialog->windowFlags() | Qt::WindowStaysOnTopHint);
    dialog->setTitleText(UI::QFavoriteDialogBase::tr("Rename Favorite"));
    // The second argument is true here and false in modifyFavorite; it is what sets the dialog up
    // for renaming.
    dialog->setFavorite(record, true);
    return ORVALITEV2::seams::runModal(dialog.get()) == QDialog::Accepted;
}

bool Ovviewer::removeSequenceStep(QWidget *sidePanel, FAVORITE_STRUCT *sequence, FAVORITE_STRUCT *step)
{
    // The local shared pointer keeps the step alive until this function ends, even if the sequence
    // lets go of it during the removal.
    const TySpFavoriteInfo record = sharedRecord(step, sequence);
    if (!record)
        return false;
    // The dialog is never shown; it is used for its removal code, which needs the step loaded by
    // setFavorite first.
    UI::QAddLayoutSequenceChildeFavoriteDialog dialog(nullptr, qobject_cast<UI::QVkSidePanel *>(sidePanel),
                                                      sequence);
    dialog.setFavorite(record, false);
    dialog.removeSequenceChild();
    return true;
}
