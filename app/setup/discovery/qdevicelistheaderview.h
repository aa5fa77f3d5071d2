// The device table's header: the setup tables' header with the select-all
// box always in section 0, clickable titles that sort the rows, the header
// font of the device lists, a sort order kept for every column but the
// first (the last one included), and the sort arrow at the right end of a
// centred band of title, gap and arrow.
#pragma once

#include <setup/tables/qcmnheaderview.h>

class QDeviceListHeaderView : public QCmnHeaderView
{
    Q_OBJECT

public:
    QDeviceListHeaderView(QWidget *parent, OvContainer *container);
    ~QDeviceListHeaderView() override;

    // The device lists' font and check pictures; false without a skin,
    // line style 1 or either check picture.
    bool applySkin();

public slots:
    void sortIndicatorChanged(int localIndex, Qt::SortOrder order) override;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    QRect sortArrowRect(const QRect &hover, int titleWidth, int size) const override;
};
