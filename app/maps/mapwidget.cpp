#include "mapwidget.h"

#include "mapcommander.h"

MapWidget::MapWidget(QWidget *parent) : QWidget(parent), m_commander(new MapCommander(this)) {}

MapWidget::~MapWidget() = default;

void MapWidget::sltMapViewModeChange(int selectedCell, int severalViews)
{
    m_selectedCell = selectedCell;
    m_severalViews = severalViews != 0;
}

void MapWidget::sltFullModeChange(bool full) { m_fullMode = full; }
