// The skeleton the event-type and export lists share: a skinned table over
// the common model, header and a check-box delegate, painting its own ground
// and sharing its width among the columns by the table type's weights.
#pragma once

#include "commontbllistmodel.h"
#include "flattblview.h"

#include <QColor>
#include <QList>
#include <QPen>
#include <QPointer>
#include <QStringList>
#include <QTableView>

class QCommonTblHeaderView;
class QEventTypeTblDelegate;

namespace GUI_SKIN {
class CSkinEntry;
}

class QCommonCheckTblView : public QFlatTblView
{
    Q_OBJECT

public:
    static constexpr int kRowHeight = 34;

    ~QCommonCheckTblView() override;

    QCommonTblListModel *tableModel() const { return m_model; }
    QCommonTblHeaderView *tableHeader() const { return m_header; }
    QEventTypeTblDelegate *tableDelegate() const { return m_delegate; }
    int tableType() const { return m_tableType; }
    bool isCheckable() const { return m_checkable; }

    // One width weight per column of a table type.
    static QList<int> typeWeights(int tableType);

protected:
    QCommonCheckTblView(QWidget *parent, GUI_SKIN::CSkinEntry *skin, bool checkable,
                        int tableType);

    // The rest of the construction: the header titled titles, the delegate,
    // the model (made here with titles' column count when model is null and
    // ownModel is set), the style and the scroll bars' repaints. A view
    // always gets its model and delegate; without the skin's grid line or
    // check pictures only the pen or the pictures are missing.
    void build(const QStringList &titles, QEventTypeTblDelegate *delegate,
               QCommonTblListModel *model, bool hideHeader);
    // Width weights recomputed for a new width.
    void fitColumns();
    // The rectangle outline over the view (top, right and bottom show).
    void setOutline(bool on) { m_outline = on; }

    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

    QPointer<QCommonTblListModel> m_model;
    GUI_SKIN::CSkinEntry *m_skin;
    int m_fittedWidth = 0;
    QColor m_backgroundColor;
    QPen m_gridPen;
    int m_tableType;
    bool m_checkable;
    QCommonTblHeaderView *m_header = nullptr;
    QEventTypeTblDelegate *m_delegate = nullptr;

private:
    bool m_outline = true;
};
