// The folders and files of a hardware decoder's SD card or USB storage, one
// level at a time: the dialog page lists a folder when the tree asks for it
// with sigSubSearch and reads the chosen path from it.
#pragma once

#include "sidetreelook.h"
#include "vktreeitemmodels.h"

#include <session/decfileentry.h>
#include <widgets/vktreeview.h>

#include <QList>
#include <QMetaType>

class QStandardItem;
class QVkMenu;
namespace GUI_SKIN {
class CSkinEntry;
}

typedef DEC_FILE_ENTRY PDI_PATH;
Q_DECLARE_METATYPE(DEC_FILE_ENTRY)

namespace UI {


class VkDECFileTreeView : public QVkTreeView
{
    Q_OBJECT

public:
    // Item data roles: the kind (6 folder, 7 anything else) and the entry.
    static constexpr int kKindRole = 257;
    static constexpr int kEntryRole = 261;
    static constexpr int kFolderKind = 6;
    static constexpr int kFileKind = 7;

    // skin: the look, the folder icon; a plain tree without one.
    VkDECFileTreeView(QWidget *parent, GUI_SKIN::CSkinEntry *skin);
    ~VkDECFileTreeView() override;

    // Appends the row of entry under parent (the model's invisible root for
    // the top level).
    void addFileItem(QStandardItem *parent, const PDI_PATH &entry);
    VkDECFileTreeItemModel *model() const { return m_model; }
    void clear();
    void removeChildren(QStandardItem *item);
    // The entries from the top-level one down to the current row; empty
    // without a current row.
    QList<PDI_PATH> currentPath() const;
    QList<PDI_PATH> getSelectPath() const { return currentPath(); }
    // The source item of a view index; null for none.
    QStandardItem *itemAt(const QModelIndex &viewIndex) const;

    void setOpacity(double opacity) override;

signals:
    void sigSubSearch(const QList<QStandardItem *> &lstParent);

public slots:
    void slotHeaderButtonClicked(const QString &text);
    // Never shows a menu: the storage tree has none.
    void showContextMenu(QPoint point, QModelIndex index);
    void sltExpanded(const QModelIndex &index);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    void setupView();

    VkDECFileTreeItemModel *m_model;
    QVkTreeItemProxyModel *m_proxy;
    SideTreeLook m_look;
    QVkMenu *m_menu = nullptr;
    GUI_SKIN::CSkinEntry *m_skin = nullptr;
};

} // namespace UI
