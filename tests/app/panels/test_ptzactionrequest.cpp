// The PTZActionReq text: the device code of each internal command, the exact
// document, and what the real session makes of it on the test plug-in.
#include <panels/ptzactionrequest.h>

#include "sessionfixture.h"

#include <QDomDocument>
#include <QRegularExpression>
#include <QSet>

namespace {

const char kStream[] = "{6f1c2a9e-0000-4000-8000-00000000abcd}";

QByteArray Build(int command, int param = 0, bool manual = false, int pan = 0, int tilt = 0,
                 quint32 channel = 0, const QString &stream = QString::fromLatin1(kStream))
{
    QByteArray out;
    EXPECT_TRUE(PtzActionRequestBuilder().buildPtzActionRequest(stream, command, param, out, manual, pan,
                                                                tilt, channel));
    return out;
}

// The text with its request id replaced by "ID", and the id itself.
QString WithoutId(const QByteArray &text, QString *id = nullptr)
{
    static const QRegularExpression rx(QStringLiteral("req_id=\"([^\"]*)\""));
    QString s = QString::fromUtf8(text);
    const QRegularExpressionMatch m = rx.match(s);
    if (id)
        *id = m.captured(1);
    return s.replace(rx, QStringLiteral("req_id=\"ID\""));
}

} // namespace

// Every internal number of the panels maps to its device code; nothing
// outside the 34 numbers does.
TEST(PtzActionRequest, EachInternalCommandCarriesItsDeviceCode)
{
    const QList<QPair<int, int>> expected = {
        {-1, 0},  {0, 1},   {1, 26},  {2, 4},   {3, 27},  {4, 2},   {5, 25},  {6, 3},   {7, 24},
        {8, 8},   {9, 7},   {10, 5},  {11, 6},  {12, 10}, {13, 9},  {14, 11}, {15, 12}, {16, 13},
        {17, 14}, {18, 15}, {19, 49}, {20, 30}, {21, 32}, {22, 31}, {23, 16}, {24, 22}, {25, 39},
        {26, 18}, {27, 19}, {28, 20}, {29, 21}, {30, 42}, {31, 43}, {32, 44},
    };
    const PtzActionRequestBuilder builder;
    EXPECT_EQ(builder.commandTable().size(), expected.size());
    for (const auto &row : expected) {
        SCOPED_TRACE(row.first);
        QDomDocument doc;
        ASSERT_TRUE(doc.setContent(Build(row.first)));
        EXPECT_EQ(doc.documentElement().firstChildElement("Command").text(), QString::number(row.second));
    }
}

// The whole document, byte for byte: declaration, no white space, the URL
// element of manual PTZ right after the opening tag, speeds of 0 written as 1,
// a negative speed leaving the Speed element out, the channel unsigned.
TEST(PtzActionRequest, TheDocumentIsExact)
{
    const QString head = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><PTZActionReq req_id=\"ID\">");
    const QString body = QStringLiteral("<StreamID>%1</StreamID>").arg(kStream);
    const struct {
        int command, param;
        bool manual;
        int pan, tilt;
        quint32 channel;
        QString text;
    } cases[] = {
        {14, 3, false, 0, 0, 0,
         head + body + "<Command>11</Command><Param>3</Param><Channel>0</Channel><Speed pan=\"1\" tilt=\"1\" />"
             "</PTZActionReq>"},
        {2, 0, true, 4, 0, 7,
         head + "<URL>/mptz/control.php</URL>" + body
             + "<Command>4</Command><Param>0</Param><Channel>7</Channel><Speed pan=\"4\" tilt=\"1\" /></PTZActionReq>"},
        {0, 0, false, 0, 5, 1,
         head + body + "<Command>1</Command><Param>0</Param><Channel>1</Channel><Speed pan=\"1\" tilt=\"5\" />"
             "</PTZActionReq>"},
        {22, 0, false, -1, 3, 4294967295u,
         head + body + "<Command>31</Command><Param>0</Param><Channel>4294967295</Channel></PTZActionReq>"},
        {-1, -2, false, 3, -1, 2,
         head + body + "<Command>0</Command><Param>-2</Param><Channel>2</Channel></PTZActionReq>"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(WithoutId(Build(c.command, c.param, c.manual, c.pan, c.tilt, c.channel)), c.text);
    }
}

// A stream id is inserted once, as it stands: placeholders in it stay.
TEST(PtzActionRequest, TheStreamIdIsInsertedAsItStands)
{
    const QString text = WithoutId(Build(9, 0, false, 0, 0, 0, QStringLiteral("cam %1 %5")));
    EXPECT_TRUE(text.contains("<StreamID>cam %1 %5</StreamID><Command>7</Command>")) << qPrintable(text);
}

// Each request has a new braced UUID as its id.
TEST(PtzActionRequest, EachRequestHasANewId)
{
    QSet<QString> ids;
    for (int i = 0; i < 3; ++i) {
        QString id;
        WithoutId(Build(0), &id);
        EXPECT_TRUE(QRegularExpression("^\\{[0-9a-f]{8}(-[0-9a-f]{4}){3}-[0-9a-f]{12}\\}$").match(id).hasMatch())
            << qPrintable(id);
        ids.insert(id);
    }
    EXPECT_EQ(ids.size(), 3);
}

// An empty stream id or a number outside the table builds nothing and
// leaves the output as it was.
TEST(PtzActionRequest, RefusesAnEmptyStreamIdAndUnknownCommands)
{
    const struct {
        QString stream;
        int command;
    } cases[] = {{QString(), 0}, {QString(""), 14}, {kStream, 33}, {kStream, -2}, {kStream, 100}};
    const PtzActionRequestBuilder builder;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command);
        QByteArray out("untouched");
        EXPECT_FALSE(builder.buildPtzActionRequest(c.stream, c.command, 1, out, true, 1, 1, 0));
        EXPECT_EQ(out, QByteArray("untouched"));
    }
}

using PtzRequestSessionTest = SessionTest;

// The built text, parsed by the real session, reaches the plug-in as the
// PTZ record the command stands for, on the device's channel.
TEST_F(PtzRequestSessionTest, TheSessionTurnsTheTextIntoThePluginsRecord)
{
    CPDIManage *session = MakeSession(AddCamera());
    // Record fields after size, channel, kind and result.
    const struct {
        int command, param, pan, tilt;
        const char *exportName;
        QList<qint64> fields;
    } cases[] = {
        {7, 0, 3, 3, "PDILIVE_DoPTZAction", {3, 0, 0, 0, 3, 3}},   // up-left
        {1, 0, 0, 5, "PDILIVE_DoPTZAction", {9, 0, 0, 0, 1, 5}},   // up-right, pan 0 sent as 1
        {-1, 0, 0, 0, "PDILIVE_DoPTZAction", {1, 0, 0, 0, 1, 1}},  // stop
        {22, 0, 0, 0, "PDILIVE_DoPTZAction", {0, 1, 0, 0, 0, 0}},  // zoom stop
        {13, 0, 0, 0, "PDILIVE_DoPTZAction", {0, 0, 0, 3, 0, 0}},  // iris open
        {14, 3, 8, 8, "PDILIVE_DoPTZAction", {1, 2}},              // go to preset 3
        {15, 256, 0, 0, "PDILIVE_SetPTZAction", {2, 255}},         // save preset 256
        {17, 4, 0, 0, "PDILIVE_DoPTZAction", {1, 3, 1}},           // run tour 4
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command);
        reset();
        const QByteArray text = Build(c.command, c.param, false, c.pan, c.tilt, 5);
        session->DoPTZCommand(QString::fromUtf8(text));
        const QList<PDITestCall> calls = Calls(c.exportName);
        ASSERT_EQ(calls.size(), 1);
        EXPECT_EQ(calls[0].values.value(1), 5);  // channel
        EXPECT_EQ(calls[0].values.mid(4), c.fields);
    }
    // A code the session has no record for reaches the plug-in not at all.
    reset();
    session->DoPTZCommand(QString::fromUtf8(Build(19)));
    EXPECT_TRUE(Calls("PDILIVE_DoPTZAction").isEmpty());
    EXPECT_TRUE(Calls("PDILIVE_SetPTZAction").isEmpty());
}
