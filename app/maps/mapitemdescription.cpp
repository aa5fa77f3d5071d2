/*
 * Turns map items into XML text and back: a camera is a cam document, a link to another map a
 * linkmap document. New texts start from a template that is parsed, filled in through shared DOM
 * handles and serialized; stored texts take the same path with an item's current state, so parts
 * that are not rewritten carry over. Reading goes the other way, from text to document to a plain
 * look, alert or key. The batch writer runs the rewriting on several threads, which works because
 * each text gets a document of its own and the tables used in common are constant.
 */
#include "mapitemdescription.h"

#include "mapcommander.h"

#include <common/xml.h>

#include <QLocale>
#include <QStringList>
#include <QVector>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace MapDescription {

namespace {

// Beyond this a value is no position, size or angle of any map.
constexpr double kLargestValue = 1e9;

// The templates' attribute order, which the written text keeps.
const QStringList &attributeOrder()
{
    // Worker threads of writeBackEach reach this list through openTag at the same time. A
    // function-local static is initialised once even then, and afterwards it is only read.
    static const QStringList order{
        QStringLiteral("x"),         QStringLiteral("y"),          QStringLiteral("width"),
        QStringLiteral("height"),    QStringLiteral("type"),       QStringLiteral("border_rgba"),
        QStringLiteral("direction"), QStringLiteral("radius"),     QStringLiteral("angle"),
        QStringLiteral("range_rgba"), QStringLiteral("pie_rgba"),  QStringLiteral("bg_rgba"),
        QStringLiteral("rgba"),      QStringLiteral("use_alert"),  QStringLiteral("alert_sec")};
    return order;
}

// Returns the start tag without its closing bracket, so that serialize can end it with either "/>"
// or ">".
QString openTag(const QDomElement &e)
{
    // The attribute map promises no order, so names are sorted by rank to make equal documents
    // give equal text. Unlisted names share rank 15, the list's size, and follow the known ones
    // alphabetically: rgba, width and foo get ranks 12, 2 and 15 and come out as width, rgba, foo.
    const QDomNamedNodeMap attributes = e.attributes();
    QVector<QPair<int, QString>> names;
    for (int i = 0; i < attributes.count(); ++i) {
        const QString name = attributes.item(i).nodeName();
        const int rank = attributeOrder().indexOf(name);
        names.append({rank < 0 ? attributeOrder().size() : rank, name});
    }
    std::sort(names.begin(), names.end());
    QString out = QLatin1Char('<') + e.tagName();
    for (const auto &n : qAsConst(names)) {
        out += QLatin1Char(' ');
        out += n.second;
        out += QLatin1String("=\"");
        out += CXML::DomEscape(e.attribute(n.second), true);
        out += QLatin1Char('"');
    }
    return out;
}

// Also true for a node without children, which serialize has handled before it asks. A comment or
// processing instruction among the children makes it false.
bool onlyText(const QDomNode &node)
{
    for (QDomNode c = node.firstChild(); !c.isNull(); c = c.nextSibling())
        if (!c.isText())  // CDATA sections are text nodes too
            return false;
    return true;
}

QString leafText(const QDomNode &node)
{
    // Has to come before the isText test, which a CDATA section passes as well; its content would
    // then be escaped instead of kept literally.
    if (node.isCDATASection())
        return QStringLiteral("<![CDATA[%1]]>").arg(node.nodeValue());
    if (node.isText())
        return CXML::DomEscape(node.nodeValue(), false);
    if (node.isComment())
        return QStringLiteral("<!--%1-->").arg(node.nodeValue());
    if (node.isProcessingInstruction()) {
        const QDomProcessingInstruction pi = node.toProcessingInstruction();
        // The parser keeps the declaration's quotes as it likes; the text is
        // always XML 1.0 held as Unicode, so the declaration is always this.
        if (pi.target() == QLatin1String("xml"))
            return QStringLiteral("<?xml version=\"1.0\"?>");
        return QStringLiteral("<?%1 %2?>").arg(pi.target(), pi.data());
    }
    // Reached by kinds with no text form here, such as a document type or an entity reference;
    // serialize drops the first and expands the second.
    return {};
}

} // namespace

// Supplies the complete element tree, because the setters fill in elements that exist and do not
// create missing ones. Colours are stored as decimal 32-bit ARGB numbers, the form colorText
// writes and readColor reads.
QString camTemplate()
{
    return QStringLiteral(
        "<?xml version=\"1.0\"?><cam><pos x=\"0\" y=\"0\" width=\"24\" height=\"24\"></pos>"
        "<image></image><bg type=\"rect\" border_rgba=\"4279281706\"><rect width=\"36\" "
        "height=\"36\" rgba=\"4280436449\"></rect><circle radius=\"0\" rgba=\"0\"></circle></bg>"
        "<device direction=\"0\" radius=\"80\" angle=\"45\" range_rgba=\"857884385\" "
        "pie_rgba=\"1713522401\"></device><text bg_rgba=\"4278190080\" rgba=\"4284940334\"></text>"
        "<event use_alert=\"1\" alert_sec=\"10\"></event></cam>");
}

QString linkMapTemplate()
{
    return QStringLiteral(
        "<?xml version=\"1.0\"?><linkmap><pos x=\"0\" y=\"0\" width=\"24\" height=\"24\"></pos>"
        "<image></image><bg type=\"rect\" border_rgba=\"4279281706\"><rect width=\"36\" "
        "height=\"36\" rgba=\"4280436449\"></rect><circle radius=\"0\" rgba=\"0\"></circle></bg>"
        "<text bg_rgba=\"4278190080\" rgba=\"4284940334\"></text><linkmap></linkmap></linkmap>");
}

// Text that is not well-formed gives a null document instead of an error, and serialize turns a
// null document into an empty string. Callers that must tell the two apart have to test the result
// themselves.
QDomDocument parse(const QString &text)
{
    QDomDocument doc;
    if (!doc.setContent(text))
        return QDomDocument();
    return doc;
}

// Writes one line per element, indented by one blank per level, with a line break after the last.
// A root a holding b with text x and an empty c becomes four lines: the opening a, b with its text
// on the same line, c as a self-closing tag, and the closing a.
QString serialize(const QDomDocument &doc)
{
    // Walked without recursion: a stored text may nest deeply.
    QString out;
    // An element with child elements is visited twice: first to write its start tag, then with
    // closing set to write its end tag once its children are done.
    struct Frame {
        QDomNode node;
        int depth;
        bool closing;
    };
    QVector<Frame> stack;
    // The stack gives back the last entry first, so siblings are pushed from last to first to come
    // out in document order.
    for (QDomNode c = doc.lastChild(); !c.isNull(); c = c.previousSibling())
        stack.append({c, 0, false});
    while (!stack.isEmpty()) {
        const Frame f = stack.takeLast();
        const QString indent(f.depth, QLatin1Char(' '));
        // An empty text node still gets its line, while another node without a text form is
        // skipped. The children of an entity reference take its place at the same depth.
        if (!f.node.isElement()) {
            const QString leaf = leafText(f.node);
            if (!leaf.isEmpty() || f.node.isText())
                out += indent + leaf + QLatin1Char('\n');
            else if (f.node.isEntityReference())
                for (QDomNode c = f.node.lastChild(); !c.isNull(); c = c.previousSibling())
                    stack.append({c, f.depth, false});
            continue;
        }
        const QDomElement e = f.node.toElement();
        if (f.closing) {
            out += indent + QStringLiteral("</%1>\n").arg(e.tagName());
            continue;
        }
        if (!e.hasChildNodes()) {
            out += indent + openTag(e) + QStringLiteral("/>\n");
        } else if (onlyText(e)) {
            // Text stays on the line of its tags because added line breaks or blanks would become
            // part of the value, and readText would then return a key or path with white space
            // around it.
            out += indent + openTag(e) + QLatin1Char('>');
            for (QDomNode c = e.firstChild(); !c.isNull(); c = c.nextSibling())
                out += leafText(c);
            out += QStringLiteral("</%1>\n").arg(e.tagName());
        } else {
            out += indent + openTag(e) + QStringLiteral(">\n");
            // The closing frame goes in before the children, so it lies beneath them and is taken
            // only after the whole subtree has been written.
            stack.append({e, f.depth, true});
            for (QDomNode c = e.lastChild(); !c.isNull(); c = c.previousSibling())
                stack.append({c, f.depth + 1, false});
        }
    }
    return out;
}

// A missing or unreadable attribute counts as 0. Values beyond the limit also become 0 rather than
// being clamped: 2e9 gives 0, while -1e9 is still accepted.
qreal readReal(const QDomElement &e, const QString &attribute)
{
    const double v = e.attribute(attribute).toDouble();
    return std::isfinite(v) && std::fabs(v) <= kLargestValue ? v : 0.0;
}

// Accepts signed and unsigned spellings of the same colour: 4278190080 and -16777216 both end as
// 0xFF000000 after the mask. Going through double loses nothing, since it holds 32-bit integers
// exactly, and a fraction is cut off.
QColor readColor(const QDomElement &e, const QString &attribute)
{
    const double v = e.attribute(attribute).toDouble();
    // Out of the 64-bit range the truncation would be undefined.
    if (!std::isfinite(v) || std::fabs(v) >= 9.2e18)
        return QColor::fromRgba(0);
    // fromRgba keeps the alpha byte; constructing a QColor directly from a QRgb would make the
    // colour opaque.
    return QColor::fromRgba(QRgb(quint32(quint64(qint64(v)) & 0xffffffffu)));
}

// Looks at the first child alone. An element without children, or one whose first child is another
// element, gives an empty string.
QString readText(const QDomElement &e)
{
    return e.firstChild().nodeValue();
}

// The element is passed by value but is a handle to the shared node, so the caller's document
// changes. One child at most is removed, so an element that had none or one ends up holding just
// the new text.
void setText(QDomElement e, const QString &text)
{
    if (e.isNull())
        return;
    const QDomNode first = e.firstChild();
    if (!first.isNull())
        e.removeChild(first);
    e.appendChild(e.ownerDocument().createTextNode(text));
}

// Writes the fewest digits that read back as the same double, so 16.8 stays "16.8" and repeated
// saving does not make a position drift.
QString realText(qreal v)
{
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

// Writes the unsigned decimal form with alpha in the top byte: QColor(16, 168, 42) is 0xFF10A82A
// and becomes 4279281706.
QString colorText(const QColor &c)
{
    return QString::number(quint32(c.rgba()));
}

namespace {

// The width and height kept on pos are those of the icon; the background's size belongs to bg/rect
// and is written by setBackground.
void setPos(QDomElement pos, const QPointF &p, const QSizeF &size)
{
    pos.setAttribute(QStringLiteral("x"), realText(p.x()));
    pos.setAttribute(QStringLiteral("y"), realText(p.y()));
    pos.setAttribute(QStringLiteral("width"), realText(size.width()));
    pos.setAttribute(QStringLiteral("height"), realText(size.height()));
}

void setBackground(const QDomDocument &doc, const QString &root, const QColor &border,
                   const QSizeF &size, const QColor &fill)
{
    QDomElement bg = MapCommander::elementByPath(doc, root + QStringLiteral("/bg"));
    // The type is always set to rect because lookOf reads the fill and size from bg/rect for that
    // type alone. A circle element in the text is left as it is.
    bg.setAttribute(QStringLiteral("type"), QStringLiteral("rect"));
    bg.setAttribute(QStringLiteral("border_rgba"), colorText(border));
    QDomElement rect = MapCommander::elementByPath(doc, root + QStringLiteral("/bg/rect"));
    rect.setAttribute(QStringLiteral("width"), realText(size.width()));
    rect.setAttribute(QStringLiteral("height"), realText(size.height()));
    rect.setAttribute(QStringLiteral("rgba"), colorText(fill));
}

void setLabel(const QDomDocument &doc, const QString &root, const QColor &bg, const QColor &text)
{
    QDomElement label = MapCommander::elementByPath(doc, root + QStringLiteral("/text"));
    label.setAttribute(QStringLiteral("bg_rgba"), colorText(bg));
    label.setAttribute(QStringLiteral("rgba"), colorText(text));
}

// Works on a copy, so the colour constants and the caller's state keep their own alpha.
QColor withAlpha(QColor c, int alpha)
{
    c.setAlpha(alpha);
    return c;
}

// New items get these values in place of the template's. Both sizes are 0.7 times the template's:
// 24 becomes 16.8 and 36 becomes 25.2.
const QSizeF kNewIconSize(16.8, 16.8);
const QSizeF kNewBgSize(25.2, 25.2);
const QColor kNewBorder(16, 168, 42);
const QColor kNewCamBg(0, 72, 184);
const QColor kNewLinkBg(248, 184, 0);
const QColor kNewNameBg(8, 8, 8);
const QColor kNewName(180, 0, 8);

} // namespace

QString makeCamDescription(const QString &deviceKey, bool ptz, bool useAlert, int alertSec,
                           const QPointF &p)
{
    // The document can be const although it is filled in below, since the elements taken from it
    // are handles to the same nodes.
    const QDomDocument doc = parse(camTemplate());
    setPos(MapCommander::elementByPath(doc, QStringLiteral("cam/pos")), p, kNewIconSize);
    setBackground(doc, QStringLiteral("cam"), kNewBorder, kNewBgSize, kNewCamBg);
    QDomElement device = MapCommander::elementByPath(doc, QStringLiteral("cam/device"));
    device.setAttribute(QStringLiteral("direction"), QStringLiteral("0"));
    device.setAttribute(QStringLiteral("radius"), QStringLiteral("80"));
    device.setAttribute(QStringLiteral("angle"), QStringLiteral("45"));
    // Both view colours are the camera's background colour with less alpha, 51 being 20 and 102
    // being 40 percent. For kNewCamBg the range colour is 0x330048B8, stored as 855656632.
    // writeBackTo uses the same two values, so saving an item keeps the shades.
    device.setAttribute(QStringLiteral("range_rgba"), colorText(withAlpha(kNewCamBg, 51)));
    device.setAttribute(QStringLiteral("pie_rgba"), colorText(withAlpha(kNewCamBg, 102)));
    setLabel(doc, QStringLiteral("cam"), kNewNameBg, kNewName);
    // The device element carries the key as its text beside its attributes. It has no child in the
    // template, so the key becomes the first child, where readText finds it.
    setText(device, deviceKey);
    setText(MapCommander::elementByPath(doc, QStringLiteral("cam/image")),
            ptz ? QStringLiteral(":/OrvaliteV2/images/ic_menu_list_ptz_press.png")
                : QStringLiteral(":/OrvaliteV2/images/ic_menu_list_device_press.png"));
    QDomElement event = MapCommander::elementByPath(doc, QStringLiteral("cam/event"));
    event.setAttribute(QStringLiteral("use_alert"), useAlert ? QStringLiteral("1") : QStringLiteral("0"));
    event.setAttribute(QStringLiteral("alert_sec"), QString::number(alertSec));
    return serialize(doc);
}

QString makeLinkMapDescription(const QString &targetMapKey, const QPointF &p)
{
    const QDomDocument doc = parse(linkMapTemplate());
    setPos(MapCommander::elementByPath(doc, QStringLiteral("linkmap/pos")), p, kNewIconSize);
    setBackground(doc, QStringLiteral("linkmap"), kNewBorder, kNewBgSize, kNewLinkBg);
    setLabel(doc, QStringLiteral("linkmap"), kNewNameBg, kNewName);
    // Root and child have the same name; the target's key belongs in the inner linkmap element,
    // not in the root.
    setText(MapCommander::elementByPath(doc, QStringLiteral("linkmap/linkmap")), targetMapKey);
    setText(MapCommander::elementByPath(doc, QStringLiteral("linkmap/image")),
            QStringLiteral(":/OrvaliteV2/images/map_ic_region_nor.png"));
    return serialize(doc);
}

namespace {

// Any type other than kCamType is read as a link. Fields that belong to the other kind, and
// bgColor and bgSize when the background is not a rect, keep the defaults of ItemLook.
ItemLook lookOf(const QDomDocument &doc, int type)
{
    const QString root = type == kCamType ? QStringLiteral("cam") : QStringLiteral("linkmap");
    const auto at = [&](const char *path) {
        return MapCommander::elementByPath(doc, root + QLatin1String(path));
    };
    ItemLook look;
    const QDomElement pos = at("/pos");
    look.pos = QPointF(readReal(pos, QStringLiteral("x")), readReal(pos, QStringLiteral("y")));
    look.size = QSizeF(readReal(pos, QStringLiteral("width")), readReal(pos, QStringLiteral("height")));
    look.imagePath = readText(at("/image"));
    const QDomElement bg = at("/bg");
    look.borderColor = readColor(bg, QStringLiteral("border_rgba"));
    look.rectBackground = bg.attribute(QStringLiteral("type")) == QLatin1String("rect");
    if (look.rectBackground) {
        const QDomElement rect = at("/bg/rect");
        look.bgColor = readColor(rect, QStringLiteral("rgba"));
        look.bgSize = QSizeF(readReal(rect, QStringLiteral("width")),
                             readReal(rect, QStringLiteral("height")));
    }
    const QDomElement label = at("/text");
    look.nameBgColor = readColor(label, QStringLiteral("bg_rgba"));
    look.nameColor = readColor(label, QStringLiteral("rgba"));
    if (type == kCamType) {
        const QDomElement device = at("/device");
        look.deviceKey = readText(device);
        look.direction = readReal(device, QStringLiteral("direction"));
        look.radius = readReal(device, QStringLiteral("radius"));
        look.angle = readReal(device, QStringLiteral("angle"));
        look.rangeColor = readColor(device, QStringLiteral("range_rgba"));
        look.pieColor = readColor(device, QStringLiteral("pie_rgba"));
    } else {
        look.linkMapKey = readText(at("/linkmap"));
    }
    return look;
}

// Characters a text or attribute value keeps through serialize and parse
// beyond doubt: no markup, no escapes, no white space but inner blanks, no
// control or surrogate characters.
bool plainValue(const QString &value)
{
    // Blanks at either end are refused because a parser may drop or change them. "Front door"
    // passes, while " Front" and "A&B" do not; a refusal merely sends writeBackTo through a second
    // parse.
    if (value.trimmed() != value)
        return false;
    for (const QChar c : value) {
        const ushort u = c.unicode();
        if (u < 0x20 || u == '&' || u == '<' || u == '>' || u == '"' || u == '\'' || c.isSurrogate()
            || u >= 0xfffe)
            return false;
    }
    return true;
}

// Whether the document reads the same as its serialized text parsed again:
// the XML declaration and one element tree, each element holding elements
// or a single text, with plain values only. Then its look is read from it
// as it stands.
bool readsAsSerialized(const QDomDocument &doc)
{
    int elements = 0;
    for (QDomNode n = doc.firstChild(); !n.isNull(); n = n.nextSibling()) {
        if (n.isElement()) {
            // Exactly one root element may stand at the top, with the XML declaration allowed as
            // the very first node. Other top-level nodes, such as comments or a document type,
            // lead to a refusal.
            ++elements;
        } else if (!(n.isProcessingInstruction() && n.toProcessingInstruction().target() == QLatin1String("xml")
                     && n == doc.firstChild())) {
            return false;
        }
    }
    if (elements != 1)
        return false;
    // The order in which elements are checked does not matter for a yes or no answer, so a simple
    // stack is enough, and deep nesting cannot exhaust the call stack.
    QVector<QDomElement> pending{doc.documentElement()};
    while (!pending.isEmpty()) {
        const QDomElement e = pending.takeLast();
        const QDomNamedNodeMap attributes = e.attributes();
        for (int i = 0; i < attributes.count(); ++i)
            if (!plainValue(attributes.item(i).nodeValue()))
                return false;
        int texts = 0;
        int children = 0;
        for (QDomNode c = e.firstChild(); !c.isNull(); c = c.nextSibling()) {
            ++children;
            // The node type is compared exactly, unlike isText, so a CDATA section falls to the
            // refusal below together with comments and entity references.
            if (c.isElement()) {
                pending.append(c.toElement());
            } else if (c.nodeType() == QDomNode::TextNode) {
                ++texts;
                if (!plainValue(c.nodeValue()))
                    return false;
            } else {
                return false;
            }
        }
        // Neighbouring text nodes merge when parsed again: "ab" and "cd" give "ab" to readText now
        // but "abcd" afterwards. Text beside an element would gain the indentation and line break
        // that serialize adds.
        if (texts > 1 || (texts == 1 && children != 1))
            return false;
    }
    return true;
}

// Rewrites a stored text from the item's state. The device key, the link target and the event
// settings are not touched, so they survive from the stored text. state.camera selects the root to
// write, lookType the one to read, so a caller that wants a look must pass a matching pair.
QString writeBackTo(const QString &stored, const ItemState &state, ItemLook *look, int lookType)
{
    const QDomDocument doc = parse(stored);
    const QString root = state.camera ? QStringLiteral("cam") : QStringLiteral("linkmap");
    setPos(MapCommander::elementByPath(doc, root + QStringLiteral("/pos")), state.pos,
           state.imageSize);
    // Only the image element's own text: without one, the nearest ancestor's
    // first child would go.
    const QDomElement image = MapCommander::elementByPath(doc, root + QStringLiteral("/image"));
    if (image.tagName() == QLatin1String("image"))
        setText(image, state.imagePath);
    setBackground(doc, root, state.borderColor, state.bgSize, state.bgColor);
    if (state.camera) {
        QDomElement device = MapCommander::elementByPath(doc, QStringLiteral("cam/device"));
        device.setAttribute(QStringLiteral("direction"), realText(state.direction));
        device.setAttribute(QStringLiteral("radius"), realText(state.radius));
        device.setAttribute(QStringLiteral("angle"), realText(state.angle));
        // The alpha of bgColor is replaced, not multiplied, and range and pie colours found in the
        // stored text are overwritten, so they follow a change of the background colour.
        device.setAttribute(QStringLiteral("range_rgba"), colorText(withAlpha(state.bgColor, 51)));
        device.setAttribute(QStringLiteral("pie_rgba"), colorText(withAlpha(state.bgColor, 102)));
    }
    setLabel(doc, root, state.nameBgColor, state.nameColor);
    const QString written = serialize(doc);
    // The look has to equal what readLook would give for the written text. Reading it from the
    // document in hand saves a second parse when readsAsSerialized finds no difference; otherwise
    // the written text is parsed.
    if (look)
        *look = readsAsSerialized(doc) ? lookOf(doc, lookType) : lookOf(parse(written), lookType);
    return written;
}

} // namespace

QString writeBack(const QString &stored, const ItemState &state)
{
    // With a null look the type is never read, so kCamType serves links here as well.
    return writeBackTo(stored, state, nullptr, kCamType);
}

// Rewrites each job's text in place and returns when all are done. No two jobs may share a text or
// look, and the pointers must stay valid until the return. meanwhile runs on the calling thread
// while the writers work, so it must not touch those texts or looks, and it must not throw,
// because destroying unjoined threads ends the program.
void writeBackEach(const QVector<WriteBackJob> &jobs, const std::function<void()> &meanwhile)
{
    // Below this many texts a thread costs more than it saves.
    constexpr int kPerThread = 64;
    constexpr int kMaxThreads = 8;
    const int count = jobs.size();
    // Whole groups of 64 count: 127 texts give 1, 128 give 2, 300 give 4, and from 512 on the
    // limit of 8 holds. An empty list gives 1. The processor count may be reported as 0 when
    // unknown, hence the lower bound of 1 on it.
    const int wanted = std::min(kMaxThreads, std::max(1, count / kPerThread));
    // The processor count is read from a file: asked only where it matters.
    const int threads =
        wanted > 1 ? std::min(wanted, int(std::max(1u, std::thread::hardware_concurrency()))) : 1;
    // Each writer takes the next text not taken yet, so the calling thread
    // joins in whenever it is done with its own work.
    std::atomic<int> next{0};
    const auto run = [&jobs, count, &next] {
        // The atomic increment hands each index to a single thread. Each runner stops at its first
        // index past the end, so next finishes somewhat above count.
        for (int i = next++; i < count; i = next++) {
            const WriteBackJob &job = jobs.at(i);
            // The look comes from the written document where its text
            // would parse back to the same.
            *job.text = writeBackTo(*job.text, job.state, job.look, job.lookType);
        }
    };
    // While the calling thread is busy one more writer takes its place.
    const int helperCount = meanwhile && threads > 1 ? threads : threads - 1;
    std::vector<std::thread> helpers;
    // Reserving first keeps the vector from reallocating once threads are running. The helpers
    // hold references to jobs and next, which stay valid because they are joined before this
    // function returns.
    helpers.reserve(size_t(helperCount));
    for (int t = 0; t < helperCount; ++t)
        helpers.emplace_back(run);
    if (meanwhile)
        meanwhile();
    run();
    // The caller may find no index left while helpers are still writing their last texts. After
    // the joins the results are complete and visible to the calling thread.
    for (std::thread &helper : helpers)
        helper.join();
}

ItemLook readLook(const QString &text, int type)
{
    return lookOf(parse(text), type);
}

// A caller that needs the look, the alert and a key of one item can parse once and use the
// document overloads; the text overloads parse on each call.
ItemLook readLook(const QDomDocument &doc, int type)
{
    return lookOf(doc, type);
}

ItemAlert readAlert(const QString &text, int defaultSec)
{
    return readAlert(parse(text), defaultSec);
}

ItemAlert readAlert(const QDomDocument &doc, int defaultSec)
{
    const QDomElement event = MapCommander::elementByPath(doc, QStringLiteral("cam/event"));
    ItemAlert alert;
    // Without the attribute the alert is on. A value that is not a whole number converts to 0 and
    // so means off.
    alert.useAlert = !event.hasAttribute(QStringLiteral("use_alert"))
                     || event.attribute(QStringLiteral("use_alert")).toInt(nullptr, 10) != 0;
    // defaultSec stands in for a missing attribute only: a present but unreadable value gives 0,
    // and a negative one is passed on unchanged.
    alert.alertSec = event.hasAttribute(QStringLiteral("alert_sec"))
                         ? event.attribute(QStringLiteral("alert_sec")).toInt(nullptr, 10)
                         : defaultSec;
    return alert;
}

QString camDeviceKey(const QString &text)
{
    return camDeviceKey(parse(text));
}

QString linkMapKey(const QString &text)
{
    return linkMapKey(parse(text));
}

QString camDeviceKey(const QDomDocument &doc)
{
    return readText(MapCommander::elementByPath(doc, QStringLiteral("cam/device")));
}

QString linkMapKey(const QDomDocument &doc)
{
    // The first linkmap in the path is the root, the second the child holding the key, matching
    // where makeLinkMapDescription puts it.
    return readText(MapCommander::elementByPath(doc, QStringLiteral("linkmap/linkmap")));
}

} // namespace MapDescription
