/*
 * Keeps a side-panel row in step with its device record and lets pointer roles pass through a data
 * stream. slotUpdate finds the record by the row's key, takes the name from it, and picks icon and
 * enabled state from the live status, or from the record's own connect status when there is no
 * live one. An update can reach other rows: a recorder may rewrite its channel rows, and a
 * recording channel lights the recorder above it. setHub has to come before the first update, and
 * registerTreeItemTypes before a pointer role is streamed.
 */
#include "vkstandarditem.h"

#include <config/hubinterfaces.h>
#include <database/records.h>
#include <devices/devicestatus.h>
#include <session/deviceeventmanager.h>
#include <skin/skinentry.h>
#include <skin/skinids.h>

#include <QDataStream>
#include <QMetaType>

// Role 258 crosses a move inside a tree as its address: the row is rebuilt
// in the same process, and the address is never followed (role 260 is).
namespace {

template <typename Pointer>
void writeAddress(QDataStream &out, Pointer pointer)
{
    // Written as 64 bits whatever the pointer size; readAddress must read the same width or the
    // rest of the stream shifts.
    out << quint64(reinterpret_cast<quintptr>(pointer));
}

template <typename Pointer>
void readAddress(QDataStream &in, Pointer &pointer)
{
    // Starting at zero, a stream that ends early yields a null pointer.
    quint64 address = 0;
    in >> address;
    pointer = reinterpret_cast<Pointer>(quintptr(address));
}

} // namespace

// The metatype system streams pointer roles through these operators, one pair per type. Without
// the output one a pointer would convert to bool and its address would be lost.
QDataStream &operator<<(QDataStream &out, DEVICE_INFO *const &p)
{
    writeAddress(out, p);
    return out;
}
QDataStream &operator>>(QDataStream &in, DEVICE_INFO *&p)
{
    readAddress(in, p);
    return in;
}
QDataStream &operator<<(QDataStream &out, DEVICE_GROUP_INFO *const &p)
{
    writeAddress(out, p);
    return out;
}
QDataStream &operator>>(QDataStream &in, DEVICE_GROUP_INFO *&p)
{
    readAddress(in, p);
    return in;
}
QDataStream &operator<<(QDataStream &out, FAVORITE_STRUCT *const &p)
{
    writeAddress(out, p);
    return out;
}
QDataStream &operator>>(QDataStream &in, FAVORITE_STRUCT *&p)
{
    readAddress(in, p);
    return in;
}
QDataStream &operator<<(QDataStream &out, st_map *const &p)
{
    writeAddress(out, p);
    return out;
}
QDataStream &operator>>(QDataStream &in, st_map *&p)
{
    readAddress(in, p);
    return in;
}
QDataStream &operator<<(QDataStream &out, st_map_group *const &p)
{
    writeAddress(out, p);
    return out;
}
QDataStream &operator>>(QDataStream &in, st_map_group *&p)
{
    readAddress(in, p);
    return in;
}

namespace UI {

namespace {

enum class Look { Normal, Warning, Recording };

// The recorder test comes before the PTZ test, so a recorder with the PTZ flag set still gets a
// recorder icon: true, true, Warning gives kIconListRecorderWarning.
quint16 iconFor(bool recorder, bool ptz, Look look)
{
    switch (look) {
    case Look::Normal:
        return recorder ? GUI_SKIN::kIconListRecorder
               : ptz    ? GUI_SKIN::kIconListPtz
                        : GUI_SKIN::kIconListDevice;
    case Look::Warning:
        return recorder ? GUI_SKIN::kIconListRecorderWarning
               : ptz    ? GUI_SKIN::kIconListPtzWarning
                        : GUI_SKIN::kIconListDeviceWarning;
    case Look::Recording:
        break;
    }
    return recorder ? GUI_SKIN::kIconRecordRecorder
           : ptz    ? GUI_SKIN::kIconListPtzRecording
                    : GUI_SKIN::kIconRecord;
}

// What an update reads: the registered records and the skin.
struct ItemHub {
    const IHubDevices &devices;
    GUI_SKIN::CSkinEntry *skin;
};

// A number the skin has no icon for clears the row's icon, since treeSkinIcon then returns a null
// one.
void setSkinIcon(const ItemHub &hub, QStandardItem *item, quint16 number)
{
    item->setIcon(treeSkinIcon(hub.skin, number));
}

TySpDeviceInfo registeredRecord(const ItemHub &hub, const QStandardItem *item)
{
    // lightRecorderParent passes a row's parent here, which is null for a top-level row.
    if (!item)
        return {};
    const QString key = item->data(TreeRole::Key).toString();
    return key.isEmpty() ? TySpDeviceInfo() : hub.devices.getDeviceInfo(key);
}

TySpDevStatus statusOf(const QString &key)
{
    TySpDevStatus status;
    if (!QDeviceEventManager::instance()->FindDeviceStatus(key, status))
        return {};
    return status;
}

// The channel rows of a recorder row: each registered one takes the icon
// of its own PTZ flag and the enabled state.
void setChannelRows(const ItemHub &hub, QStandardItem *item, Look look, bool enabled)
{
    for (int row = 0; row < item->rowCount(); ++row) {
        QStandardItem *child = item->child(row);
        const TySpDeviceInfo record = registeredRecord(hub, child);
        if (!record)
            continue;
        setSkinIcon(hub, child, iconFor(false, record->IsPtzEnable(), look));
        child->setEnabled(enabled);
    }
}

// A recording channel lights its recorder's row.
void lightRecorderParent(const ItemHub &hub, QStandardItem *item)
{
    if (item->data(TreeRole::Kind).toInt() != ItemKind::Channel)
        return;
    QStandardItem *parent = item->parent();
    const TySpDeviceInfo record = registeredRecord(hub, parent);
    // The parent is lit only if its own key leads to a record of a recorder type.
    if (!record || !DEVICE_INFO::IsRecorderType(record->GetDeviceType()))
        return;
    setSkinIcon(hub, parent, GUI_SKIN::kIconRecordRecorder);
    parent->setEnabled(true);
}

} // namespace

QVkStandardItem::QVkStandardItem() = default;
QVkStandardItem::QVkStandardItem(const QString &text) : QStandardItem(text) {}
QVkStandardItem::QVkStandardItem(const QIcon &icon, const QString &text) : QStandardItem(icon, text) {}
QVkStandardItem::QVkStandardItem(int rows, int columns) : QStandardItem(rows, columns) {}
QVkStandardItem::~QVkStandardItem() = default;

// The copy takes only the hub pointers, not text or roles, which the model fills in from the drag
// data. Without the override QStandardItem would make a plain item that has no slotUpdate.
QStandardItem *QVkStandardItem::clone() const
{
    auto *copy = new QVkStandardItem;
    copy->setHub(m_devices, m_preferences);
    return copy;
}

void QVkStandardItem::setHub(const IHubDevices *devices, const IHubPreferences *preferences)
{
    // Both are borrowed and must outlive the row. The skin is not kept: slotUpdate asks for it
    // each time, so a changed skin shows at the next update.
    m_devices = devices;
    m_preferences = preferences;
}

void QVkStandardItem::slotUpdate()
{
    if (!m_devices || !m_preferences)
        return;
    const ItemHub hub{*m_devices, m_preferences->getSkin()};
    const int itemKind = kind();
    if (itemKind == ItemKind::StorageFolder) {
        setSkinIcon(hub, this, GUI_SKIN::kIconListRecorderRegistered);
        return;
    }
    if (itemKind != ItemKind::Device && itemKind != ItemKind::Channel)
        return;
    const TySpDeviceInfo record = registeredRecord(hub, this);
    if (!record)
        return;

    const QString name = record->GetDeviceName(true);
    if (text() != name)
        setText(name);

    const int type = record->GetDeviceType();
    const bool recorder = DEVICE_INFO::IsRecorderType(type);
    const bool channel = DEVICE_INFO::IsChildType(type);
    const bool ptz = record->IsPtzEnable();
    // -1 means that no branch chose an icon and the current one stays; quint16 could not hold it.
    int icon = -1;

    // A live status outranks the connect status. With GetFlagC true the row is enabled and
    // recording decides the icon: an idle PTZ device gets kIconListPtz, a recording one
    // kIconListPtzRecording.
    if (const TySpDevStatus status = statusOf(record->GetUuid())) {
        if (status->GetFlagC()) {
            setEnabled(true);
            if (!status->IsRecording()) {
                icon = iconFor(recorder, ptz, Look::Normal);
                if (recorder) {
                    // Channels report recording that the recorder does not.
                    for (const TySpDeviceInfo &child : record->GetChildren()) {
                        const TySpDevStatus childStatus = child ? statusOf(child->GetUuid()) : TySpDevStatus();
                        if (childStatus && childStatus->IsRecording()) {
                            icon = GUI_SKIN::kIconRecordRecorder;
                            break;
                        }
                    }
                }
            } else {
                icon = iconFor(recorder, ptz, Look::Recording);
                lightRecorderParent(hub, this);
            }
        } else if (channel) {
            // A channel follows its recorder's connection.
            const TySpDeviceInfo parent = m_devices->getDeviceInfo(record->GetParentUuid());
            const TySpDevStatus parentStatus = parent ? statusOf(parent->GetUuid()) : TySpDevStatus();
            // Without the recorder's record or status the channel row keeps its icon and state.
            // With both, it can be enabled although its own GetFlagC is false.
            if (parent && parentStatus) {
                setEnabled(parentStatus->GetFlagC());
                icon = iconFor(false, ptz, Look::Normal);
            }
        } else {
            setEnabled(false);
            icon = iconFor(recorder, ptz, Look::Normal);
            if (recorder)
                setChannelRows(hub, this, Look::Normal, false);
        }
    } else {
        // Reached only without a live status. For example, 2 on a PTZ device disables the row and
        // gives kIconListPtzWarning; on a recorder it also disables each registered channel row
        // and gives it a warning icon.
        switch (record->GetConnectStatus()) {
        case 0:
            setEnabled(false);
            icon = iconFor(recorder, ptz, Look::Normal);
            if (recorder)
                setChannelRows(hub, this, Look::Normal, false);
            break;
        case 1:
            setEnabled(true);
            icon = iconFor(recorder, ptz, Look::Normal);
            if (recorder)
                setChannelRows(hub, this, Look::Normal, true);
            break;
        case 2:
        case 3:
            setEnabled(false);
            icon = iconFor(recorder, ptz, Look::Warning);
            if (recorder)
                setChannelRows(hub, this, Look::Warning, false);
            break;
        case 4:
        case 5:
        case 7:
            setEnabled(true);
            // Unlike the cases above, this leaves a recorder's channel rows alone; a channel
            // lights its recorder instead.
            icon = iconFor(recorder, ptz, Look::Recording);
            lightRecorderParent(hub, this);
            break;
        default:
            // 6, 11 and anything unknown leave the row as it is.
            break;
        }
    }
    if (icon >= 0)
        setSkinIcon(hub, this, quint16(icon));
}

QIcon treeSkinIcon(GUI_SKIN::CSkinEntry *skin, quint16 number)
{
    GUI_SKIN::ICONIMG *icon = skin ? skin->get_icon_image(number) : nullptr;
    // The QIcon is returned by value, so rows hold no pointer into the skin.
    return icon && icon->icon ? *icon->icon : QIcon();
}

void registerTreeItemTypes()
{
    // The lambda initialises a static, so it runs on the first call only. Each type needs its
    // stream operators registered as well, or QVariant could not save or load the role.
    static const bool registered = [] {
        qRegisterMetaType<LPDEVICE_INFO>("LPDEVICE_INFO");
        qRegisterMetaType<LPDEVICE_GROUP_INFO>("LPDEVICE_GROUP_INFO");
        qRegisterMetaType<PFAVORITE_STRUCT>("PFAVORITE_STRUCT");
        qRegisterMetaTypeStreamOperators<LPDEVICE_INFO>();
        qRegisterMetaTypeStreamOperators<LPDEVICE_GROUP_INFO>();
        qRegisterMetaTypeStreamOperators<PFAVORITE_STRUCT>();
        qRegisterMetaType<pst_map>("pst_map");
        qRegisterMetaType<pst_map_group>("pst_map_group");
        qRegisterMetaTypeStreamOperators<pst_map>();
        qRegisterMetaTypeStreamOperators<pst_map_group>();
        return true;
    }();
    Q_UNUSED(registered);
}

} // namespace UI
