/*
 * Turns the shared state surface into a dialog that reports a press, through notifyClicked(), as
 * its clicked() signal.
 */
#include "skindialog.h"

namespace UI {

QSkinDialog::QSkinDialog(QWidget *parent, const QString &text, Qt::WindowFlags flags)
    : CStateSurface<QDialog>(text, parent, flags)
{
    m_focusOutEndsPress = true;
    // Closing deletes the object, so it must be created with new.
    setAttribute(Qt::WA_DeleteOnClose);
}

QSkinDialog::~QSkinDialog() = default;

void QSkinDialog::notifyClicked() { emit clicked(); }

} // namespace UI
