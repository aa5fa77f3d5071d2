/*
 * Defines PlaybackPanel's constructor through a macro that forwards the arguments to DispPanel,
 * names the object and builds the interface with the live flag false.
 */
#include "panelkinds.h"

namespace ORVALITEV2 {

#define ORV_PANEL_CONSTRUCTOR(Class, live)                                                    \
    Class::Class(QGlobalConfig *hub, QWidget *parent, UI::CSkinHolder *skinContext,           \
                 MainFrame_callback *frameCallback, int tabIndex)                              \
        : DispPanel(hub, parent, skinContext, frameCallback, tabIndex)                        \
    {                                                                                         \
        setObjectName(QStringLiteral(#Class));                                                \
        initUI(live);                                                                         \
    }

// The macro's #Class makes the object name "PlaybackPanel", so renaming the class renames the
// object too.
ORV_PANEL_CONSTRUCTOR(PlaybackPanel, false)

#undef ORV_PANEL_CONSTRUCTOR

} // namespace ORVALITEV2
