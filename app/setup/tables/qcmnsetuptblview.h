// The one-column list table of the setup pages: registered devices,
// favourites or discovered devices, each row shown by its name, with an
// optional check box, filtered by the page's search text. A record that
// the table holds already (by its identity) is not added twice.
#pragma once

#include "qcmnsetuptablestyleditemdelegate.h"
#include "qsetuptablebase.h"
#include "setupfilterproxy.h"
#include "setuplistmodel.h"

#include <database/records.h>
#include <devices/deviceinfo.h>

#include <QColor>
#include <QModelIndexList>
#include <QPen>
#include <QStandardItemModel>
#include <QTableView>

class OvContainer;
class QCmnHeaderView;
class QDeviceInfo;

namespace GUI_SKIN {
class CSkinEntry;
}

class QCmnSetupListModel : public QSetupListModel
{
    Q_OBJECT

public:
    static constexpr int kCheckRole = Qt::UserRole + 1;
    static constexpr int kRecordRole = Qt::UserRole + 10;

    QCmnSetupListModel(QObject *parent, int columnCount, OvContainer *container);
    ~QCmnSetupListModel() override;

    // The same record: equal run-time identifier, equal favourite key (an
    // empty record never matches), equal model full name.
    bool findRow(const TySpDeviceInfo &device, QModelIndex *index) const;
    bool findRow(const TySpFavoriteInfo &favorite, QModelIndex *index) const;
    bool findRow(QDeviceInfo *discovered, QModelIndex *index) const;
    template <typename Record> bool containsRow(const Record &record) const { return findRow(record, nullptr); }

    void addRow(int row, const TySpDeviceInfo &device);
    void addRow(int row, const TySpFavoriteInfo &favorite);
    void addRow(int row, QDeviceInfo *discovered);
    bool updateRow(const TySpDeviceInfo &device);
    bool updateRow(const TySpFavoriteInfo &favorite);
    bool updateRow(QDeviceInfo *discovered);
    template <typename Record> bool setRowChecked(const Record &record, bool checked)
    {
        QModelIndex found;
        return findRow(record, &found) && setChecked(found, checked);
    }
    template <typename Record> bool removeRowOf(const Record &record)
    {
        QModelIndex found;
        return findRow(record, &found) && removeRow(found.row());
    }

    bool setAllChecked(bool checked);
    bool setChecked(const QModelIndex &index, bool checked);
    bool isRowChecked(int row) const;
    QModelIndexList checkedIndexes(int column) const;
    void clearRows();
    void removeRowAt(int row);

    void setCheckable(bool checkable) { m_checkable = checkable; }
    bool isCheckable() const { return m_checkable; }
    void setRowFont(const QFont &font) { m_font = font; }

    // The row texts of the three kinds.
    static QString rowText(const TySpDeviceInfo &device);
    static QString rowText(const TySpFavoriteInfo &favorite);
    static QString rowText(QDeviceInfo *discovered);

    static TySpDeviceInfo deviceOf(const QModelIndex &index);
    static TySpFavoriteInfo favoriteOf(const QModelIndex &index);
    static QDeviceInfo *discoveredOf(const QModelIndex &index);

private:
    void insertRecordRow(int row, const QString &text, const QVariant &record);
    bool rewriteRow(const QModelIndex &found, const QString &text, const QVariant &record);

    bool m_checkable = false;
};

class QCmnSetupListProxyModel : public QSetupListFilterProxy
{
public:
    using QSetupListFilterProxy::QSetupListFilterProxy;
};

class QCmnSetupTblView;

class QCmnSetupTblItemDelegate : public QCmnSetupTableStyledItemDelegate
{
    Q_OBJECT

public:
    QCmnSetupTblItemDelegate(QCmnSetupTblView *view, OvContainer *container);
    ~QCmnSetupTblItemDelegate() override;

    void setCheckable(bool checkable) { m_checkable = checkable; }
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // A release inside the box toggles it and emits signalCheckClicked;
    // never consumed.
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

    // Where the box of a cell lies.
    QRect checkBoxRect(const QStyleOptionViewItem &option) const;

signals:
    void signalCheckClicked(int selectRow, bool bCheck);

private:
    QCmnSetupTblView *m_table;
    bool m_checkable = false;
};

class QCmnSetupTblView : public QSetupTableBase
{
    Q_OBJECT

public:
    static constexpr int kRowHeight = 34;

    // The parent page's slotCheckClicked(int, bool), when it has one,
    // hears every check-box click.
    QCmnSetupTblView(QWidget *parent, OvContainer *container, bool checkable);
    ~QCmnSetupTblView() override;

    int rowCount() const;
    void clearRows();
    void removeRowAt(int row);
    bool isRowChecked(int row) const;
    void setAllChecked(bool checked);
    void setBackgroundColor(const QColor &colour);
    bool setRowColors(const QColor &normal, const QColor &flagged, const QColor &selected, const QColor &fourth);

    // A record is a registered device, a favourite or a discovered device;
    // the model tells its row by the record's kind.
    // row -1 appends; an empty record, or one the table holds already, is not added.
    template <typename Record> void addRecord(int row, const Record &record)
    {
        if (!m_model || !record || m_model->containsRow(record))
            return;
        m_model->addRow(row < 0 ? m_model->rowCount() : row, record);
        updateColumnWidths();
    }
    template <typename Record> void updateRecord(const Record &record)
    {
        if (m_model)
            m_model->updateRow(record);
    }
    template <typename Record> void setRecordChecked(const Record &record, bool checked)
    {
        if (m_model && record)
            m_model->setRowChecked(record, checked);
    }
    template <typename Record> void removeRecord(const Record &record)
    {
        if (m_model)
            m_model->removeRowOf(record);
    }
    template <typename Record> bool hasRecord(const Record &record) const
    {
        return m_model && m_model->containsRow(record);
    }

    // By the row as shown (after the filter).
    TySpDeviceInfo deviceAt(int row) const;
    TySpFavoriteInfo favoriteAt(int row) const;
    QDeviceInfo *discoveredDeviceAt(int row) const;
    TySpDeviceInfo deviceAtIndex(const QModelIndex &index) const;
    TySpFavoriteInfo favoriteAtIndex(const QModelIndex &index) const;
    QDeviceInfo *discoveredDeviceAtIndex(const QModelIndex &index) const;

    QCmnSetupListModel *listModel() const { return m_model; }
    QCmnSetupListProxyModel *filterModel() const { return m_filter; }
    QCmnSetupTblItemDelegate *painter() const { return m_painter; }
    QCmnHeaderView *header() const { return m_header; }

    QSize minimumSizeHint() const override;
    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void selectionAll();

public slots:
    void slotKeyboardSearch(QString search);

protected:
    // The source's rows: the ruled lines alone while the filter hides all.
    bool hasRows() const override;

private:
    void updateColumnWidths() override;
    QModelIndex sourceIndex(const QModelIndex &index) const;

    QCmnSetupListModel *m_model = nullptr;
    QCmnSetupListProxyModel *m_filter = nullptr;
    QCmnSetupTblItemDelegate *m_painter = nullptr;
    QCmnHeaderView *m_header = nullptr;
};
