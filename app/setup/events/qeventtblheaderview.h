// The header of the event policy table: the setup tables' header with the
// select-all box always in the first section, but no press reaches the
// sections (no resize, no sort by mouse), and the sort arrow sits just past
// the sorted column's label.
#pragma once

#include <setup/tables/qcmnheaderview.h>

class QEventTblHeaderView : public QCmnHeaderView
{
    Q_OBJECT

public:
    QEventTblHeaderView(QWidget *tableView, OvContainer *container);
    ~QEventTblHeaderView() override;

    // Untranslated labels, one per column; set before the model.
    void setLabels(const QStringList &labels) { setColumnNames(labels); }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintSortArrow(QPainter &painter, const QRect &hoverRect, int column, const QString &title) override;
};
