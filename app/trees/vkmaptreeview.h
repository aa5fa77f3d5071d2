// The tree of the side panel's "Map" section. Maps, map groups and the
// "Add" button's dialogs grow on this class.
#pragma once

#include "sectiontreeview.h"

namespace UI {

class VkMapTreeView : public VkSectionTreeView
{
    Q_OBJECT

public:
    VkMapTreeView(QWidget *parent, OvContainer *container);

public slots:
    void slotMapCountChange(int nCount);
};

} // namespace UI
