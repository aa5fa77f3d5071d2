// "logo/info.xml": brand codes, colours with alpha, paths, missing parts.
#include <config/clientinfo.h>
#include <testsupport.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace {

// Gives each test its own application folder with an empty logo/splash in it. read() writes
// logo/info.xml there and parses it into a fresh structure, so values the XML does not set show
// their defaults.
class ClientInfoTest : public testing::Test {
protected:
    void SetUp() override
    {
        app = orvtest::makeTempDir(QStringLiteral("brand"));
        ASSERT_TRUE(QDir(app).mkpath(QStringLiteral("logo/splash")));
    }
    CLIENT_INFO_STRUCT read(const QByteArray &xml)
    {
        QFile f(app + QStringLiteral("/logo/info.xml"));
        // Truncate drops the text of an earlier read(), so a test can call it several times.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(xml);
        f.close();
        CLIENT_INFO_STRUCT info;
        Branding::readClientInfo(app, info);
        return info;
    }
    QString app;
};

TEST_F(ClientInfoTest, NoFileKeepsTheBuiltInNames)
{
    CLIENT_INFO_STRUCT info;
    // Called directly because read() would create the file whose absence is tested here.
    Branding::readClientInfo(app, info);
    EXPECT_EQ(info.app_name, "Orvalite2");
    EXPECT_EQ(info.product_name, "Orvalite2");
    EXPECT_EQ(info.brand_code, 0u);
    EXPECT_TRUE(info.splash_images.isEmpty());
    EXPECT_EQ(info.line_color, QColor(255, 125, 125, 125));

    info = read("<Display><LineColor>1</LineColor></Display>");
    EXPECT_EQ(info.line_color, QColor(255, 125, 125, 125)) << "nothing read without ClientInfo";
    // Text cut off inside AppName: the partial name "broken" must not replace the built-in one.
    info = read("<ClientInfo><AppName>broken");
    EXPECT_EQ(info.app_name, "Orvalite2");
}

TEST_F(ClientInfoTest, BrandCodes)
{
    // The low byte of the major code becomes the top byte of brand_code, and the minor code keeps
    // its low byte. 9 and 2 give 0x09000002; 300 is 0x12C, so 0x2C or 44 remains; 258 is 0x102, so
    // 2 remains. Text that is not a number, or is empty, counts as 0.
    const struct {
        QByteArray major, minor;
        quint32 code;
        int number;
    } cases[] = {{"9", "2", 0x09000002u, 9}, {"300", "0", 0x2C000000u, 44},
                 {"x", "258", 0x00000002u, 0}, {"", "", 0u, 0}};
    for (const auto &c : cases) {
        const CLIENT_INFO_STRUCT info = read("<r><ClientInfo><MajorCode>" + c.major + "</MajorCode><MinorCode>"
                                             + c.minor + "</MinorCode></ClientInfo></r>");
        EXPECT_EQ(info.brand_code, c.code) << c.major.constData();
        EXPECT_EQ(info.brandNumber(), c.number);
        EXPECT_EQ(info.app_name, "Orvalite2") << "missing AppName falls back";
        EXPECT_TRUE(info.product_name.isEmpty()) << "missing ProductName stays empty";
    }
}

TEST_F(ClientInfoTest, ColoursPathsAndSplash)
{
    // b is created before a, so the sorted list expected at the end cannot simply be the order of
    // creation. Both files are empty.
    QFile(app + "/logo/splash/b.png").open(QIODevice::WriteOnly);
    QFile(app + "/logo/splash/a.png").open(QIODevice::WriteOnly);
    const CLIENT_INFO_STRUCT info = read(
        "<Brand><ClientInfo><AppName>Viewer</AppName><Company>Acme</Company>"
        "<ProductName>ViewerPro</ProductName><Update><URL>https://u.example/x</URL></Update>"
        "</ClientInfo>"
        "<Display><BackgroundImage>bg.png</BackgroundImage><LockImage>../../etc/passwd</LockImage>"
        "<DisconnectImage></DisconnectImage>"
        "<LineColor>4294901760</LineColor><SelectedLineColor>2130771712</SelectedLineColor></Display>"
        "<Icons><MenuButton><Normal>n.png</Normal><Hover>sub/h.png</Hover></MenuButton>"
        "<TabBackground>tab.png</TabBackground></Icons>"
        "<Splash><TextColor>4278255360</TextColor><CopyRight>(c) Acme</CopyRight>"
        "<Folder>splash</Folder></Splash></Brand>");
    EXPECT_EQ(info.app_name, "Viewer");
    EXPECT_EQ(info.company, "Acme");
    EXPECT_EQ(info.product_name, "ViewerPro");
    EXPECT_EQ(info.update_url, "https://u.example/x");
    EXPECT_EQ(info.background_image, app + "/logo/bg.png");
    EXPECT_TRUE(info.lock_image.isEmpty()) << "a name leaving the folder is refused";
    EXPECT_TRUE(info.disconnect_image.isEmpty());
    // Alpha 0xFF and 0x7F both survive.
    EXPECT_EQ(info.line_color.rgba(), 0xFFFF0000u);
    // Colours are written as decimal ARGB numbers: 2130771712 is 0x7F00FF00, half transparent
    // green, and 4294901760 is 0xFFFF0000, opaque red.
    EXPECT_EQ(info.selected_line_color.rgba(), 0x7F00FF00u);
    EXPECT_EQ(info.splash_text_color.rgba(), 0xFF00FF00u);
    EXPECT_EQ(info.menu_normal, app + "/logo/n.png");
    // "sub/h.png" contains a slash and is refused, leaving the path empty. The Down element is
    // absent instead, and an absent icon name yields the bare folder.
    EXPECT_TRUE(info.menu_hover.isEmpty());
    EXPECT_EQ(info.menu_down, app + "/logo/") << "empty names give the folder";
    EXPECT_EQ(info.login_icon, app + "/logo/");
    EXPECT_EQ(info.tab_background, app + "/logo/tab.png");
    EXPECT_EQ(info.copyright, "(c) Acme");
    EXPECT_EQ(info.splash_images,
              (QStringList{app + "/logo/splash/a.png", app + "/logo/splash/b.png"}));
}

TEST(BrandingNames, PlainNames)
{
    // A plain name must stay inside its folder: separators of both styles, the empty name and a
    // leading ".." are refused. A single dot within the name, as in "v2.1", and spaces are fine.
    for (const char *bad : {"", ".", "..", "a/b", "a\\b", "..x", "/abs"})
        EXPECT_FALSE(Branding::isPlainName(QString::fromLatin1(bad))) << bad;
    for (const char *good : {"Orvalite2", "My Product", "v2.1"})
        EXPECT_TRUE(Branding::isPlainName(QString::fromLatin1(good))) << good;
}

} // namespace
