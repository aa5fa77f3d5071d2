// A cell value of the device lists that draws an expand arrow, a device
// icon and the text beside them, in place of a plain text. A plain value:
// copied in and out of model cells; its pictures belong to the skin.
#pragma once

#include <QMetaType>
#include <QString>

class OvContainer;
class QFont;
class QPainter;
class QPixmap;
class QIcon;
class QStyleOptionViewItem;

namespace GUI_SKIN {
class CSkinEntry;
}

class QDeviceTblImageItem
{
public:
    QDeviceTblImageItem() = default;
    // The arrow flag is dropped for a child row.
    QDeviceTblImageItem(OvContainer *container, const QString &text, quint8 arrow, quint8 child);

    // Closed and open arrow, three pictures of the device icon, three of
    // the second icon; refused (nothing kept) when an icon is missing.
    bool setImages(QPixmap *closedArrow, QPixmap *openArrow, QIcon *icon2, QIcon *icon3, QIcon *icon4,
                   QIcon *icon5, QIcon *icon6, QIcon *icon7);
    // Only an item with pictures may be painted.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, int arrowIndex, int alignment,
               const QFont &font);

    bool hasPictures() const { return m_arrows[0] && m_arrows[1] && m_icons[0]; }
    QString text() const { return m_text; }
    int textWidth() const { return m_textWidth; }
    int iconWidth() const { return m_iconWidth; }
    int iconHeight() const { return m_iconHeight; }
    quint8 arrowFlag() const { return m_arrow; }
    quint8 childFlag() const { return m_child; }

private:
    QPixmap *m_arrows[2] = {nullptr, nullptr};
    QIcon *m_icons[6] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    OvContainer *m_container = nullptr;
    GUI_SKIN::CSkinEntry *m_skin = nullptr;
    QString m_text;
    int m_iconWidth = -1;
    int m_iconHeight = -1;
    int m_textWidth = 0;
    quint8 m_arrow = 1;
    quint8 m_child = 0;
};

Q_DECLARE_METATYPE(QDeviceTblImageItem)
