// The data side of the event policy table: cells that carry their row's
// shared policy and, in the combo-box columns, the box that edits them; the
// model with its tick marks and the registry of those boxes; the proxy that
// sorts and filters the rows by a search expression. GUI thread only.
#pragma once

#include <database/eventpolicy.h>
#include <setup/tables/setupfilterproxy.h>

#include <QFont>
#include <QMap>
#include <QModelIndexList>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QReadWriteLock>
#include <QStandardItem>
#include <QStandardItemModel>

class QWidget;

namespace GUI_SKIN {
class CSkinEntry;
}

namespace UI {
class CSkinHolder;
class QColorComboBox;
}

class QEventTblItem : public QStandardItem
{
public:
    QEventTblItem();
    explicit QEventTblItem(const QString &text);
    QEventTblItem(const QIcon &icon, const QString &text);
    QEventTblItem(int rows, int columns);
    ~QEventTblItem() override;

    // The box shown in this cell (event in, event out); not owned.
    UI::QColorComboBox *editor() const { return m_editor; }
    void setEditor(UI::QColorComboBox *editor) { m_editor = editor; }

private:
    UI::QColorComboBox *m_editor = nullptr;
};

class QEventTblModel : public QStandardItemModel
{
    Q_OBJECT

public:
    // Roles on every cell of a row.
    static constexpr int kKindRole = 257;    // bits: 1 text, 2 check box, 4 combo box, 8 add-more
    static constexpr int kCheckRole = 258;   // column 0: 2 ticked, 0 not
    static constexpr int kPolicyRole = 259;  // TySpEventPolicy
    static constexpr int kEditorRole = 260;  // the cell's UI::QColorComboBox pointer
    enum Kind { kText = 1, kCheckBox = 2, kComboBox = 4, kAddMore = 8 };

    QEventTblModel(QObject *parent, int columns, UI::CSkinHolder *holder);
    ~QEventTblModel() override;

    QFont itemFont() const { return m_font; }
    // Every item enabled, selectable and draggable, in the model's font.
    void insertRow(int row, const QList<QStandardItem *> &items);
    // A disabled cell is left alone.
    void setRowCheck(int row, int column, bool ticked);
    QModelIndexList tickedRows() const;

    void registerEditor(UI::QColorComboBox *box, const QModelIndex &cell);
    bool unregisterEditor(UI::QColorComboBox *box);
    UI::QColorComboBox *findEditor(const QModelIndex &cell) const;
    // The cell of the item the box carries as its owner.
    QModelIndex indexOfEditor(UI::QColorComboBox *box) const;
    // The add-more button drawn in a text cell was clicked.
    static void emitAddMoreClicked(QStandardItem *item);

signals:
    void signalClickedAddMoreButton(const QModelIndex &index);

public slots:
    void slotClickedComboBoxAdddMoreButton(UI::QColorComboBox *box);

private:
    UI::CSkinHolder *m_holder;
    GUI_SKIN::CSkinEntry *m_skin = nullptr;
    QFont m_font;
    mutable QReadWriteLock m_editorLock;
    // The cell follows its row when rows above it go; a removed row's entry
    // is dropped, and so is a deleted box's.
    struct EditorEntry {
        QPointer<QWidget> box;
        QPersistentModelIndex cell;
    };
    void dropRemovedRows(const QModelIndex &parent, int first, int last);
    QMap<QWidget *, EditorEntry> m_editors;
};

class QEventTblProxyModel : public QSetupTreeFilterProxy
{
public:
    using QSetupTreeFilterProxy::QSetupTreeFilterProxy;
};
