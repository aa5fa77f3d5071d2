// The table of the firmware-upgrade dialog: one row per device with its
// name, its address and a progress cell, which draws a bar while the
// upgrade runs and then "Completed" or "Failed" by the row's latest record.
#pragma once

#include "upgradeinfot.h"

#include <setup/tables/qcmnsetuptablestyleditemdelegate.h>
#include <setup/tables/qsetuptablebase.h>
#include <setup/tables/setuplistmodel.h>

#include <QColor>
#include <QFont>
#include <QModelIndexList>
#include <QPen>
#include <QPixmap>
#include <QStandardItemModel>
#include <QTableView>

class OvContainer;
class QCmnHeaderView;

namespace GUI_SKIN {
class CSkinEntry;
}

// Draws one progress cell. The model owns one per row and frees it with
// the row.
class QUpgradeProgressItem
{
public:
    explicit QUpgradeProgressItem(OvContainer *container);

    // Percent kept within 0 to 100.
    void setProgress(int percent, bool success);
    void paint(QPainter *painter, const QStyleOptionViewItem &option) const;
    // Both or neither; whether they were taken.
    bool setIcons(const QPixmap *success, const QPixmap *failure);
    void setColors(const QColor &completed, const QColor &failed, const QColor &trough, const QColor &fill);

    int progress() const { return m_progress; }
    bool success() const { return m_success; }
    // What the cell shows now: the bar below 100, then the outcome.
    bool showsCompleted() const { return m_progress >= 100 && m_success; }
    bool showsFailed() const { return m_progress >= 100 && !m_success; }

    // The trough and fill of a cell below 100 %; an empty fill when too
    // little is done to show.
    static QRect troughRect(const QRect &cell);
    static QRect fillRect(const QRect &trough, int progress);

private:
    QPixmap m_successPixmap;
    QPixmap m_failurePixmap;
    OvContainer *m_container;
    GUI_SKIN::CSkinEntry *m_skin = nullptr;
    QColor m_completedColor;
    QColor m_failedColor;
    QColor m_troughColor;
    QColor m_fillColor;
    QFont m_font;
    int m_progress = 0;
    bool m_success = false;
};

Q_DECLARE_METATYPE(QUpgradeProgressItem *)

class QUpgradeListModel : public QSetupListModel
{
    Q_OBJECT

public:
    static constexpr int kRecordRole = Qt::UserRole + 1;

    QUpgradeListModel(QObject *parent, int columnCount, OvContainer *container);
    ~QUpgradeListModel() override;

    void addUpgradeInfo(int row, UPGRADE_INFO_T info);
    // False when no row has the record's guid.
    bool updateUpgradeInfo(UPGRADE_INFO_T info);
    bool findUpgradeInfo(const UPGRADE_INFO_T &info, QModelIndex *index) const;
    bool containsUpgradeInfo(UPGRADE_INFO_T info) const;
    QModelIndexList checkedIndexes(int column) const;

    QUpgradeProgressItem *progressItem(int row) const;
};

class QUpgradeItemDelegate : public QCmnSetupTableStyledItemDelegate
{
    Q_OBJECT

public:
    using QCmnSetupTableStyledItemDelegate::QCmnSetupTableStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

class QUpgradeTblView : public QSetupTableBase
{
    Q_OBJECT

public:
    static constexpr int kRowHeight = 34;

    QUpgradeTblView(QWidget *parent, OvContainer *container);
    ~QUpgradeTblView() override;

    // row -1 appends; a second row for the same guid is not added.
    void addUpgradeInfo(int row, const UPGRADE_INFO_T &info);
    bool updateUpgradeInfo(const UPGRADE_INFO_T &info);
    // The record as added; a default record for a row without one.
    UPGRADE_INFO_T upgradeInfoAt(const QModelIndex &index) const;
    int rowCount() const;
    void removeRow(const QModelIndex &index);
    void updateColumnWidths() override;

    QUpgradeListModel *upgradeModel() const { return m_model; }
    QCmnHeaderView *header() const { return m_header; }

private:
    QUpgradeListModel *m_model = nullptr;
    QCmnHeaderView *m_header = nullptr;
};
