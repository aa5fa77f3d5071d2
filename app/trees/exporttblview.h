// The table of the export dialogs. Type 0: a check list of a device and its
// channels, from which the clip export dialog reads the checked channel
// numbers. Type 1: the export tasks with NAME, SIZE, PROGRESSION and VIEW;
// a click on a task's VIEW text ("Cancel", "Open" or "Retry") is reported
// with the task's record.
#pragma once

#include "commonchecktblview.h"
#include "eventtypetblview.h"

#include <devices/deviceinfo.h>
#include <media/exporttaskinfo.h>

#include <bitset>

class QAbstractItemModel;

class QExportTblDelegate : public QEventTypeTblDelegate
{
    Q_OBJECT

public:
    QExportTblDelegate(QAbstractItemView *view, int tableType, GUI_SKIN::CSkinEntry *skin);
    ~QExportTblDelegate() override;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;

    // Where a release takes the row's check box.
    QRect checkHitRect(const QStyleOptionViewItem &option) const;
    // Where a release takes a VIEW cell's text.
    QRect viewTextHitRect(const QStyleOptionViewItem &option, const QModelIndex &index) const;

protected:
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

private:
    void paintTaskCell(QPainter *painter, const QStyleOptionViewItem &option,
                       const QModelIndex &index) const;
};

class QExportTblView : public QCommonCheckTblView
{
    Q_OBJECT

public:
    static constexpr int kChannelBits = 128;
    using ChannelSet = std::bitset<kChannelBits>;

    // Shows the model *holder points to; when that is null, makes one
    // without parent and stores it there, so the rows outlive the view and
    // every later view built on the holder shows the same rows. The holder's
    // owner deletes the model.
    QExportTblView(QAbstractItemModel **holder, QWidget *parent, GUI_SKIN::CSkinEntry *skin,
                   bool checkable, int tableType);
    // With a model of its own; an Escape release clears the selection.
    QExportTblView(QWidget *parent, GUI_SKIN::CSkinEntry *skin, bool checkable, int tableType);
    ~QExportTblView() override;

    // row -1 appends; a task or device already listed is skipped.
    void addTask(int row, const EXPORT_TASK_INFO &task);
    void updateTask(const EXPORT_TASK_INFO &task);
    void removeTask(const EXPORT_TASK_INFO &task);
    void addDevice(int row, const TySpDeviceInfo &device, bool checked);
    void setDeviceChecked(const TySpDeviceInfo &device, bool checked);
    // The channel numbers of the checked channel rows (type 0 only); a
    // number outside 0..127 is left out.
    ChannelSet checkedChannels() const;
    void setAllChecked(bool checked);

signals:
    void selectionHasChanged(bool isEmpty);
    void signalExportStatusUserChange(EXPORT_TASK_INFO task);

public slots:
    void slotSelectAllCheckBox(bool bCheck);
    void slotCheckClicked(int nRow, bool bCheck);
    void slotTextClicked(const QModelIndex &index, QString &string);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setUp(QCommonTblListModel *model);
    static QStringList titlesOf(int tableType);
    TySpDeviceInfo deviceAt(int row) const;

    bool m_ownModel = false;
};
