// The item description: the XML kept in a map item record's _ext_info, which
// holds everything about how the item is drawn. New descriptions come from
// the two templates; a stored one is changed only in the values the item
// owns, so the device key, event settings, circle and link target survive.
//
// Stored and imported descriptions are outside input: malformed text reads as
// an empty document, and a number that is not finite (or beyond any map's
// size) reads as 0, so nothing is ever placed at NaN.
#pragma once

#include <QColor>
#include <QDomDocument>
#include <QDomElement>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QVector>

#include <functional>

namespace MapDescription {

// The record's _type of the two kinds of description.
constexpr int kCamType = 1;
constexpr int kLinkMapType = 3;

QString camTemplate();
QString linkMapTemplate();

// The parsed text; an empty document when it is not well-formed.
QDomDocument parse(const QString &text);
// The whole document, one space of indent per level, the XML declaration
// first. Attributes come in the templates' order (unknown ones after them,
// by name), so equal descriptions are equal texts.
QString serialize(const QDomDocument &doc);

// An attribute as a real; 0 when missing, not a number, not finite or
// beyond +-1e9.
qreal readReal(const QDomElement &e, const QString &attribute);
// An attribute's number truncated to an integer whose low 32 bits are ARGB.
QColor readColor(const QDomElement &e, const QString &attribute);
// The text of the element's first child; empty without one.
QString readText(const QDomElement &e);
// Replaces the element's first child by a text node of text.
void setText(QDomElement e, const QString &text);
// A real as the shortest text that reads back to it.
QString realText(qreal v);
// A colour as the decimal text of its ARGB value.
QString colorText(const QColor &c);

// A new camera description for the device's unique key at scene point p.
QString makeCamDescription(const QString &deviceKey, bool ptz, bool useAlert, int alertSec,
                           const QPointF &p);
// A new link description for the target map's key at scene point p.
QString makeLinkMapDescription(const QString &targetMapKey, const QPointF &p);

// What an item hands back of itself.
struct ItemState {
    QPointF pos;
    QSizeF imageSize;
    QString imagePath;
    QColor borderColor;
    QSizeF bgSize;
    QColor bgColor;
    QColor nameBgColor;
    QColor nameColor;
    bool camera = false;  // only then the range values below
    qreal direction = 0;
    qreal radius = 0;
    qreal angle = 0;
};
// The stored description with only the item's own values replaced.
QString writeBack(const QString &stored, const ItemState &state);
struct ItemLook;
// writeBack for each text in place; a long list is shared among a few
// threads (each text is its own, and the round trip touches nothing else).
// A job with a look also gets readLook of its new text as lookType.
struct WriteBackJob {
    QString *text = nullptr;
    ItemState state;
    ItemLook *look = nullptr;
    int lookType = kCamType;
};
// meanwhile, when given, runs once on the calling thread while the others
// write.
void writeBackEach(const QVector<WriteBackJob> &jobs, const std::function<void()> &meanwhile = {});

// What the view and the docks read of a description.
struct ItemLook {
    QPointF pos;
    QSizeF size;
    QString imagePath;
    QColor borderColor;
    bool rectBackground = false;  // bg "type" exactly "rect": the two below apply
    QColor bgColor;
    QSizeF bgSize;
    QColor nameBgColor;
    QColor nameColor;
    // Camera descriptions.
    QString deviceKey;
    qreal direction = 0;
    qreal radius = 0;
    qreal angle = 0;
    QColor rangeColor;
    QColor pieColor;
    // Link descriptions.
    QString linkMapKey;
};
// The description read as a camera (kCamType) or link (kLinkMapType) item.
ItemLook readLook(const QString &text, int type);
// The same of a parsed description: one parse serves several readers.
ItemLook readLook(const QDomDocument &doc, int type);

struct ItemAlert {
    bool useAlert = true;
    int alertSec = 0;
};
// A missing "use_alert" is on and a missing "alert_sec" is defaultSec.
ItemAlert readAlert(const QString &text, int defaultSec);
ItemAlert readAlert(const QDomDocument &doc, int defaultSec);

// The device key or the target map key of a description; empty when none.
QString camDeviceKey(const QString &text);
QString linkMapKey(const QString &text);
QString camDeviceKey(const QDomDocument &doc);
QString linkMapKey(const QDomDocument &doc);

} // namespace MapDescription
