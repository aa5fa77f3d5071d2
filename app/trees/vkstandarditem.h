// The row of every side-panel tree and of the decoder storage tree: a
// QStandardItem that is also a QObject, so that a device record's queued
// signalUpdate() reaches it, with the custom data roles the trees share.
//
// Role 258 carries the row's object as a plain pointer (LPDEVICE_INFO,
// LPDEVICE_GROUP_INFO, PFAVORITE_STRUCT, pst_map, pst_map_group) for the drag data;
// that record may be freed while the row stays, so no tree follows it: every
// look-up goes through the row's key in role 260 instead.
#pragma once

#include <QObject>
#include <QStandardItem>

class IHubDevices;
class IHubPreferences;
namespace GUI_SKIN {
class CSkinEntry;
}

namespace UI {

namespace TreeRole {
enum : int {
    Kind = Qt::UserRole + 1,            // 257, an ItemKind
    Object = Qt::UserRole + 2,          // 258, the plain pointer; never followed
    Animation = Qt::UserRole + 3,       // 259, a UI::QAnimateImage
    Key = Qt::UserRole + 4,             // 260, the object's key
    StorageEntry = Qt::UserRole + 5,    // 261, a PDI_PATH by value
    ChannelNumber = Qt::UserRole + 6,   // 262, a decoder channel's number
    LastChannelNumber = Qt::UserRole + 7 // 263, the same for a device's last channel
};
}

namespace ItemKind {
enum : int {
    Group = 0,
    Device = 1,
    Channel = 2,
    Favorite = 3,
    Map = 4,
    MapGroup = 5,
    StorageFolder = 6,
    StorageFile = 7
};
}

class QVkStandardItem : public QObject, public QStandardItem
{
    Q_OBJECT

public:
    QVkStandardItem();
    explicit QVkStandardItem(const QString &text);
    QVkStandardItem(const QIcon &icon, const QString &text);
    QVkStandardItem(int rows, int columns = 1);
    ~QVkStandardItem() override;

    // The model's prototype makes the rows a move brings: tree items again,
    // on the prototype's hub.
    QStandardItem *clone() const override;

    // Where slotUpdate finds the row's record and the skin's icons; a row
    // without them stays as it is.
    void setHub(const IHubDevices *devices, const IHubPreferences *preferences);

    int kind() const { return data(TreeRole::Kind).toInt(); }
    QString key() const { return data(TreeRole::Key).toString(); }

public slots:
    // Follows the registered record of the row's key: name, icon, enabled
    // state, and for a recorder its channel rows. Kinds 1, 2 and 6 react.
    void slotUpdate();

private:
    const IHubDevices *m_devices = nullptr;
    const IHubPreferences *m_preferences = nullptr;
};

// The skin icon of that number; a null icon without a skin or that icon.
QIcon treeSkinIcon(GUI_SKIN::CSkinEntry *skin, quint16 number);

// Registers the plain pointer types of role 258 with stream operators that
// write the address, so that a move inside a tree carries the role along.
// The main window calls it once at start; later calls do nothing.
void registerTreeItemTypes();

} // namespace UI
