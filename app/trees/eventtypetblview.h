// A one-column list of check boxes with a select-all row on top: the
// event-type choice of the searches. After every click the view reports
// the checked choice as one text: "All Event", the checked names joined by
// commas, or an empty text.
#pragma once

#include "commonchecktblview.h"
#include "commontbldelegate.h"
#include "commontbllistmodel.h"

#include <QStringList>

namespace GUI_SKIN {
class CSkinEntry;
}

// The check-box cells of the event-type and export lists. Item data roles
// read: 257 check state, 266 the row's record.
class QEventTypeTblDelegate : public QCommonTblDelegate
{
    Q_OBJECT

public:
    static constexpr int kCheckIndent = 17;
    static constexpr int kTypeIndent = 40;  // event types under "All Event"

    QEventTypeTblDelegate(QAbstractItemView *view, int tableType, GUI_SKIN::CSkinEntry *skin);
    ~QEventTypeTblDelegate() override;

    void setCheckable(bool on) { m_checkable = on; }
    bool isCheckable() const { return m_checkable; }
    int tableType() const { return m_tableType; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;

signals:
    void signalCheckClicked(int selectRow, bool bCheck);
    void signalTextClicked(const QModelIndex &index, QString &text);

protected:
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

    // The check box of a column-0 cell indented by indent, or its text 10
    // pixels in when the list is not checkable; role 306 rows of a checkable
    // list get the label "empty" with the name drawn beside the indicator
    // when noChannelLabel is set.
    void paintCheckCell(QPainter *painter, const QStyleOptionViewItem &option,
                        const QModelIndex &index, int indent, bool noChannelLabel) const;
    // The display text of a VIEW cell elided in textFont, and the box a
    // release must fall in to take it.
    QRect linkHitRect(const QStyleOptionViewItem &option, const QModelIndex &index,
                      QString *elided) const;
    // Role 257 flipped through the model; the new state is reported.
    void toggle(QAbstractItemModel *model, const QModelIndex &index);

    QAbstractItemView *m_view;
    int m_tableType;
    bool m_checkable = false;
};

class QEventTypeTblView : public QCommonCheckTblView
{
    Q_OBJECT

public:
    static constexpr qint64 kAllKey = -1;

    QEventTypeTblView(QWidget *parent, GUI_SKIN::CSkinEntry *skin, bool checkable, int tableType);
    ~QEventTypeTblView() override;

    // row -1 appends; a row whose texts are already listed is skipped. Rows
    // start checked.
    void addRow(int row, const COMMON_INDEX_DATA &record);
    // Every row but the select-all row checked, and there is one.
    bool isAllChecked() const;
    // The low 32 bits of the keys of the checked rows, top to bottom.
    void checkedCodes(QList<int> &out) const;
    // The names of the checked rows, top to bottom; one empty text when none.
    QStringList checkedTexts() const;
    void setAllChecked(bool checked);

signals:
    void selectionHasChanged(bool isEmpty);
    void selectEventString(QString str);

public slots:
    void slotSelectAllCheckBox(bool bCheck);
    void slotCheckClicked(int nRow, bool bCheck);

private:
    qint64 keyOf(int row) const;
    bool isChecked(int row) const;
};
