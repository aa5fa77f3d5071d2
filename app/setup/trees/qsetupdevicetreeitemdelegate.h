// The row painter of the setup device tree: check box, branch icon, device
// icon and label in the tree column, plain text elsewhere, and the mouse on
// check boxes and expanders; and the icon-and-label value the model keeps in
// the first cell of device, channel and stream rows.
#pragma once

#include "qcmnsetuptreestyleditemdelegate.h"

#include <QMap>
#include <QMetaType>
#include <QSharedPointer>
#include <QSize>
#include <QString>

class OvContainer;
class QIcon;
class QTreeView;

class QSetupDeviceTreeImageItem
{
public:
    // Icon kinds.
    enum Kind : quint8 { kCamera = 0, kRecorder = 1, kPtzCamera = 2 };

    QSetupDeviceTreeImageItem();
    QSetupDeviceTreeImageItem(OvContainer *container, const QString &text, quint8 kind);

    // Icon of variant (0 normal, 1 greyed, 2 warning), then the label elided
    // to what is left of option.rect; the label keeps the elided text.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, int variant, int alignment,
               const QFont &font);

    QString text() const { return *m_text; }
    quint8 kind() const { return m_kind; }
    // Slot kind * 3 + variant; null when the skin lacks the icons.
    QIcon *icon(int slot) const { return slot >= 0 && slot < 9 ? m_icons[slot] : nullptr; }
    QSize iconSize() const { return QSize(m_iconWidth, m_iconHeight); }

private:
    QIcon *m_icons[9] = {};
    OvContainer *m_container = nullptr;
    GUI_SKIN::CSkinEntry *m_skin = nullptr;
    // Shared by the copies a QVariant hands out, so what paint elides stays.
    QSharedPointer<QString> m_text;
    int m_iconWidth = -1;
    int m_iconHeight = -1;
    quint8 m_kind = kCamera;
};
Q_DECLARE_METATYPE(QSetupDeviceTreeImageItem)

class QSetupDeviceTreeItemDelegate : public QCmnSetupTreeStyledItemDelegate
{
    Q_OBJECT

public:
    QSetupDeviceTreeItemDelegate(QTreeView *view, OvContainer *container);
    ~QSetupDeviceTreeItemDelegate() override;

    void setMode(quint8 mode);
    quint8 mode() const { return m_mode; }
    void setCheckBoxEnabled(bool enabled) { m_checkBox = enabled; }
    bool isCheckBoxEnabled() const { return m_checkBox; }
    // Kind of a column: 0 (or none) the tree column, 1 to 5 text.
    QMap<quint8, quint8> columnKinds() const { return m_columnKinds; }
    // Where a release toggles the check box of a cell with that option.
    QRect checkBoxRect(const QStyleOptionViewItem &option) const;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

signals:
    // Declared for the pages that listen; never emitted.
    void signalCheckClicked(int, bool);

private:
    void toggleExpanded(const QModelIndex &index) const;

    QTreeView *m_tree;
    QMap<quint8, quint8> m_columnKinds;
    quint8 m_mode = 0;
    bool m_checkBox = false;
};
