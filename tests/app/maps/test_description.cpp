// The item description: the exact text of new descriptions, the write-back
// that keeps what the item does not own, the element look-up and the readers
// on damaged or hostile text.
#include "qtprint.h"

#include <maps/mapcommander.h>
#include <maps/mapitemdescription.h>

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

namespace {

using namespace MapDescription;

// Compared character by character, so the order of attributes, the one-space indent and the
// closing line break belong to the expected result. The position is the one passed to
// makeCamDescription(), and the last element carries its alert arguments.
const char kNewCam[] = R"(<?xml version="1.0"?>
<cam>
 <pos x="100.5" y="40" width="16.8" height="16.8"/>
 <image>:/OrvaliteV2/images/ic_menu_list_device_press.png</image>
 <bg type="rect" border_rgba="4279281706">
  <rect width="25.2" height="25.2" rgba="4278208696"/>
  <circle radius="0" rgba="0"/>
 </bg>
 <device direction="0" radius="80" angle="45" range_rgba="855656632" pie_rgba="1711294648">{dev-1}</device>
 <text bg_rgba="4278716424" rgba="4289986568"/>
 <event use_alert="1" alert_sec="10"/>
</cam>
)";

// The root and its last child share the tag linkmap; the inner one holds the key of the target. A
// link has no device and no event element.
const char kNewLink[] = R"(<?xml version="1.0"?>
<linkmap>
 <pos x="3" y="4.25" width="16.8" height="16.8"/>
 <image>:/OrvaliteV2/images/map_ic_region_nor.png</image>
 <bg type="rect" border_rgba="4279281706">
  <rect width="25.2" height="25.2" rgba="4294490112"/>
  <circle radius="0" rgba="0"/>
 </bg>
 <text bg_rgba="4278716424" rgba="4289986568"/>
 <linkmap>{map-b}</linkmap>
</linkmap>
)";

TEST(MapDescription, NewItemsSerialiseToTheExactText)
{
    EXPECT_EQ(makeCamDescription("{dev-1}", false, true, 10, {100.5, 40}), QString(kNewCam));
    EXPECT_EQ(makeLinkMapDescription("{map-b}", {3, 4.25}), QString(kNewLink));
    // A PTZ camera has the PTZ icon; the alert follows the preferences.
    const QString ptz = makeCamDescription("{dev-1}", true, false, 25, {0, 0});
    EXPECT_TRUE(ptz.contains("<image>:/OrvaliteV2/images/ic_menu_list_ptz_press.png</image>"));
    EXPECT_TRUE(ptz.contains(R"(<event use_alert="0" alert_sec="25"/>)"));
    // The same text for the same description, whatever the process's hash seed.
    EXPECT_EQ(serialize(parse(kNewCam)), QString(kNewCam));
}

TEST(MapDescription, WriteBackReplacesOnlyTheItemsOwnValues)
{
    // A stored description with settings the item does not own.
    const QString stored = R"(<?xml version="1.0"?><cam><pos x="1" y="2" width="3" height="4"/>)"
                           R"(<image>old.png</image><bg type="circle" border_rgba="1" extra="kept">)"
                           R"(<rect width="5" height="6" rgba="7"/><circle radius="9" rgba="11"/></bg>)"
                           R"(<device direction="1" radius="2" angle="3" range_rgba="4" pie_rgba="5">{dev-9}</device>)"
                           R"(<text bg_rgba="1" rgba="2"/><event use_alert="0" alert_sec="42"/></cam>)";
    // The values set here all differ from those in the stored text, so one left unwritten would
    // show. No range or pie colour is set, which matters further down.
    ItemState s;
    s.camera = true;
    s.pos = {10.5, 20};
    s.imageSize = {24, 24};
    s.imagePath = ":/new.png";
    s.borderColor = QColor(1, 2, 3);
    s.bgSize = {36, 30};
    s.bgColor = QColor(0, 72, 184);
    s.nameBgColor = QColor(8, 8, 8);
    s.nameColor = QColor(180, 0, 8);
    s.direction = 123.25;
    s.radius = 90;
    s.angle = 60;
    const QString written = writeBack(stored, s);
    const ItemLook look = readLook(written, kCamType);
    EXPECT_EQ(look.pos, QPointF(10.5, 20));
    EXPECT_EQ(look.size, QSizeF(24, 24));
    EXPECT_EQ(look.imagePath, ":/new.png");
    EXPECT_TRUE(look.rectBackground) << "the type is always rect after a write-back";
    EXPECT_EQ(look.borderColor, QColor(1, 2, 3));
    EXPECT_EQ(look.bgSize, QSizeF(36, 30));
    EXPECT_EQ(look.bgColor, QColor(0, 72, 184));
    EXPECT_EQ(look.direction, 123.25);
    EXPECT_EQ(look.radius, 90);
    EXPECT_EQ(look.angle, 60);
    // The state set neither colour, yet the result has the values of a new camera's text, as in
    // kNewCam, and not the stored 4 and 5: a write-back replaces them too.
    EXPECT_EQ(look.rangeColor.rgba(), 855656632u);
    EXPECT_EQ(look.pieColor.rgba(), 1711294648u);
    EXPECT_EQ(look.nameBgColor, QColor(8, 8, 8));
    EXPECT_EQ(look.nameColor, QColor(180, 0, 8));
    // Kept as stored.
    EXPECT_EQ(look.deviceKey, "{dev-9}");
    EXPECT_TRUE(written.contains(R"(<event use_alert="0" alert_sec="42"/>)")) << written.toStdString();
    EXPECT_TRUE(written.contains(R"(<circle radius="9" rgba="11"/>)"));
    EXPECT_TRUE(written.contains(R"(extra="kept")"));

    // A link keeps its target; it has no device values to write.
    const QString link = makeLinkMapDescription("{map-b}", {0, 0});
    // The state still holds a direction of 123.25; with camera false it must not reach the link's
    // text.
    s.camera = false;
    const QString linkWritten = writeBack(link, s);
    EXPECT_EQ(readLook(linkWritten, kLinkMapType).linkMapKey, "{map-b}");
    EXPECT_EQ(readLook(linkWritten, kLinkMapType).pos, QPointF(10.5, 20));
    EXPECT_FALSE(linkWritten.contains("direction"));
}

// A long list is written on several threads: each text ends exactly as
// its own write-back alone makes it, cameras and links mixed.
TEST(MapDescription, WriteBackEachGivesEveryTextItsOwnWriteBack)
{
    QVector<QString> texts, expected;
    QVector<WriteBackJob> jobs;
    // Items 0, 3, 6 and so on are links, 234 of the 700. The position is different for each i, so
    // a text written with another job's state would not match its expected one.
    for (int i = 0; i < 700; ++i) {
        ItemState s;
        s.camera = i % 3 != 0;
        s.pos = {i * 1.5, 700.0 - i};
        s.bgColor = QColor(i % 256, 72, 184);
        s.direction = i % 360;
        texts << (s.camera ? makeCamDescription(QStringLiteral("{dev-%1}").arg(i), false, true, 10, {0, 0})
                           : makeLinkMapDescription(QStringLiteral("{map-%1}").arg(i), {0, 0}));
        expected << writeBack(texts.last(), s);
        // The text pointer stays null for now: texts is still growing, and an append may move its
        // elements.
        jobs.append({nullptr, s});
    }
    // Keeps the unwritten texts for the second round. Taking &texts[i] afterwards detaches texts
    // from this copy, so the writing does not reach stored.
    const QVector<QString> stored = texts;
    for (int i = 0; i < jobs.size(); ++i)
        jobs[i].text = &texts[i];
    writeBackEach(jobs);
    EXPECT_EQ(texts, expected);
    // The caller's own work runs once on its thread, also with nothing to
    // write or too little to share.
    for (const int n : {700, 100, 0}) {
        // The assignment shares the storage of stored again, so earlier pointers no longer lead
        // into texts. They have to be taken anew, after this line.
        texts = stored;
        QVector<WriteBackJob> some = jobs.mid(0, n);
        for (int i = 0; i < n; ++i)
            some[i].text = &texts[i];
        int ran = 0;
        const std::thread::id caller = std::this_thread::get_id();
        // The work adds 1 on the caller's thread and 100 elsewhere, so a sum of 1 proves a single
        // run in the right place: two runs there would give 2, and one on another thread 100.
        writeBackEach(some, [&] { ran += std::this_thread::get_id() == caller ? 1 : 100; });
        EXPECT_EQ(ran, 1) << n;
        EXPECT_EQ(texts.mid(0, n), expected.mid(0, n)) << n;
        // With n at 100 the other 600 texts must still read as stored.
        EXPECT_EQ(texts.mid(n), stored.mid(n)) << n;
    }
}

QString lookText(const ItemLook &l)
{
    QStringList f;
    for (const qreal v : {l.pos.x(), l.pos.y(), l.size.width(), l.size.height(), l.bgSize.width(),
                          l.bgSize.height(), l.direction, l.radius, l.angle})
        f << realText(v);
    // An invalid QColor gives the rgba of opaque black, so the question mark tells an unset colour
    // from a black one.
    for (const QColor &c : {l.borderColor, l.bgColor, l.nameBgColor, l.nameColor, l.rangeColor, l.pieColor})
        f << QString::number(c.rgba()) + (c.isValid() ? "" : "?");
    // The brackets make an empty string and outer blanks visible.
    f << QString::number(l.rectBackground) << "[" + l.imagePath + "]" << "[" + l.deviceKey + "]"
      << "[" + l.linkMapKey + "]";
    return f.join(' ');
}

// The looks read beside the writing are those of the written texts, also
// for stored texts whose written form does not parse back to the same
// document.
TEST(MapDescription, TheLookReadBesideAWriteBackIsThatOfTheWrittenText)
{
    const QString cam = makeCamDescription("{dev}", false, true, 10, {5, 6});
    const QString link = makeLinkMapDescription("{map}", {5, 6});
    const struct {
        const char *name;
        QString stored;
        int type;
        QString imagePath;
    } cases[] = {
        {"new camera", cam, kCamType, ":/a.png"},
        {"new link", link, kLinkMapType, ":/a.png"},
        {"link read as a camera", link, kCamType, ":/a.png"},
        {"blank picture", cam, kCamType, " "},
        {"picture with outer blanks", cam, kCamType, " :/a.png"},
        {"no picture", cam, kCamType, ""},
        {"escaped picture", cam, kCamType, "a&b<c>\"d'"},
        {"picture with a line break", cam, kCamType, "a\nb\r\tc"},
        {"wide picture name", cam, kCamType, QString::fromUtf8("\xf0\x9f\x93\xb7 \xc3\xa9")},
        {"key among elements", "<cam><device radius=\"3\">{k}<x/></device></cam>", kCamType, "p"},
        {"key in CDATA", "<cam><device><![CDATA[{k} & more]]></device><image/></cam>", kCamType, "p"},
        {"comment first", "<cam><device><!--c-->{k}</device></cam>", kCamType, "p"},
        {"escaped key", "<cam><device>a&amp;b&#xd;</device></cam>", kCamType, "p"},
        {"entity from a doctype", "<!DOCTYPE cam [<!ENTITY k \"{ent}\">]><cam><device>&k;</device></cam>",
         kCamType, "p"},
        {"line break in an attribute", "<cam><device radius=\"1&#xa;2\" angle=\" 7\"/></cam>", kCamType, "p"},
        {"instruction", "<?xml version=\"1.0\"?><?app x?><cam><pos x=\"1\"/></cam>", kCamType, "p"},
        {"not well-formed", "<cam><pos x=\"1\">", kCamType, "p"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Here threads is the number of jobs in the list, not of threads: one job alone, then a
        // list of 130.
        for (const int threads : {1, 130}) {
            QVector<QString> texts(threads, c.stored);
            // Sized before the pointers are taken and not resized after, since each job keeps the
            // address of its own look.
            std::vector<ItemLook> looks(static_cast<size_t>(threads));
            QVector<WriteBackJob> jobs;
            for (int i = 0; i < threads; ++i) {
                WriteBackJob job;
                job.text = &texts[i];
                // The type steers both what is written and, through lookType, how it is read. In
                // "link read as a camera" the stored text is a link while both of these say
                // camera.
                job.state.camera = c.type == kCamType;
                // A position of its own for each job, from 1.25 up to 130.25, so a look handed to
                // the wrong job would not match.
                job.state.pos = {1.25 + i, 2};
                job.state.imageSize = {24, 24};
                job.state.imagePath = c.imagePath;
                job.state.bgSize = {30, 31};
                job.state.bgColor = QColor(1, 2, 3);
                job.state.radius = 70;
                job.look = &looks[size_t(i)];
                job.lookType = c.type;
                jobs << job;
            }
            writeBackEach(jobs);
            for (int i = 0; i < threads; ++i) {
                const QString read = lookText(readLook(texts[i], c.type));
                // Reports the first difference and stops, as one fault could otherwise repeat for
                // up to 130 jobs.
                if (lookText(looks[size_t(i)]) != read) {
                    EXPECT_EQ(lookText(looks[size_t(i)]), read) << texts[i].toStdString();
                    break;
                }
            }
        }
    }
}

TEST(MapDescription, AWriteBackWithoutAnImageElementTakesNothingAway)
{
    ItemState s;
    s.camera = true;
    s.imagePath = ":/new.png";
    // The stored text lacks the image, background and text elements. Looking up cam/image by path
    // would fall back to cam itself, as cam/device does in the next test, and setting a text there
    // would replace the position and device children.
    const QString written =
        writeBack(R"(<cam><pos x="1"/><device>{dev}</device></cam>)", s);
    EXPECT_TRUE(written.contains("<pos ")) << written.toStdString();
    EXPECT_EQ(readLook(written, kCamType).deviceKey, "{dev}");
}

TEST(MapDescription, ElementByPathFallsBackToTheNearestAncestor)
{
    const QDomDocument cam = parse(R"(<cam><pos/><bg type="rect"><rect/></bg></cam>)");
    const QDomDocument link = parse(linkMapTemplate());
    const struct {
        const QDomDocument *doc;
        const char *path;
        const char *tag;  // null: a null element
        // Empty stands for the document itself, the parent of a root element. The parent tells the
        // inner linkmap from the root of the same name.
        const char *parentTag;
    } cases[] = {
        {&cam, "cam/bg/rect", "rect", "bg"},
        {&cam, "cam/bg/circle", "bg", "cam"},          // a missing leaf: its ancestor
        {&cam, "cam/device", "cam", ""},
        {&cam, "cam/nothing/rect", "rect", "bg"},      // the walk goes on past a miss
        {&cam, "bg/rect", "rect", "bg"},               // the first part is found anywhere
        {&cam, "linkmap/pos", nullptr, nullptr},       // an unknown first part
        {&cam, "", nullptr, nullptr},
        {&link, "linkmap/linkmap", "linkmap", "linkmap"},  // the inner one, never the root
        {&link, "linkmap", "linkmap", ""},
    };
    for (const auto &c : cases) {
        // Take cam/nothing/rect: cam is found, the second part has no match and the walk stays at
        // cam, then rect is found below it although it is a child of bg and not of cam.
        const QDomElement e = MapCommander::elementByPath(*c.doc, c.path);
        if (!c.tag) {
            EXPECT_TRUE(e.isNull()) << c.path;
            continue;
        }
        ASSERT_FALSE(e.isNull()) << c.path;
        EXPECT_EQ(e.tagName(), c.tag) << c.path;
        EXPECT_EQ(e.parentNode().nodeName(), QString(c.parentTag).isEmpty() ? "#document" : c.parentTag)
            << c.path;
    }
}

TEST(MapDescription, MalformedTextReadsAsZerosWithTheAlertDefaults)
{
    // Empty, cut off, plain text and a wrong end tag. The 5 in the cut-off text is not rescued: a
    // text that does not parse yields none of its values.
    for (const char *text : {"", "<cam><pos x=\"5\"", "not xml at all", "<cam></linkmap>"}) {
        const ItemLook look = readLook(text, kCamType);
        EXPECT_EQ(look.pos, QPointF(0, 0)) << text;
        EXPECT_EQ(look.size, QSizeF(0, 0)) << text;
        // Zero is fully transparent. A default QColor would give opaque black here, so this shows
        // the colours were read as 0 and not left unset.
        EXPECT_EQ(look.borderColor.rgba(), 0u) << text;
        EXPECT_EQ(look.nameColor.rgba(), 0u) << text;
        EXPECT_EQ(look.radius, 0) << text;
        EXPECT_FALSE(look.rectBackground) << text;
        EXPECT_TRUE(look.deviceKey.isEmpty()) << text;
        const ItemAlert alert = readAlert(text, 17);
        EXPECT_TRUE(alert.useAlert) << text;
        EXPECT_EQ(alert.alertSec, 17) << text;
    }
}

TEST(MapDescription, OnlyTheTypeRectAppliesTheBackground)
{
    const struct {
        const char *type;
        bool applied;
    } cases[] = {{"rect", true}, {"Rect", false}, {"circle", false}, {"", false}, {" rect", false}};
    // The comparison is exact: another letter case or a leading blank counts as a different type.
    for (const auto &c : cases) {
        const QString text = QStringLiteral(R"(<cam><bg type="%1"><rect width="30" height="31" rgba="4294901760"/></bg></cam>)")
                                 .arg(c.type);
        const ItemLook look = readLook(text, kCamType);
        EXPECT_EQ(look.rectBackground, c.applied) << c.type;
        // QSizeF() is invalid rather than 0 by 0, so a skipped background can be told from one of
        // no size.
        EXPECT_EQ(look.bgSize, c.applied ? QSizeF(30, 31) : QSizeF()) << c.type;
        // The stored 4294901760 is ffff0000 in hexadecimal, opaque red.
        EXPECT_EQ(look.bgColor, c.applied ? QColor(255, 0, 0) : QColor()) << c.type;
    }
}

TEST(MapDescription, NumbersThatAreNotFiniteReadAsZero)
{
    // Reals beyond +-1e9 are no map's values; colours take the low 32 bits.
    const struct {
        const char *text;
        double real;
        // Taken from the same attribute as the real. -3 wraps to 2^32 - 3, which is fffffffd, and
        // 4294967295 keeps its 32 bits although it is beyond 1e9 and thus 0 as a real; 4294967296
        // has nothing left in the low 32 bits.
        quint32 color;
    } cases[] = {
        {"12.5", 12.5, 12},         {"-3", -3, 0xfffffffdu},   {"abc", 0, 0},
        {"nan", 0, 0},              {"inf", 0, 0},             {"-inf", 0, 0},
        {"1e308", 0, 0},            {"-1e308", 0, 0},          {"4294967295", 0, 0xffffffffu},
        {"4294967296", 0, 0},       {"1e19", 0, 0},            {"", 0, 0},
    };
    for (const auto &c : cases) {
        const QDomDocument doc = parse(QStringLiteral(R"(<cam><pos x="%1"/></cam>)").arg(c.text));
        const QDomElement pos = MapCommander::elementByPath(doc, "cam/pos");
        const qreal real = readReal(pos, "x");
        EXPECT_TRUE(std::isfinite(real)) << c.text;
        EXPECT_EQ(real, c.real) << c.text;
        EXPECT_EQ(readColor(pos, "x").rgba(), c.color) << c.text;
    }
    // A camera at NaN stands at the origin instead.
    const ItemLook look = readLook(R"(<cam><pos x="nan" y="inf" width="NaN" height="-inf"/>)"
                                   R"(<device direction="nan" radius="inf" angle="1e308"/></cam>)",
                                   kCamType);
    // The text is well-formed here, so the zeros come from reading the numbers and not from a
    // failed parse.
    EXPECT_EQ(look.pos, QPointF(0, 0));
    EXPECT_EQ(look.size, QSizeF(0, 0));
    EXPECT_EQ(look.direction, 0);
    EXPECT_EQ(look.radius, 0);
    EXPECT_EQ(look.angle, 0);
}

TEST(MapDescription, TheAlertReaderTakesPresentValuesAsIntegers)
{
    // Missing and unreadable are different: without the attributes the alert is on with the passed
    // 10 seconds, while "x" and "2.5" are no integers and read as 0, which means off and 0
    // seconds.
    const struct {
        const char *event;
        bool use;
        int sec;
    } cases[] = {
        {"", true, 10},
        {R"(<event/>)", true, 10},
        {R"(<event use_alert="0"/>)", false, 10},
        {R"(<event use_alert="1" alert_sec="3"/>)", true, 3},
        {R"(<event use_alert="x" alert_sec="2.5"/>)", false, 0},
    };
    for (const auto &c : cases) {
        const ItemAlert alert = readAlert(QStringLiteral("<cam><pos/>%1</cam>").arg(c.event), 10);
        EXPECT_EQ(alert.useAlert, c.use) << c.event;
        EXPECT_EQ(alert.alertSec, c.sec) << c.event;
    }
}

} // namespace
