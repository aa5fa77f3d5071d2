/*
 * Turns the throttle's answers into notices on a dialog, and logs a failure that brings a pause.
 * No state is kept here: it lives in the one LoginThrottle, so failures in one dialog also hold up
 * the others.
 */
#include "loginpace.h"

#include <config/globalconfig.h>
#include <config/loginthrottle.h>
#include <database/activelogdatabase.h>
#include <dialogs/basedialog.h>

#include <QCoreApplication>

namespace ORVALITEV2 {
namespace LoginPace {

namespace {
QString waitNotice(int seconds)
{
    return QCoreApplication::translate("LoginPace", "Too many tries: wait %1 s").arg(seconds);
}

// The automatic login has no dialog and passes null; it gets no notice.
void tell(UI::QBaseDialog *dialog, const QString &text)
{
    if (!dialog)
        return;
    dialog->setNoticeText(text);
    dialog->raise();
}
} // namespace

bool mayTry(UI::QBaseDialog *dialog)
{
    const int seconds = LoginThrottle::instance().remainingSeconds();
    if (seconds <= 0)
        return true;
    tell(dialog, waitNotice(seconds));
    return false;
}

void failed(UI::QBaseDialog *dialog, const QString &id, const QString &failedNotice)
{
    LoginThrottle &throttle = LoginThrottle::instance();
    // A result above zero means that this failure brought a pause.
    if (throttle.recordFailure() <= 0) {
        tell(dialog, failedNotice);
        return;
    }
    // Read once, so that the notice and the log entry give the same number.
    const int seconds = throttle.remainingSeconds();
    tell(dialog, waitNotice(seconds));
    Database::QActiveLogDatabase *log = QGlobalConfig::instance()->getActiveLogDatabase();
    (log ? log : Database::QActiveLogDatabase::instance())
        ->addSystemLog(Database::QActiveLogDatabase::SystemLoginDelayed, QStringLiteral("%1 (%2 s)").arg(id).arg(seconds));
}

void succeeded()
{
    LoginThrottle::instance().recordSuccess();
}

} // namespace LoginPace
} // namespace ORVALITEV2
