// The login dialogs' side of the failed-login pause (LoginThrottle): the
// program login, the logout confirmation and the screen unlock ask it
// before they check a pair and tell it how the check went.
#pragma once

#include <QString>

namespace UI {
class QBaseDialog;
}

namespace ORVALITEV2 {
namespace LoginPace {

// False while a pause runs: the pair is not checked and the dialog, when
// there is one, says how long is left.
bool mayTry(UI::QBaseDialog *dialog);
// A checked pair failed: the dialog shows failedNotice, or the pause when
// this failure starts one; a pause goes into the activity log with the ID.
void failed(UI::QBaseDialog *dialog, const QString &id, const QString &failedNotice);
// A pair passed: the count starts again.
void succeeded();

} // namespace LoginPace
} // namespace ORVALITEV2
