/*
 * Checks an XML wrapper over Qt's DOM: loading, lookup by name and attribute filter, text
 * conversion and escaping. One small document serves the lookup tests and the file load; its
 * nested and empty Name elements and its odd attribute values separate near misses from real
 * matches. Lookups that find nothing give a null node, an empty string or the caller's default, so
 * they can be chained without checks. The escape test feeds its output back through the parser to
 * prove that nothing is lost.
 */
#include <common/xml.h>

#include <testsupport.h>

#include <QFile>
#include <gtest/gtest.h>

namespace {
// Model 1 has an empty kind, model 2 a nested Name, and model 3 an equals sign inside its value
// and a Name without text.
const char kDoc[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<Models>\n"
    " <Model id=\"1\" kind=\"\"><Name>A</Name></Model>\n"
    " <Model id=\"2\" kind=\"nvr\"><Name>B</Name><Sub><Name>inner</Name></Sub></Model>\n"
    " <Model id=\"3\" kind=\"nvr=x\"><Name/></Model>\n"
    "</Models>\n";
}

TEST(CXML, FindNodeMatchesNameAndExactAttributeFilter)
{
    CXML xml;
    ASSERT_TRUE(xml.LoadText(QString::fromUtf8(kDoc)));
    const QDomElement root = xml.GetRoot();
    EXPECT_EQ(root.tagName(), "Models");

    struct Case { const char *filter; const char *id; };
    const Case cases[] = {
        {"", "1"},
        {"id=2", "2"},
        {"id=", ""},          // no Model has an empty id
        {"kind=", "1"},       // empty value must match exactly
        {"kind", "1"},        // no "=": attribute name alone, empty value
        {"kind=nvr", "2"},
        {"kind=nvr=x", "3"},  // split at the first "="
        {"kind=NVR", ""},
        {"missing=1", ""},
    };
    for (const Case &c : cases) {
        // A null node yields an empty id, which is how the rows with "" say that no Model matched.
        const QDomNode n = CXML::FindNode(&root, "Model", c.filter);
        EXPECT_EQ(CXML::GetAttribute(&n, "id"), c.id) << c.filter;
    }
    EXPECT_TRUE(CXML::FindNode(&root, "Name").isNull());  // direct children only
    EXPECT_TRUE(CXML::FindNode(nullptr, "Model").isNull());

    const QDomNode second = CXML::FindNode(&root, "Model", "id=2");
    EXPECT_EQ(CXML::GetNodeText(&second, "Name"), "B");
    const QDomNode third = CXML::FindNode(&root, "Model", "id=3");
    EXPECT_EQ(CXML::GetNodeText(&third, "Name"), "");
    EXPECT_EQ(CXML::GetNodeText(&root, "Model", "id=9"), "");
    EXPECT_EQ(CXML::GetNodeText(nullptr, "Model"), "");
    EXPECT_EQ(CXML::GetAttribute(&second, "absent", "dflt"), "dflt");
    EXPECT_EQ(CXML::GetAttribute(nullptr, "id", "dflt"), "dflt");
    EXPECT_EQ(CXML::GetAttributeStd(&second, "kind"), std::string("nvr"));
    EXPECT_EQ(CXML::GetNodeName(second), "Model");
    EXPECT_EQ(CXML::GetNodeName(QDomNode()), "");
    // The first child is the Name element and its own first child is the text node that holds "B".
    EXPECT_EQ(CXML::GetNodeValue(second.firstChild().firstChild()), "B");
}

TEST(CXML, FindElementIsDocumentOrderAndListsAll)
{
    CXML xml;
    ASSERT_TRUE(xml.LoadText(QByteArray(kDoc).constData()));
    EXPECT_EQ(xml.FindElement("Name").firstChild().nodeValue(), "A");
    // A, B, the nested inner and the empty one: unlike FindNode, this search goes through all
    // levels.
    EXPECT_EQ(xml.ElementsByTagName("Name").count(), 4);
    EXPECT_TRUE(xml.FindElement("Nope").isNull());
    EXPECT_EQ(xml.ElementsByTagName("Nope").count(), 0);
}

TEST(CXML, FailedLoadKeepsThePreviousRootAndClearDropsIt)
{
    CXML xml;
    // The element is never closed, so parsing fails and the root stays null.
    EXPECT_FALSE(xml.LoadText(QString("<a>")));
    EXPECT_TRUE(xml.GetRoot().isNull());
    ASSERT_TRUE(xml.LoadText(u"<First><x/></First>"));
    EXPECT_FALSE(xml.LoadText(QString("<Second>")));
    // The cast picks the char overload, as a bare nullptr would fit several.
    EXPECT_FALSE(xml.LoadText(static_cast<const char *>(nullptr)));
    EXPECT_FALSE(xml.LoadFile(orvtest::makeTempDir() + "/none.xml"));
    EXPECT_EQ(xml.GetRoot().tagName(), "First");
    // The failed loads left the first document whole, not just its root. Output is indented by one
    // space per level.
    EXPECT_EQ(xml.ToString(), "<First>\n <x/>\n</First>\n");
    xml.Clear();
    EXPECT_TRUE(xml.GetRoot().isNull());
    EXPECT_EQ(xml.ToString(), "");

    const QString path = orvtest::makeTempDir() + "/f.xml";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(kDoc);
    // Closed before loading so that the buffered text has reached the disk.
    f.close();
    ASSERT_TRUE(xml.LoadFile(path));
    EXPECT_EQ(xml.GetRoot().tagName(), "Models");
}

TEST(CXML, ConversionsAndEscape)
{
    for (const char *t : {"true", "TRUE", "True", "on", "ON", "oN"})
        EXPECT_TRUE(CXML::ToBool(t)) << t;
    // Only the two words count, with no trimming: " true" is false because of its blank.
    for (const char *t : {"", "1", "yes", "off", "false", " true"})
        EXPECT_FALSE(CXML::ToBool(t)) << t;
    EXPECT_EQ(CXML::ToInt("42"), 42);
    EXPECT_EQ(CXML::ToInt("-7"), -7);
    // Trailing characters spoil the whole number; the 4 is not kept.
    EXPECT_EQ(CXML::ToInt("4x"), 0);
    EXPECT_EQ(CXML::ToInt(""), 0);
    EXPECT_EQ(CXML::Escape("&\"<>'"), "&amp;&quot;&lt;&gt;'");
}

// Hand-written XML: each value's attribute and text form, and both read back
// as the value that went in.
TEST(CXML, DomEscapeFormsAndReadsBack)
{
    // Quotes, line feeds and tabs are escaped in attributes only. A parser turns a raw line feed
    // or tab there into a blank. A carriage return is escaped in both forms, because parsers read
    // a raw one as a line feed.
    const struct {
        const char *value, *attribute, *text;
    } cases[] = {
        {"", "", ""},
        {"plain, nothing to escape", "plain, nothing to escape", "plain, nothing to escape"},
        {"a?x=1&y=<2>", "a?x=1&amp;y=&lt;2&gt;", "a?x=1&amp;y=&lt;2&gt;"},
        {"say \"hi\" 'there'", "say &quot;hi&quot; 'there'", "say \"hi\" 'there'"},
        {"l\nf\tt", "l&#xa;f&#x9;t", "l\nf\tt"},
        {"r\rn\r\n", "r&#xd;n&#xd;&#xa;", "r&#xd;n&#xd;\n"},
        {"&amp;", "&amp;amp;", "&amp;amp;"},
    };
    for (const auto &c : cases) {
        const QString value = QString::fromUtf8(c.value);
        EXPECT_EQ(CXML::DomEscape(value, true), QString::fromUtf8(c.attribute)) << c.value;
        EXPECT_EQ(CXML::DomEscape(value, false), QString::fromUtf8(c.text)) << c.value;
        // Both values go into a single arg call, so a percent sign in the first cannot be taken
        // for a placeholder.
        const QString xml = QStringLiteral("<e a=\"%1\">%2</e>")
                                .arg(CXML::DomEscape(value, true), CXML::DomEscape(value, false));
        QDomDocument back;
        ASSERT_TRUE(back.setContent(xml)) << c.value;
        EXPECT_EQ(back.documentElement().attribute(QStringLiteral("a")), value);
        EXPECT_EQ(back.documentElement().text(), value);
    }
}
