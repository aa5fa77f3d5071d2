// The strip under the playback grid: the function bar, the timeline, the
// record-information header with its fold-out channel rows, the zoom
// control, the scroll strip with its two arrows and the legend of record
// kinds, all around one playback control manager.
#pragma once

#include "colorwidget.h"

#include <devices/deviceinfo.h>

#include <QString>

class DeviceRecinfoView;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class ScrollGraphicsView;
class TimeLineGraphicsView;
class VKTPlayBackCtrlManager;
class VKTPlayBackFuncWidget;
class VKTTimelineRnageSlider;
class QIvoraButton;
namespace GUI_SKIN {
class CSkinEntry;
}
namespace UI {
class PsButton;
}

// The header of the channel rows: the bound device's name and the fold
// button, which unfolds rows only for a recorder.
class VKTPlayBackDeviceRootInfoWidget : public ColorWidget
{
    Q_OBJECT

public:
    VKTPlayBackDeviceRootInfoWidget(VKTPlayBackCtrlManager *manager, GUI_SKIN::CSkinEntry *skin,
                                    QWidget *parent = nullptr);

    QLabel *label() const { return m_label; }
    UI::PsButton *foldButton() const { return m_button; }
    bool isUnfolded() const { return m_unfolded; }

signals:
    void camInfoVisbale(bool visible);

public slots:
    void infoBtnStateChange();
    void deviceChange();

private:
    void fold();

    GUI_SKIN::CSkinEntry *m_skin;
    VKTPlayBackCtrlManager *m_manager;
    QLabel *m_label = nullptr;
    UI::PsButton *m_button = nullptr;
    // The button's own flag is not readable; this follows it.
    bool m_unfolded = false;
};

// The timeline's zoom: two buttons, the slider and the span's name.
class VKTPlayBackTimeRangeCtrl : public ColorWidget
{
    Q_OBJECT

public:
    VKTPlayBackTimeRangeCtrl(VKTPlayBackCtrlManager *manager, GUI_SKIN::CSkinEntry *skin, QWidget *parent = nullptr);

    // The name of a span of seconds as the label shows it, "MAX" for a
    // span longer than range (or not named).
    static QString spanText(quint64 span, quint64 range);

    VKTTimelineRnageSlider *slider() const { return m_slider; }
    QLabel *label() const { return m_label; }

signals:
    void changeSliderValue(int value);

public slots:
    void setRangeText(int rangeindex);
    void setRangeText(const QString &) {}

private:
    VKTPlayBackCtrlManager *m_manager;
    GUI_SKIN::CSkinEntry *m_skin;
    VKTTimelineRnageSlider *m_slider = nullptr;
    QLabel *m_label = nullptr;
};

class PlayBackCtrlWidget : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kThumbnailHeight = 81;
    static constexpr int kRowsHeight = 92;
    static constexpr int kRowHeight = 22;

    PlayBackCtrlWidget(VKTPlayBackCtrlManager *manager, GUI_SKIN::CSkinEntry *skin, QWidget *parent = nullptr);

    // The height the widget wants now, and with the channel rows unfolded.
    int controlHeight() const;
    int maxControlHeight() const;

    VKTPlayBackFuncWidget *funcWidget() const { return m_funcWidget; }
    TimeLineGraphicsView *timelineView() const { return m_timeline; }
    VKTPlayBackDeviceRootInfoWidget *rootInfoWidget() const { return m_rootInfo; }
    VKTPlayBackTimeRangeCtrl *rangeCtrl() const { return m_rangeCtrl; }
    ScrollGraphicsView *scrollView() const { return m_scroll; }
    DeviceRecinfoView *rowsView() const { return m_rows; }
    QIvoraButton *leftArrow() const { return m_left; }
    QIvoraButton *rightArrow() const { return m_right; }

signals:
    void widgetHeightChange();
    void showExportStatus();

public slots:
    void showCamRecInfo(bool visable);
    void showThumbnail(bool visable);

private:
    QWidget *buildLegend();

    VKTPlayBackCtrlManager *m_manager;
    GUI_SKIN::CSkinEntry *m_skin;
    VKTPlayBackFuncWidget *m_funcWidget = nullptr;
    TimeLineGraphicsView *m_timeline = nullptr;
    VKTPlayBackDeviceRootInfoWidget *m_rootInfo = nullptr;
    VKTPlayBackTimeRangeCtrl *m_rangeCtrl = nullptr;
    ScrollGraphicsView *m_scroll = nullptr;
    DeviceRecinfoView *m_rows = nullptr;
    QIvoraButton *m_left = nullptr;
    QIvoraButton *m_right = nullptr;
};
