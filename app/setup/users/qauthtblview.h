// The check-box table of rights on the authority page of the user and
// user-group editors: one row per right with a check cell, the right's
// name and its description. The page disables the rights that the edited
// user's group lacks; a disabled row is unchecked, cannot be clicked and
// is passed by select-all.
#pragma once

#include <QColor>
#include <QModelIndexList>
#include <QPen>
#include <QStandardItemModel>
#include <QTableView>

#include <setup/tables/qcmnsetuptablestyleditemdelegate.h>
#include <setup/tables/qsetuptablebase.h>
#include <setup/tables/setuplistmodel.h>

class OvContainer;
class QCmnHeaderView;

namespace GUI_SKIN {
class CSkinEntry;
}

// One right the rights table names: its bit, name and description
// (untranslated; shown through tr in the context QAuthListModel).
struct AUTHORITY_ENTRY {
    quint64 bit;
    const char *name;
    const char *description;
};

// The ten named rights, 0x1 Live to 0x200 Log Backup, in table order.
const AUTHORITY_ENTRY *authorityEntries(int *count);
// The entry of a bit; null for a bit without one.
const AUTHORITY_ENTRY *findAuthorityEntry(quint64 bit);

class QAuthListModel : public QSetupListModel
{
    Q_OBJECT

public:
    static constexpr int kCheckRole = Qt::UserRole + 1;
    static constexpr int kAuthorityRole = Qt::UserRole + 10;

    QAuthListModel(QObject *parent, int columnCount, OvContainer *container);
    ~QAuthListModel() override;

    // A bit that the rights table does not name adds no row.
    void addAuthority(int row, quint64 authority, bool checked);
    bool findAuthority(quint64 authority, QModelIndex *index) const;
    // Enabling or disabling clears the check; false when no row holds it.
    bool setAuthorityEnabled(quint64 authority, bool enabled);
    void setChecked(int row, int column, bool checked);
    bool setAuthorityChecked(quint64 authority, bool checked);
    bool isChecked(int row) const;
    bool hasAuthority(quint64 authority) const;
    QModelIndexList checkedIndexes(int column) const;
};

class QAuthItemDelegate : public QCmnSetupTableStyledItemDelegate
{
    Q_OBJECT

public:
    using QCmnSetupTableStyledItemDelegate::QCmnSetupTableStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // A release inside the box of an enabled row toggles it; never consumed.
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

    // Where column 0's box is drawn for a cell.
    QRect checkBoxRect(const QStyleOptionViewItem &option, const QModelIndex &index) const;
};

class QAuthTblView : public QSetupTableBase
{
    Q_OBJECT

public:
    static constexpr int kRowHeight = 34;

    QAuthTblView(QWidget *parent, OvContainer *container);
    ~QAuthTblView() override;

    // row -1 appends.
    void addAuthority(int row, quint64 authority, bool checked);
    void setAuthorityEnabled(quint64 authority, bool enabled);
    void setAuthorityChecked(quint64 authority, bool checked);
    int rowCount() const;
    quint64 authorityAt(int row) const;
    bool isChecked(int row) const;
    void removeRow(const QModelIndex &index);
    void updateColumnWidths() override;

    QAuthListModel *authModel() const { return m_model; }
    QCmnHeaderView *header() const { return m_header; }

public slots:
    // Enabled rows only.
    void slotSelectAllCheckBox(bool bCheck);

private:
    QAuthListModel *m_model = nullptr;
    QCmnHeaderView *m_header = nullptr;
};
