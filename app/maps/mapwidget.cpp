#include "mapwidget.h"

#include "mapcommander.h"

// The commander has no Qt parent: the window owns it.
MapWidget::MapWidget(QWidget *parent) : QWidget(parent), m_commander(new MapCommander) {}

MapWidget::~MapWidget()
{
    delete m_commander;
}

void MapWidget::sltMapViewModeChange(int selectedCell, int severalViews)
{
    m_selectedCell = selectedCell;
    m_severalViews = severalViews != 0;
}

void MapWidget::sltFullModeChange(bool full) { m_fullMode = full; }
