// "Preference.xml": the default file, round trips, values out of range and
// the enciphered login texts.
#include <common/seedcipher.h>
#include <config/globalconfig.h>
#include <config/preference.h>
#include <testsupport.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QLocale>
#include <QStandardPaths>

namespace {

// Runs the loading and saving of "Preference.xml" through a hub whose work directory is a
// temporary folder. Tests either write the file by hand and load it, or save a structure and look
// at the bytes and at what a load gives back. Keys for the login texts are set before each test
// and reset after it, because they are shared state outside the fixture. Loading also changes the
// default QLocale, which several tests read back.
class PreferenceTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Comes before any load or save, so the login texts are enciphered and deciphered under
        // known keys in every test.
        ASSERT_TRUE(SetStoredPasswordKeys("0123456789abcdef", "fedcba9876543210"));
        dir = orvtest::makeTempDir(QStringLiteral("pref"));
        hub.setWorkDirectory(dir);
        // The path where the hub looks for its file within the work directory, so tests can write
        // and read it behind the hub's back.
        file = dir + QStringLiteral("/Preference.xml");
    }
    void TearDown() override { ResetStoredPasswordKeys(); }

    // One section's text as a whole file.
    void writeFile(const QByteArray &sections)
    {
        // Sections go directly under the root, so a case passes only what it is about:
        // "<LOG>...</LOG>" becomes a complete document with everything else absent.
        EXPECT_TRUE(orvtest::writeFile(file, "<?xml version=\"1.0\"?><PREFERENCE>" + sections + "</PREFERENCE>"));
    }

    QString dir;
    QString file;
    QGlobalConfig hub;
};

TEST_F(PreferenceTest, FirstLoadWritesTheDefaultFile)
{
    hub.loadPreference();
    QByteArray written = orvtest::readFile(file);
    // These folders differ between machines and users. They are swapped for markers so that the
    // written file can be compared with a fixed one.
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    const QString movies = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    written.replace(pictures.toUtf8(), "@PICTURES@").replace(movies.toUtf8(), "@MOVIES@");
    EXPECT_EQ(QString::fromUtf8(written),
              QString::fromUtf8(orvtest::readFile(orvtest::fixturesDir() + "/config/Preference.xml")));
    EXPECT_EQ(hub.m_preference.snapshot_path, pictures);
    EXPECT_EQ(hub.m_preference.record_path, movies);
    // The index is not the stored code: the round trip below saves live_stream 1 and gets index 0.
    EXPECT_EQ(hub.getLiveStreamIndex(), 2);
    // Both sides pass through QLocale, so the comparison holds for whatever name Qt settles on for
    // this locale text.
    EXPECT_EQ(QLocale().name(), QLocale(QStringLiteral("en_EN")).name());
}

TEST_F(PreferenceTest, RoundTripKeepsEveryValueAndEnciphersTheLogin)
{
    PREFERENCE_STRUCT p;
    // Starts from the defaults, then moves fields away from them, for example status_check from 30
    // to 120 and log_storage_period from 3 to 6. A field that was not saved or not read would then
    // come back with a different value.
    p.resetToDefaults();
    p.date_format = 2;
    p.time_format = 0;
    p.current_language = 5;
    // A space and a non-ASCII letter check the text encoding on the way out and back.
    p.snapshot_path = QStringLiteral("/srv/snap \u00e4");
    p.status_check = 120;
    p.live_stream = 1;
    p.osd_enable = false;
    p.osd_enable_mic = false;
    p.auto_login = true;
    p.auto_login_id = QStringLiteral("operator");
    // The angle brackets would break the XML if they reached it unescaped.
    p.auto_login_password = QStringLiteral("s3cr<e>t");
    p.auto_lockLogout = 1;
    p.auto_restore_min = 7;
    p.log_storage_period = 6;
    p.log_output_count = 1000;
    p.record_stream = 1;
    p.event_alert = false;
    p.event_alert_sec = 3600;
    p.side_panel_pos = 2;
    ASSERT_TRUE(hub.savePreference(p));
    const QByteArray bytes = orvtest::readFile(file);
    // Neither login text may appear readable in the file.
    EXPECT_FALSE(bytes.contains("operator"));
    EXPECT_FALSE(bytes.contains("s3cr"));

    // A second hub on the same folder can get these values only from the file, not from the first
    // hub's memory.
    QGlobalConfig other;
    other.setWorkDirectory(dir);
    other.loadPreference();
    const PREFERENCE_STRUCT &q = other.m_preference;
    EXPECT_EQ(q.date_format, 2);
    EXPECT_EQ(q.time_format, 0);
    EXPECT_EQ(q.current_language, 5);
    EXPECT_EQ(q.snapshot_path, p.snapshot_path);
    EXPECT_EQ(q.status_check, 120);
    EXPECT_EQ(q.live_stream, 1);
    EXPECT_FALSE(q.osd_enable);
    EXPECT_FALSE(q.osd_enable_mic);
    EXPECT_TRUE(q.auto_login);
    EXPECT_EQ(q.auto_login_id, "operator");
    EXPECT_EQ(q.auto_login_password, "s3cr<e>t");
    EXPECT_EQ(q.auto_lockLogout, 1);
    EXPECT_EQ(q.auto_restore_min, 7);
    EXPECT_EQ(q.log_storage_period, 6);
    EXPECT_EQ(q.log_output_count, 1000);
    EXPECT_EQ(q.record_stream, 1);
    EXPECT_FALSE(q.event_alert);
    EXPECT_EQ(q.event_alert_sec, 3600);
    EXPECT_EQ(q.side_panel_pos, 2);
    EXPECT_EQ(other.getLiveStreamIndex(), 0);
    EXPECT_EQ(QLocale().name(), QLocale(QStringLiteral("de_DE")).name());
    // Writing back what was read has to give identical bytes, login texts included, so enciphering
    // the same text under the same keys must give the same result each time.
    ASSERT_TRUE(other.savePreference(q));
    EXPECT_EQ(orvtest::readFile(file), bytes) << "a second save writes the same file";
}

TEST_F(PreferenceTest, OutOfRangeCodesAreKeptInMemoryAndWrittenAsZero)
{
    // None of these three codes is a valid choice. Loading does not correct them; language 9
    // simply gets the en_EN locale, and the zeros appear only when the file is written.
    writeFile("<SYSTEM><date_format>5</date_format><current_language>9</current_language>"
              "</SYSTEM><DEVICE><live_stream>7</live_stream></DEVICE>");
    hub.loadPreference();
    EXPECT_EQ(hub.m_preference.date_format, 5);
    EXPECT_EQ(hub.m_preference.current_language, 9);
    EXPECT_EQ(QLocale().name(), QLocale(QStringLiteral("en_EN")).name());
    ASSERT_TRUE(hub.savePreference(hub.m_preference));
    const QByteArray bytes = orvtest::readFile(file);
    EXPECT_TRUE(bytes.contains("<date_format>0</date_format>"));
    EXPECT_TRUE(bytes.contains("<current_language>0</current_language>"));
    EXPECT_TRUE(bytes.contains("<live_stream>0</live_stream>"));
}

TEST_F(PreferenceTest, SectionValuesAndTheirFallbacks)
{
    struct Case {
        const char *name;
        QByteArray sections;
        // Each case brings its own check, as the fields of interest differ from one to the next.
        std::function<void(const PREFERENCE_STRUCT &)> check;
    } cases[] = {
        {"display without mic keeps the button, without osd_enable turns OSD off",
         "<DISPLAY><osd_record_status>1</osd_record_status></DISPLAY>",
         [](const PREFERENCE_STRUCT &p) {
             // Within a DISPLAY section that is present, absent elements are not treated alike: a
             // missing osd_enable_mic reads as true, a missing osd_enable as false.
             EXPECT_TRUE(p.osd_enable_mic);
             EXPECT_TRUE(p.osd_enable_audio);
             EXPECT_FALSE(p.osd_enable);
         }},
        {"restore minutes below 1 read as 5",
         "<USER><auto_restore_min>-2</auto_restore_min></USER>",
         [](const PREFERENCE_STRUCT &p) { EXPECT_EQ(p.auto_restore_min, 5); }},
        {"empty log period keeps the default",
         "<LOG><log_storage_period></log_storage_period><log_output_count>200</log_output_count></LOG>",
         [](const PREFERENCE_STRUCT &p) {
             // The fallback applies to the one element: the period returns to 3 while its
             // neighbour's 200 is taken.
             EXPECT_EQ(p.log_storage_period, 3);
             EXPECT_EQ(p.log_output_count, 200);
         }},
        {"zero or broken log period keeps the default",
         "<LOG><log_storage_period>0</log_storage_period></LOG>",
         [](const PREFERENCE_STRUCT &p) { EXPECT_EQ(p.log_storage_period, 3); }},
        {"edited login text reads as empty",
         "<USER><auto_login>1</auto_login><auto_login_value1>AAAAedited==</auto_login_value1></USER>",
         [](const PREFERENCE_STRUCT &p) {
             // The flag is read on its own, so it stays set even though the text beside it cannot
             // be deciphered.
             EXPECT_TRUE(p.auto_login);
             EXPECT_TRUE(p.auto_login_id.isEmpty());
         }},
        {"missing sections keep defaults", "<MAP><event_alert>0</event_alert></MAP>",
         [](const PREFERENCE_STRUCT &p) {
             EXPECT_FALSE(p.event_alert);
             // The MAP section is there but has no seconds element, which gives 0. The next two
             // values belong to what the file leaves out and show the defaults.
             EXPECT_EQ(p.event_alert_sec, 0);
             EXPECT_EQ(p.status_check, 30);
             EXPECT_EQ(p.time_format, 1);
         }},
    };
    for (const Case &c : cases) {
        // Adds the case name to failures raised inside the lambdas. One hub serves all cases, so
        // each load must also clear what the case before it set.
        SCOPED_TRACE(c.name);
        writeFile(c.sections);
        hub.loadPreference();
        c.check(hub.m_preference);
    }
}

TEST_F(PreferenceTest, BrokenFilesAndUnwritableFolders)
{
    EXPECT_TRUE(orvtest::writeFile(file, "<PREFERENCE><SYSTEM>"));
    // A value that is neither the default nor in the file: reading 30 afterwards proves that the
    // load reset the structure.
    hub.m_preference.status_check = 77;
    hub.loadPreference();
    EXPECT_EQ(hub.m_preference.status_check, 30);
    EXPECT_TRUE(orvtest::readFile(file).contains("<status_check>30</status_check>")) << "defaults written";

    // Well-formed but with another root element. Its 60 is ignored in favour of the default 30,
    // and unlike the broken file above it is not overwritten.
    EXPECT_TRUE(orvtest::writeFile(file, "<OTHER><DEVICE><status_check>60</status_check></DEVICE></OTHER>"));
    hub.loadPreference();
    EXPECT_EQ(hub.m_preference.status_check, 30);
    EXPECT_TRUE(orvtest::readFile(file).startsWith("<OTHER>")) << "a file without PREFERENCE stays";

    // Characters XML cannot carry, in a file edited by hand, do not stop
    // the next save.
    EXPECT_TRUE(orvtest::writeFile(file, "<PREFERENCE><SYSTEM><video_path>/v\x10ideo</video_path></SYSTEM></PREFERENCE>"));
    hub.loadPreference();
    EXPECT_TRUE(hub.savePreference(hub.m_preference));
    hub.loadPreference();
    // Only the control character is lost: "/v", the byte 0x10 and "ideo" come back as "/video".
    // The escape ends before the "i", which is no hex digit.
    EXPECT_EQ(hub.m_preference.video_path, "/video");

    // The folder does not exist and saving does not create it, so the write fails. Loading from
    // there still ends with usable defaults.
    hub.setWorkDirectory(dir + QStringLiteral("/missing/folder"));
    EXPECT_FALSE(hub.savePreference(hub.m_preference)) << "a failed write is reported";
    hub.loadPreference();
    EXPECT_EQ(hub.m_preference.status_check, 30);
}

} // namespace
