/*
 * Checks how objects travel to XML text and back through a tree of CSerializationInfo nodes. A
 * node holds a name, ordered key/value entries, a first child and a next sibling; GetChild and
 * GetSibling create a missing link, while the Peek calls only look. Serialize fills the tree that
 * CXmlSerializer renders; for reading, the serializer parses text into a tree and hands it to
 * Deserialize, returning 1 on success and 0 on failure. ExportInfo stands for a typical document,
 * and Probe builds arbitrary trees or prints the one it was given.
 */
#include <common/serialization.h>

#include <testsupport.h>

#include <QFile>
#include <gtest/gtest.h>

namespace {

// A parameter document with fields and an integer list, shaped as the
// plug-in parameter classes write theirs.
struct ExportInfo : ISerializable {
    // The initial values equal the fallbacks in Deserialize, so a field missing from the document
    // reads like one never set.
    int deviceId = -1;
    QString name = "unset";
    QList<int> channels;

    void Serialize(CSerializationInfo *info) const override
    {
        info->SetName("ExportInfo");
        // The plain fields live in an unnamed first child. It gets no tag of its own: its entries
        // appear directly inside the root element.
        CSerializationInfo *fields = info->GetChild();
        fields->AddInt("DeviceId", deviceId);
        fields->AddString("Name", name);
        // The list follows the fields as their sibling. The order matters on reading, because a
        // plain element placed after a nested one would not come back in the fields node.
        CSerializationInfo *list = fields->GetSibling();
        list->SetName("Channels");
        CSerializationInfo *item = nullptr;
        for (int ch : channels) {
            // The first channel becomes the list's child and each later one the sibling of the
            // channel before it, so {1, 3} gives a chain of two nodes. With no channels the list
            // gets no child.
            item = item ? item->GetSibling() : list->GetChild();
            item->SetName("Channel");
            item->GetChild()->AddInt("Value", ch);
        }
    }
    void Deserialize(CSerializationInfo *info) override
    {
        // Peek leaves the tree as it was read. A root with only text or nothing inside has no
        // child, and then the object keeps its old values, channels included.
        CSerializationInfo *fields = info->PeekChild();
        if (!fields)
            return;
        deviceId = fields->GetInt("DeviceId", -1);
        name = fields->GetString("Name", "unset");
        // Reading into an object already in use replaces its channels instead of appending to
        // them.
        channels.clear();
        // The list is found by position, not by name: whichever node follows the fields is taken
        // as the channels.
        CSerializationInfo *list = fields->PeekSibling();
        for (CSerializationInfo *item = list ? list->PeekChild() : nullptr; item; item = item->PeekSibling())
            if (item->PeekChild())
                channels << item->PeekChild()->GetInt("Value", -1);
    }
};

// Writes whatever a callback builds; reads by keeping a printout of the tree.
struct Probe : ISerializable {
    std::function<void(CSerializationInfo *)> build;
    // Tells a Deserialize that never ran from one that received an empty tree.
    QString tree = "untouched";

    // Prints a node as (name:key=value;children), looping over siblings and recursing into
    // children. A root R whose unnamed child holds V=x gives (R:(:V=x;)).
    static QString dump(const CSerializationInfo *node)
    {
        QString s;
        for (; node; node = node->PeekSibling()) {
            s += "(" + node->GetName() + ":";
            QList<QPair<QString, QString>> all;
            node->GetAll(all);
            for (const auto &kv : all)
                s += kv.first + "=" + kv.second + ";";
            s += dump(node->PeekChild()) + ")";
        }
        return s;
    }
    void Serialize(CSerializationInfo *info) const override
    {
        if (build)
            build(info);
    }
    void Deserialize(CSerializationInfo *info) override { tree = dump(info); }
};

const QString kDecl = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n";

} // namespace

TEST(CXmlSerializer, NestedDocumentWithIntegerListHasExactBytesAndReadsBack)
{
    ExportInfo in;
    in.deviceId = 7;
    in.name = "Front door";
    in.channels = {1, 3};
    // Pins the layout byte for byte: CRLF line ends, one tab per level and a line end after the
    // root's closing tag.
    const QByteArray expected =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
        "<ExportInfo>\r\n"
        "\t<DeviceId>7</DeviceId>\r\n"
        "\t<Name>Front door</Name>\r\n"
        "\t<Channels>\r\n"
        "\t\t<Channel>\r\n"
        "\t\t\t<Value>1</Value>\r\n"
        "\t\t</Channel>\r\n"
        "\t\t<Channel>\r\n"
        "\t\t\t<Value>3</Value>\r\n"
        "\t\t</Channel>\r\n"
        "\t</Channels>\r\n"
        "</ExportInfo>\r\n";
    EXPECT_EQ(CXmlSerializer::ToUtf8(in), expected);

    ExportInfo out;
    ASSERT_EQ(CXmlSerializer::FromText(QString::fromUtf8(expected), out), 1);
    EXPECT_EQ(out.deviceId, 7);
    EXPECT_EQ(out.name, "Front door");
    EXPECT_EQ(out.channels, (QList<int>{1, 3}));
    EXPECT_EQ(CXmlSerializer::ToUtf8(out), expected);

    // The same document as another writer may lay it out.
    ExportInfo loose;
    ASSERT_EQ(CXmlSerializer::FromText("<ExportInfo>\n  <DeviceId>9</DeviceId><Name/>\n"
                                       "  <Channels><Channel><Value>4</Value></Channel></Channels>"
                                       "</ExportInfo>", loose), 1);
    EXPECT_EQ(loose.deviceId, 9);
    // An empty element counts as present, so it reads as "" and not as the fallback "unset".
    EXPECT_EQ(loose.name, "");
    EXPECT_EQ(loose.channels, QList<int>{4});
}

TEST(CXmlSerializer, EmptyRootsRenderOnlyWhatWasTaken)
{
    Probe nothing;
    // A name alone renders nothing after the declaration; the root's tags appear once a child has
    // been taken, even an empty one.
    nothing.build = [](CSerializationInfo *root) { root->SetName("R"); };
    EXPECT_EQ(CXmlSerializer::ToText(nothing), kDecl);

    Probe emptyChild;
    emptyChild.build = [](CSerializationInfo *root) { root->SetName("R"); root->GetChild(); };
    EXPECT_EQ(CXmlSerializer::ToText(emptyChild), kDecl + "<R>\r\n</R>\r\n");
}

TEST(CXmlSerializer, SpecialCharactersAndPlaceholdersSurviveRoundTrip)
{
    // %1 and %4 would be replaced if the text were built with QString::arg on a string already
    // holding the value. The ready-made &amp; must be escaped once more, to &amp;amp;, or it would
    // read back as a bare &.
    const QString value = QString::fromUtf8("a & b < c > d \" e ' f %1 %4 &amp; &lt; Ü東");
    Probe in;
    in.build = [&](CSerializationInfo *root) {
        root->SetName("R");
        root->GetChild()->AddString("V", value);
    };
    const QString text = CXmlSerializer::ToText(in);
    EXPECT_EQ(text, kDecl + "<R>\r\n\t<V>a &amp; b &lt; c &gt; d &quot; e ' f %1 %4 &amp;amp; &amp;lt; "
                  + QString::fromUtf8("Ü東") + "</V>\r\n</R>\r\n");

    // Escaping stays invisible to users of a node: the value comes back as it was added, without a
    // trip through XML.
    CSerializationInfo direct;
    direct.AddString("V", value);
    EXPECT_EQ(direct.GetString("V"), value);

    Probe out;
    ASSERT_EQ(CXmlSerializer::FromText(QString::fromUtf8(text.toUtf8()), out), 1);
    EXPECT_EQ(out.tree, "(R:(:V=" + value + ";))");
}

TEST(CSerializationInfo, AddersWriteTheirTexts)
{
    CSerializationInfo n;
    n.AddBool("b1", true);
    n.AddBool("b0", false);
    // Written as a subtraction because 2147483648 does not fit an int, so negating it would not be
    // an int expression.
    n.AddInt("i", -2147483647 - 1);
    n.AddInt64("l", Q_INT64_C(-9000000000));
    n.AddULong("u", 4294967295u);
    n.AddByte("y", 255);
    n.AddDouble("d1", 0.1);
    // Doubles are written with six significant digits, so this value loses precision and would
    // read back as 1234570.
    n.AddDouble("d2", 1234567.0);
    n.AddDouble("d3", 1e-7);
    n.AddFloat("f", 0.1f);
    QList<QPair<QString, QString>> all;
    n.GetAll(all);
    const QList<QPair<QString, QString>> expected = {
        {"b1", "true"}, {"b0", "false"}, {"i", "-2147483648"}, {"l", "-9000000000"},
        {"u", "4294967295"}, {"y", "255"}, {"d1", "0.1"}, {"d2", "1.23457e+06"},
        {"d3", "1e-07"}, {"f", "0.1"}};
    EXPECT_EQ(all, expected);
}

TEST(CSerializationInfo, MalformedPresentValuesReadZeroWhileAbsentKeysReadTheDefault)
{
    CSerializationInfo n;
    n.AddString("bad", "abc");
    n.AddString("True", "True");
    n.AddString("one", "1");
    n.AddString("big", "300");
    n.AddString("neg", "-5");
    n.AddString("huge", "99999999999");
    n.AddString("real", "2.5");

    // The fallback covers absent keys only. A key that is present but unreadable gives 0, so a
    // caller cannot use the fallback to detect bad text.
    EXPECT_EQ(n.GetInt("bad", 5), 0);
    EXPECT_EQ(n.GetInt("absent", 5), 5);
    EXPECT_EQ(n.GetInt64("bad", 5), 0);
    // The same text fits 64 bits and reads in full here, but overflows an int and gives 0 below.
    EXPECT_EQ(n.GetInt64("huge", 5), Q_INT64_C(99999999999));
    EXPECT_EQ(n.GetInt64("absent", 5), 5);
    EXPECT_EQ(n.GetULong("bad", 5), 0u);
    EXPECT_EQ(n.GetULong("neg", 5), 0u);
    EXPECT_EQ(n.GetULong("absent", 5), 5u);
    EXPECT_EQ(n.GetInt("huge", 5), 0);
    EXPECT_EQ(n.GetByte("big", 5), 44);  // low 8 bits of 300
    EXPECT_EQ(n.GetByte("bad", 5), 0);
    EXPECT_EQ(n.GetByte("absent", 5), 5);
    EXPECT_EQ(n.GetDouble("bad", 5), 0.0);
    EXPECT_EQ(n.GetDouble("real", 5), 2.5);
    EXPECT_EQ(n.GetDouble("absent", 5), 5.0);
    EXPECT_EQ(n.GetFloat("bad", 5), 0.0f);
    EXPECT_EQ(n.GetFloat("absent", 5), 5.0f);
    // Near spellings do not count as true, and the fallback true is not used because the key
    // exists.
    EXPECT_FALSE(n.GetBool("True", true));
    EXPECT_FALSE(n.GetBool("one", true));
    EXPECT_FALSE(n.GetBool("bad", true));
    EXPECT_TRUE(n.GetBool("absent", true));
    EXPECT_EQ(n.GetString("absent", "dflt"), "dflt");
    EXPECT_EQ(n.GetString("bad", "dflt"), "abc");
    EXPECT_EQ(n.GetInt("BAD", 5), 5);  // keys are case-sensitive
}

TEST(CSerializationInfo, RepeatedKeysKeepOrderAndTheFirstWins)
{
    CSerializationInfo n;
    n.AddInt("x", 1);
    n.AddString("y", "<");
    n.AddInt("x", 2);
    EXPECT_EQ(n.GetInt("x"), 1);
    EXPECT_EQ(n.IndexOf("x"), 0);
    EXPECT_EQ(n.IndexOf("y"), 1);
    EXPECT_EQ(n.IndexOf("z"), -1);
    // GetAll appends to the list it is given, so the earlier entry stays in front.
    QList<QPair<QString, QString>> all{{"pre", "kept"}};
    n.GetAll(all);
    EXPECT_EQ(all, (QList<QPair<QString, QString>>{{"pre", "kept"}, {"x", "1"}, {"y", "<"}, {"x", "2"}}));
    EXPECT_EQ(n.GetKeys(), (QStringList{"x", "y", "x"}));
    EXPECT_EQ(n.GetValueAt(1), "<");
    // Three entries have indexes 0 to 2; an index past the end gives an empty text.
    EXPECT_EQ(n.GetValueAt(3), "");
}

TEST(CSerializationInfo, LinksAndDepths)
{
    CSerializationInfo root;
    EXPECT_EQ(root.PeekChild(), nullptr);
    CSerializationInfo *c = root.GetChild();
    // A second GetChild returns the existing node, so adding another one takes GetSibling on the
    // child.
    EXPECT_EQ(root.GetChild(), c);
    CSerializationInfo *s = c->GetSibling();
    CSerializationInfo *g = s->GetChild();
    EXPECT_EQ(root.GetDepth(), 0);
    EXPECT_EQ(c->GetDepth(), 1);
    EXPECT_EQ(s->GetDepth(), 1);
    EXPECT_EQ(g->GetDepth(), 2);
    EXPECT_EQ(c->PeekParent(), &root);
    EXPECT_EQ(s->PeekPrevious(), c);
    EXPECT_EQ(g->PeekParent(), s);
    EXPECT_EQ(c->PeekSibling(), s);
}

TEST(CXmlSerializer, ReadingRuleCornerCases)
{
    // The tree text uses the notation of Probe::dump; a node printed without a name before its
    // colon is unnamed.
    struct Case { const char *doc; const char *tree; };
    const Case cases[] = {
        // Empty elements, with an end tag or self-closing, are keys with empty values.
        {"<R><a/><b></b></R>", "(R:(:a=;b=;))"},
        // A root holding only text: the entry goes to the root node, which stays unnamed.
        {"<R>hello</R>", "(:R=hello;)"},
        {"<R/>", "(:R=;)"},
        // Text before child elements: only the text is read.
        {"<R>text<a>1</a></R>", "(:R=text;)"},
        // Repeated elements are repeated keys; a nested element becomes a sibling node.
        {"<R><a>1</a><a>2</a><L><i>3</i><i>4</i></L></R>", "(R:(:a=1;a=2;)(L:(:i=3;i=4;)))"},
        // A field after a nested element lands in the nested element's node.
        {"<R><a>1</a><L><i>3</i></L><b>4</b></R>", "(R:(:a=1;)(L:b=4;(:i=3;)))"},
        // Nested elements in a row chain as siblings.
        {"<R><L><i>1</i></L><M><j>2</j></M></R>", "(R:(L:(:i=1;))(M:(:j=2;)))"},
        // Comments and CDATA are childless nodes named by their kind; attributes are ignored.
        {"<R k=\"v\"><!--c--><a x=\"1\">1</a></R>", "(R:(:#comment=;a=1;))"},
        {"<R><![CDATA[x<y]]></R>", "(R:(:#cdata-section=;))"},
        // References in text come back as the characters.
        {"<?xml version=\"1.0\"?>\n<!-- lead -->\n<R><v>&lt;&amp;&apos;&#65;</v></R>", "(R:(:v=<&'A;))"},
    };
    for (const Case &c : cases) {
        Probe p;
        ASSERT_EQ(CXmlSerializer::FromText(QString::fromUtf8(c.doc), p), 1) << c.doc;
        EXPECT_EQ(p.tree, QString::fromUtf8(c.tree)) << c.doc;
    }
}

TEST(CXmlSerializer, MalformedTextLeavesTheObjectUntouched)
{
    // In order: empty text, no element, a mismatched tag, an unclosed root, two roots and an
    // unquoted attribute. The two-root case shows that the whole text is checked before
    // Deserialize runs, since its first root is complete.
    for (const char *doc : {"", "hello", "<R><a></R>", "<R>", "<R></R><S></S>", "<R a=1/>"}) {
        ExportInfo e;
        e.deviceId = 42;
        EXPECT_EQ(CXmlSerializer::FromText(QString::fromUtf8(doc), e), 0) << doc;
        EXPECT_EQ(e.deviceId, 42) << doc;
        EXPECT_EQ(e.name, "unset") << doc;
    }
}

TEST(CXmlSerializer, DeepNestingFailsAndLongListsWork)
{
    QString deep;
    for (int i = 0; i < 5000; ++i)
        deep += "<a>";
    deep += "x";
    for (int i = 0; i < 5000; ++i)
        deep += "</a>";
    // The text is well formed, so it is refused for its depth alone, and Deserialize is not
    // reached.
    Probe p;
    EXPECT_EQ(CXmlSerializer::FromText(deep, p), 0);
    EXPECT_EQ(p.tree, "untouched");

    ExportInfo big;
    // The channels form one long sibling chain at a single depth, so a depth limit must not count
    // siblings.
    for (int i = 0; i < 20000; ++i)
        big.channels << i;
    ExportInfo back;
    ASSERT_EQ(CXmlSerializer::FromText(CXmlSerializer::ToText(big), back), 1);
    EXPECT_EQ(back.channels, big.channels);
}

TEST(CXmlSerializer, ThrowingReaderGivesZero)
{
    struct Thrower : ISerializable {
        int seen = 0;
        void Serialize(CSerializationInfo *) const override {}
        void Deserialize(CSerializationInfo *info) override
        {
            // The value 3 proves that the reader ran before it threw. The exception becomes the
            // result 0, but what was already assigned stays.
            seen = info->PeekChild()->GetInt("a");
            throw std::runtime_error("bad");
        }
    } t;
    EXPECT_EQ(CXmlSerializer::FromText("<R><a>3</a></R>", t), 0);
    EXPECT_EQ(t.seen, 3);
}

TEST(CXmlSerializer, FilesAreTruncatedWrittenAsUtf8AndReadBack)
{
    const QString dir = orvtest::makeTempDir();
    const QString path = dir + "/doc.xml";
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Longer than the document written next, so without truncation a tail of x would remain
        // and the byte comparison would fail.
        f.write(QByteArray(4096, 'x'));
    }
    ExportInfo in;
    in.deviceId = 3;
    in.name = QString::fromUtf8("Eingang Süd");
    in.channels = {2};
    const QString text = CXmlSerializer::ToFile(path, in);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), text.toUtf8());
    f.close();

    ExportInfo out;
    EXPECT_EQ(CXmlSerializer::FromFile(path, out, QIODevice::ReadOnly), 1);
    EXPECT_EQ(out.name, in.name);
    EXPECT_EQ(out.channels, in.channels);

    const QString missing = dir + "/missing.xml";
    EXPECT_EQ(CXmlSerializer::FromFile(missing, out, QIODevice::ReadOnly), 0);
    EXPECT_FALSE(QFile::exists(missing));
    // The read-write variant creates the missing file and still fails on it.
    EXPECT_EQ(CXmlSerializer::FromFile(missing, out), 0);
    EXPECT_TRUE(QFile::exists(missing));
    // Both failed reads left the object with the values from the successful one.
    EXPECT_EQ(out.deviceId, 3);
}
