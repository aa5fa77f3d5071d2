// The weekly schedule grid of the event page: 7 days by 24 hours over one
// policy's schedule map, edited in place by clicks, rubber-band drags and
// the day, hour and "ALL" headers, and copied to the other policies
// selected in the policy table at the end of every edit. GUI thread only.
#pragma once

#include <database/eventpolicy.h>
#include <widgets/vktableview.h>

#include <QColor>
#include <QPointer>
#include <QProxyStyle>
#include <QStyledItemDelegate>

class QAbstractButton;
class QAbstractItemView;
class QRubberBand;
class QStandardItem;

namespace GUI_SKIN {
class CSkinEntry;
}

namespace UI {

class QVkTableViewItemModel;
class QVkTableViewItemProxyModel;

class QEventScheduleTableViewHeader : public QVkTableViewHeader
{
    Q_OBJECT

public:
    explicit QEventScheduleTableViewHeader(Qt::Orientation orientation, QWidget *parent = nullptr);
    ~QEventScheduleTableViewHeader() override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

class QEventScheduleTableViewStyledItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    QEventScheduleTableViewStyledItemDelegate(QAbstractItemView *view, const QColor &gridColor);
    ~QEventScheduleTableViewStyledItemDelegate() override;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    QAbstractItemView *m_view;
    int m_rowHeight = 35;
    QColor m_gridColor;
};

// Header sections (and the corner button drawn as one) as a flat face.
class QEventScheduleTableStyle : public QProxyStyle
{
    Q_OBJECT

public:
    explicit QEventScheduleTableStyle(QStyle *base);
    ~QEventScheduleTableStyle() override;

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;
};

class QEventScheduleTableView : public QVkTableView
{
    Q_OBJECT

public:
    static constexpr int kDays = 7;
    static constexpr int kHours = 24;
    static constexpr int kOnRole = 257;       // the hour acts (non-zero)
    static constexpr int kTouchedRole = 258;  // toggled by the current drag

    explicit QEventScheduleTableView(QWidget *parent = nullptr);
    ~QEventScheduleTableView() override;

    // Borrowed; null detaches and shows every hour off.
    void setSchedule(EventSchedule *schedule);
    EventSchedule *schedule() const { return m_schedule; }

    QVkTableViewItemModel *sourceModel() const { return m_model; }
    // The corner button that reads "ALL".
    QAbstractButton *cornerButton() const { return m_corner; }

    // A missing day or hour reads as off.
    static bool isHourOn(const EventSchedule &schedule, int day, int hour);
    // A short or missing day is first completed to 24 hours, off.
    static void writeHour(EventSchedule &schedule, int day, int hour, bool on);

public slots:
    void slotHeaderButtonClicked(QString text);
    void showContextMenu(QPoint point, QModelIndex index);
    void slotClickedCornerButton();
    void slotHorizontalHeaderClicked(int column);
    void slotVerticalHeaderClicked(int row);
    // The policy table whose selected rows receive copies; borrowed.
    void SetEventTableView(QAbstractItemView *table);
    void applyOtherSelectedItems();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void initView();
    void fillHeaders();
    void fillCells();
    QStandardItem *cell(int day, int hour) const;
    // Toggles the cell, sets its touched mark and writes the hour.
    void toggle(QStandardItem *item, bool touched);
    // Every cell of the group off when all are on, else on; then copies.
    void switchGroup(const QList<QStandardItem *> &cells);

    GUI_SKIN::CSkinEntry *m_skin = nullptr;
    QEventScheduleTableViewStyledItemDelegate *m_delegate = nullptr;
    QVkTableViewItemModel *m_model = nullptr;
    QVkTableViewItemProxyModel *m_proxy = nullptr;
    QEventScheduleTableViewHeader *m_horizontalHeader = nullptr;
    QEventScheduleTableViewHeader *m_verticalHeader = nullptr;
    QAbstractButton *m_corner = nullptr;
    QRubberBand *m_band = nullptr;
    QPoint m_origin;
    bool m_pressed = false;
    EventSchedule *m_schedule = nullptr;
    QPointer<QAbstractItemView> m_table;
};

} // namespace UI
