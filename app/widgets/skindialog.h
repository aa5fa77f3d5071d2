// The dialog counterpart of the pixmap-state widget: a dialog that paints
// itself from five state pictures, background and border colours, tracks
// hover, focus and pressed (no selected flag, no picture margins), and
// deletes itself when closed. Its state 4 is "focused".
#pragma once

#include "statesurface.h"

#include <QDialog>
#include <QString>

namespace UI {

class QSkinDialog : public CStateSurface<QDialog>
{
    Q_OBJECT

public:
    explicit QSkinDialog(QWidget *parent = nullptr, const QString &text = QString(),
                         Qt::WindowFlags flags = Qt::WindowFlags());
    ~QSkinDialog() override;

signals:
    void clicked();

protected:
    void notifyClicked() override;
};

} // namespace UI
