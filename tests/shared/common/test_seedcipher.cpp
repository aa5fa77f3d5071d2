/*
 * Checks the stored-password cipher against standard SEED vectors and against the openssl command
 * line, which gets the same key, IV and data. EncryptText and DecryptText take no key and use a
 * pair held for the whole process, so the fixture installs a random pair before its tests and
 * resets it afterwards. The last test works without the fixture: it changes the pair through
 * QSettings and follows each change with a reset.
 */
#include <common/seedcipher.h>

#include <testsupport.h>

#include <QRandomGenerator>
#include <QSettings>

#include <gtest/gtest.h>

namespace {

QByteArray randomBytes(int n)
{
    QByteArray b(n, '\0');
    // bounded(256) excludes its limit, so bytes run from 0 to 255 and zero bytes can occur inside
    // the array.
    for (int i = 0; i < n; ++i)
        b[i] = char(QRandomGenerator::global()->bounded(256));
    return b;
}

// The system's own OpenSSL, SEED in CBC mode with PKCS#5 padding.
QByteArray opensslSeed(const QStringList &mode, const QByteArray &key, const QByteArray &iv,
                       const QByteArray &input)
{
    // SEED sits in OpenSSL's legacy provider, and naming a provider turns off the automatic
    // loading of the default one, so both are listed. -K takes the raw key in hex, which avoids
    // passphrase derivation and a salt header.
    QStringList args{QStringLiteral("enc"), QStringLiteral("-provider"), QStringLiteral("legacy"),
                     QStringLiteral("-provider"), QStringLiteral("default"),
                     QStringLiteral("-K"), QString::fromLatin1(key.toHex()),
                     QStringLiteral("-iv"), QString::fromLatin1(iv.toHex())};
    args += mode;
    const orvtest::ProcessResult r = orvtest::runProcess(QStringLiteral("openssl"), args, input);
    // EXPECT, because ASSERT needs a function returning void; after a failed run the caller still
    // gets whatever was printed.
    EXPECT_TRUE(r.finished && r.exitCode == 0) << r.err.constData();
    return r.out;
}

class SeedCipher : public ::testing::Test {
protected:
    void SetUp() override
    {
        key = randomBytes(16);
        iv = randomBytes(16);
        ASSERT_TRUE(SetStoredPasswordKeys(key, iv));
    }
    // Without the reset the random pair would carry over into SeedCipherSettings, which starts
    // from the built-in one.
    void TearDown() override { ResetStoredPasswordKeys(); }
    QByteArray key, iv;
};

} // namespace

TEST(SeedBlock, MatchesTheStandardTestVectors)
{
    struct Vector { const char *key, *plain, *cipher; };
    const Vector vectors[] = {
        {"00000000000000000000000000000000", "000102030405060708090A0B0C0D0E0F",
         "5EBAC6E0054E166819AFF1CC6D346CDB"},
        {"000102030405060708090A0B0C0D0E0F", "00000000000000000000000000000000",
         "C11F22F20140505084483597E4370F43"},
        {"4706480851E61BE85D74BFB3FD956185", "83A2F8A288641FB9A4E9A5CC2F131C7D",
         "EE54D13EBCAE706D226BC3142CD40D4A"},
        {"28DBC3BC49FFD87DCFA509B11D422BE7", "B41E6BE2EBA84A148E2EED84593C5EC7",
         "9B9B7BFCD1813CB95D0B3618F40F5122"},
    };
    const QByteArray zeroIv(16, '\0');
    for (const Vector &v : vectors) {
        const QByteArray key = QByteArray::fromHex(v.key);
        const QByteArray plain = QByteArray::fromHex(v.plain);
        // The 16 plain bytes fill a block exactly, so padding adds a whole second one: 32 bytes
        // out. Only the first 16 are compared with the vector, and decrypting all 32 gives 16
        // again.
        unsigned char out[32];
        // with a zero IV the first CBC block is the bare block cipher
        ASSERT_EQ(SeedEncryptBuffer(reinterpret_cast<const uchar *>(key.constData()),
                                    reinterpret_cast<const uchar *>(zeroIv.constData()),
                                    reinterpret_cast<const uchar *>(plain.constData()), 16, out),
                  32);
        EXPECT_EQ(QByteArray(reinterpret_cast<char *>(out), 16).toHex().toUpper(), QByteArray(v.cipher));
        unsigned char back[32];
        ASSERT_EQ(SeedDecryptBuffer(reinterpret_cast<const uchar *>(key.constData()),
                                    reinterpret_cast<const uchar *>(zeroIv.constData()), out, 32, back),
                  16);
        EXPECT_EQ(QByteArray(reinterpret_cast<char *>(back), 16), plain) << v.key;
    }
}

TEST_F(SeedCipher, AgreesWithOpenSslBothWays)
{
    QStringList texts;
    // The lengths sit on both sides of the block edge. The characters run from '!' to 'z', one
    // UTF-8 byte each, without spaces.
    for (int len : {0, 15, 16, 17, 300}) {
        QString t;
        for (int i = 0; i < len; ++i)
            t += QChar(u'!' + (i * 7) % 90);
        texts << t;
    }
    texts << QString::fromUtf8("Passwört-日本語-пароль") << QString::fromUtf8("é");
    for (const QString &text : texts) {
        const QByteArray plain = text.toUtf8();
        const QString ours = EncryptText(text);
        // Padding rounds up to the next full block even at a multiple of 16, then base64 turns 3
        // bytes into 4 characters. 15 bytes become 16, then 24 characters; 16 become 32, then 44.
        // The size counts UTF-8 bytes, not characters.
        EXPECT_EQ(ours.size(), 4 * ((16 * (plain.size() / 16 + 1) + 2) / 3)) << plain.size();
        const QByteArray theirs = opensslSeed({QStringLiteral("-seed-cbc"), QStringLiteral("-a"),
                                               QStringLiteral("-A")}, key, iv, plain).trimmed();
        EXPECT_EQ(ours.toLatin1(), theirs) << "length " << plain.size();
        EXPECT_EQ(DecryptText(QString::fromLatin1(theirs)), text);
        const QByteArray back = opensslSeed({QStringLiteral("-d"), QStringLiteral("-seed-cbc"),
                                             QStringLiteral("-a"), QStringLiteral("-A")},
                                            key, iv, ours.toLatin1());
        EXPECT_EQ(back, plain);
    }
    EXPECT_EQ(EncryptText(QString(15, u'x')).size(), 24);
    EXPECT_EQ(EncryptText(QString(16, u'x')).size(), 44);
}

TEST_F(SeedCipher, GarbageWrongPaddingAndNonBase64GiveTheEmptyText)
{
    // single blocks whose plain bytes end in bad PKCS#5 padding, made by OpenSSL without padding
    QByteArray endsInZero(16, 'a');
    endsInZero[15] = 0;
    QByteArray endsIn17(16, 'a');
    endsIn17[15] = 17;
    // The last byte claims three padding bytes of value 3, but the one before it is 2, so checking
    // the last byte alone would accept this.
    QByteArray mixedPadding(16, 'a');
    mixedPadding[13] = 3;
    mixedPadding[14] = 2;
    mixedPadding[15] = 3;
    // Pad values past one block whose bytes all hold the pad value: only the
    // upper bound on the pad value refuses them.
    const QByteArray allSeventeen(32, char(17));
    // Without that bound, removing 17 of 32 bytes would leave 15 and removing 32 of 48 would leave
    // 16, so text would come back.
    const QByteArray allThirtyTwo(48, char(32));
    const QStringList rawMode{QStringLiteral("-seed-cbc"), QStringLiteral("-nopad")};
    const QString valid = EncryptText(QStringLiteral("secret"));
    // The cases fail at different stages: base64 decoding, whole-block length and padding. Cutting
    // four characters off the 24 of the valid text leaves 15 bytes, not a full block.
    const QString inputs[] = {
        QString(),
        QStringLiteral("not base64!"),
        QStringLiteral("clear-password"),
        QString::fromLatin1(randomBytes(15).toBase64()),
        QString::fromLatin1(randomBytes(17).toBase64()),
        QString::fromLatin1(opensslSeed(rawMode, key, iv, endsInZero).toBase64()),
        QString::fromLatin1(opensslSeed(rawMode, key, iv, endsIn17).toBase64()),
        QString::fromLatin1(opensslSeed(rawMode, key, iv, mixedPadding).toBase64()),
        QString::fromLatin1(opensslSeed(rawMode, key, iv, allSeventeen).toBase64()),
        QString::fromLatin1(opensslSeed(rawMode, key, iv, allThirtyTwo).toBase64()),
        valid.left(valid.size() - 4),
        valid + QStringLiteral("*"),
        QString::fromUtf8("日本語"),
    };
    for (const QString &in : inputs)
        EXPECT_TRUE(DecryptText(in).isEmpty()) << qPrintable(in);
    EXPECT_EQ(DecryptText(valid), QStringLiteral("secret"));

    // the same stored text does not read back under another pair
    ASSERT_TRUE(SetStoredPasswordKeys(randomBytes(16), iv));
    // Not a check for empty text: a wrong key yields random bytes, which now and then end in valid
    // padding.
    EXPECT_NE(DecryptText(valid), QStringLiteral("secret"));
    EXPECT_FALSE(SetStoredPasswordKeys(randomBytes(15), iv));
}

TEST(SeedCipherSettings, SettingsOverrideTheBuiltInPairAndBadValuesAreIgnored)
{
    // Taken before any setting is written, since the fallback below is compared with it.
    const QString builtIn = EncryptText(QStringLiteral("admin"));
    const QByteArray key = randomBytes(16), iv = randomBytes(16);
    {
        QSettings s;
        s.setValue(QStringLiteral("StoredPassword/Key"), QString::fromLatin1(key.toHex()));
        s.setValue(QStringLiteral("StoredPassword/IV"), QString::fromLatin1(iv.toHex()));
    }
    ResetStoredPasswordKeys();
    const QString configured = EncryptText(QStringLiteral("admin"));
    EXPECT_EQ(configured.toLatin1(),
              opensslSeed({QStringLiteral("-seed-cbc"), QStringLiteral("-a"), QStringLiteral("-A")},
                          key, iv, "admin").trimmed());
    EXPECT_TRUE(DecryptText(builtIn).isEmpty() || DecryptText(builtIn) != QStringLiteral("admin"));

    {
        QSettings s;
        // Eight hex digits give 4 bytes instead of 16. The IV stored above is still valid, yet the
        // result must equal the built-in one, so a bad key discards the whole pair rather than
        // mixing the two.
        s.setValue(QStringLiteral("StoredPassword/Key"), QStringLiteral("00112233"));
    }
    ResetStoredPasswordKeys();
    // Static, because a message handler is a plain function pointer and its lambda cannot capture.
    static QStringList logged;
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext &, const QString &msg) { logged << msg; });
    EXPECT_EQ(EncryptText(QStringLiteral("admin")), builtIn);
    qInstallMessageHandler(previous);
    ASSERT_EQ(logged.size(), 1);
    // The warning may reach a log, so it must show neither the valid IV nor the rejected key.
    EXPECT_FALSE(logged.first().contains(QString::fromLatin1(iv.toHex()), Qt::CaseInsensitive));
    EXPECT_FALSE(logged.first().contains(QStringLiteral("00112233")));
    EXPECT_EQ(DecryptText(builtIn), QStringLiteral("admin"));
    QSettings().remove(QStringLiteral("StoredPassword"));
    ResetStoredPasswordKeys();
}
