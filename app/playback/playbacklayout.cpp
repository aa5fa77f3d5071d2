#include "playbacklayout.h"

#include <QHBoxLayout>

QHBoxLayout *tightRow()
{
    auto *layout = new QHBoxLayout;
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}
