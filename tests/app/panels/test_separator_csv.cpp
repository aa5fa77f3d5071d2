// The two-colour rule between the lists and the CSV files of the status
// and log tabs.
#include <panels/csvexport.h>
#include <widgets/separatorwidget.h>

#include <testsupport.h>

#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

namespace {

// Checks pixel by pixel how a SeparatorWidget divides its height between two colours, and byte by
// byte what writeCsvFile leaves on disk. The two tests share no state: the first renders the
// widget off screen, the second works in a temporary directory.
TEST(SeparatorWidget, PaintsTheUpperHalfOfItsRowsInOneColourAndTheLowerInTheOther)
{
    const QColor upper(10, 20, 30);
    const QColor lower(200, 100, 50);
    const QColor back(255, 255, 255);
    const struct {
        int height;
        QList<QColor> rows;
    } cases[] = {
        {2, {upper, lower}},
        {4, {upper, upper, lower, lower}},
        {5, {upper, upper, lower, lower, back}},  // an odd last row stays unpainted
    };
    for (const auto &c : cases) {
        SeparatorWidget rule(nullptr, upper, lower);
        rule.setAutoFillBackground(true);
        QPalette pal = rule.palette();
        // White differs from both rule colours, so the row left over at height 5 can be told from
        // a painted one.
        pal.setColor(QPalette::Window, back);
        rule.setPalette(pal);
        rule.resize(40, c.height);
        const QImage image = rule.grab().toImage();
        // The rows are looked up by image line, so a grab scaled by a device pixel ratio has to
        // stop the test here.
        ASSERT_EQ(image.height(), c.height);
        for (int y = 0; y < c.height; ++y) {
            for (int x : {0, 20, 39})
                EXPECT_EQ(image.pixelColor(x, y), c.rows[y]) << c.height << " row " << y;
        }
    }
}

TEST(CsvFile, HoldsTheByteOrderMarkALineFeedAndTheLinesAsUtf8)
{
    const QString dir = orvtest::makeTempDir(QStringLiteral("csv"));
    const QString path = dir + QStringLiteral("/out.csv");
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(100, 'x'));  // longer than what replaces it
    }
    // A write that did not truncate would leave some of the 100 old bytes behind the last line
    // feed.
    ASSERT_TRUE(ORVALITEV2::writeCsvFile(path, {QStringLiteral("A,B,\n"),
                                                QStringLiteral("Kamera \u00fc,\u4e00,\n")}));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // U+00FC takes two bytes in UTF-8 and U+4E00 three.
    EXPECT_EQ(file.readAll(), QByteArray("\xEF\xBB\xBF\nA,B,\nKamera \xC3\xBC,\xE4\xB8\x80,\n"));

    EXPECT_FALSE(ORVALITEV2::writeCsvFile(dir + QStringLiteral("/no/such/folder.csv"),
                                          {QStringLiteral("A,\n")}));
}

} // namespace
