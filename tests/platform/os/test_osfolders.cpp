/*
 * Checks that folder numbers and registry paths lead to XDG data folders and INI files. The first
 * test takes its expected base from XDG_DATA_HOME, so the environment has to set it. The second
 * redirects the system scope to a temporary folder, which stays in force for the rest of the
 * process.
 */
#include <os/osfolders.h>

#include <testsupport.h>

#include <QSettings>

#include <gtest/gtest.h>

TEST(OsFolders, SpecialFoldersMapToXdgDataFolders)
{
    const QString data = qEnvironmentVariable("XDG_DATA_HOME");
    EXPECT_EQ(os::SpecialFolderPath(os::FolderLocalAppData), data);
    EXPECT_FALSE(os::SpecialFolderPath(os::FolderCommonAppData).isEmpty());
    EXPECT_NE(os::SpecialFolderPath(os::FolderCommonAppData), data);
    EXPECT_TRUE(os::SpecialFolderPath(5).isEmpty());
    EXPECT_EQ(os::WorkDirectory(QStringLiteral("Brand")), data + QStringLiteral("/Brand/MonitoringService"));
    EXPECT_TRUE(os::ProgramFilePath().endsWith(QStringLiteral("/test_platform_os")));
}

TEST(OsFolders, RegistryDwordsComeFromTheSystemScopeSettings)
{
    const QString dir = orvtest::makeTempDir(QStringLiteral("registry"));
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, dir);
    {
        // The inner block matters: the QSettings destructor writes the values to disk before they
        // are read back.
        QSettings hklm(QSettings::IniFormat, QSettings::SystemScope, QStringLiteral("Orvalite2"),
                       QStringLiteral("HKEY_LOCAL_MACHINE"));
        hklm.setValue(QStringLiteral("SOFTWARE/Vendor/Dump/Enable"), QStringLiteral("5"));
        hklm.setValue(QStringLiteral("SOFTWARE/Vendor/Dump/Hex"), QStringLiteral("0x10"));
        hklm.setValue(QStringLiteral("SOFTWARE/Vendor/Dump/Off"), QStringLiteral("-1"));
        hklm.setValue(QStringLiteral("SOFTWARE/Vendor/Dump/Word"), QStringLiteral("abc"));
    }
    struct Case { const char *value; bool ok; int result; };
    const Case cases[] = {{"Enable", true, 5}, {"Hex", true, 16}, {"Off", true, -1}, {"Word", false, 7}, {"Missing", false, 7}};
    for (const Case &c : cases) {
        // None of the stored values is 7, so a 7 afterwards proves that a failed read, as for Word
        // and Missing, left the variable alone.
        int value = 7;
        EXPECT_EQ(os::ReadRegistryDword(os::LocalMachine, QStringLiteral("SOFTWARE\\Vendor\\Dump\\"),
                                        QString::fromLatin1(c.value), value), c.ok) << c.value;
        EXPECT_EQ(value, c.result) << c.value;
    }
}
