#include "sidepanel.h"

#include "ovcontainer.h"

#include <skin/skinentry.h>

namespace UI {

namespace {
constexpr quint16 kMinimumWidth = 10;
constexpr quint16 kBackgroundColor = 10;
} // namespace

QVkSidePanel::QVkSidePanel(QWidget *parent, OvContainer *container, const QString &name,
                           QWidget *owner)
    : QWidget(parent), m_container(container), m_owner(owner)
{
    setObjectName(name);
    GUI_SKIN::CSkinEntry *skin = container ? container->skin() : nullptr;
    if (!skin)
        return;
    setMinimumWidth(skin->get_coordinate_size(kMinimumWidth));
    if (const QColor *background = skin->get_define_color(kBackgroundColor)) {
        QPalette pal = palette();
        pal.setColor(QPalette::Window, *background);
        setPalette(pal);
        setAutoFillBackground(true);
    }
}

QVkSidePanel::~QVkSidePanel() = default;

void QVkSidePanel::slotChangeLoginStatus(bool) {}

} // namespace UI
