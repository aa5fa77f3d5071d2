// One map view of the map tab's grid, told its cell index at creation. It
// asks for full screen, for leaving it and for a picture of the tab with its
// cell index.
#pragma once

#include <QWidget>

class MapCommander;

class MapWidget : public QWidget
{
    Q_OBJECT

public:
    explicit MapWidget(QWidget *parent = nullptr);
    ~MapWidget() override;

    void setCellIndex(int index) { m_cellIndex = index; }
    int cellIndex() const { return m_cellIndex; }
    MapCommander *getMapCommander() const { return m_commander; }

    // What the tab last told the view.
    int selectedCell() const { return m_selectedCell; }
    bool severalViewsShown() const { return m_severalViews; }
    bool isFullMode() const { return m_fullMode; }

signals:
    void sigFullView(int cell);
    void sigCloseFullView(int cell);
    void sigSnapShot(int cell);

public slots:
    void sltMapViewModeChange(int selectedCell, int severalViews);
    void sltFullModeChange(bool full);

private:
    MapCommander *m_commander;
    int m_cellIndex = -1;
    int m_selectedCell = -1;
    bool m_severalViews = false;
    bool m_fullMode = false;
};
