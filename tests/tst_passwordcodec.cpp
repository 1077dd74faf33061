// The stored form of the login password: cipher layout, digit blocks,
// reading the settings row's value and checking an entry.

#include "common/core/PasswordCodec.h"
#include "common/core/RuduError.h"
#include "TestSupport.h"

#include <QSettings>
#include <QtTest>

using namespace rudu;

// Each test runs the codec functions against the key read from the shipped options file, so the
// expected cipher texts below hold only for that key.
class TestPasswordCodec : public QObject
{
    Q_OBJECT

private:
    // Key text read once in initTestCase; every test here that encrypts or reads a stored value
    // uses it.
    QString m_key;

private Q_SLOTS:
    void initTestCase();

    void cipherLength_data();
    void cipherLength();
    void knownAnswer_data();
    void knownAnswer();
    void roundTrip_data();
    void roundTrip();
    void storableText_data();
    void storableText();
    void decryptRejectsMalformed_data();
    void decryptRejectsMalformed();

    void digitEncodeIsRandomAndReversible();
    void digitDecodeKnownBlocks();
    void digitDecodeRejectsMalformed_data();
    void digitDecodeRejectsMalformed();
    void hexDigitValue_data();
    void hexDigitValue();
    void hexTextToInt_data();
    void hexTextToInt();
    void trimControl_data();
    void trimControl();

    void passwordMatches_data();
    void passwordMatches();
    void readStoredPassword_data();
    void readStoredPassword();
    void storedUnderAnotherKeyNeverMatches();
};

void TestPasswordCodec::initTestCase()
{
    // The key comes from the options file the installation ships.
    QSettings ini(test::distFile(QStringLiteral("Update.ini")), QSettings::IniFormat);
    // The known answers below depend on this value, so a changed file or key path fails the whole
    // test case here rather than in each test.
    m_key = ini.value(QStringLiteral("AnQuanSheZhi/DengLuMiMaMiYao")).toString();
    QCOMPARE(m_key.size(), 12);
}

void TestPasswordCodec::cipherLength_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("hexLength");
    // The hex length is 8 digits of byte count plus 32 digits per 16-byte block, the last block
    // zero-filled: 1 to 16 bytes give 8 + 32 = 40, 17 bytes give 8 + 64 = 72, and empty text gives
    // the count alone.
    QTest::newRow("empty: length only") << QString() << 8;
    QTest::newRow("1 byte") << QStringLiteral("a") << 40;
    QTest::newRow("8 bytes") << QStringLiteral("abcd1234") << 40;
    QTest::newRow("16 bytes") << QStringLiteral("abcdefgh12345678") << 40;
    QTest::newRow("17 bytes") << QStringLiteral("abcdefgh12345678X") << 72;
    // Two bytes per Chinese character in the code page: 8 characters, 16 bytes.
    QTest::newRow("8 Chinese characters") << QStringLiteral("中文密码中文密码") << 40;
    // Nine characters are 18 bytes, two past one block, so a second block is added.
    QTest::newRow("9 Chinese characters") << QStringLiteral("中文密码中文密码码") << 72;
}

void TestPasswordCodec::cipherLength()
{
    QFETCH(QString, text);
    QFETCH(int, hexLength);
    QCOMPARE(EncryptText(text, m_key).size(), hexLength);
}

void TestPasswordCodec::knownAnswer_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // Cipher blocks computed with OpenSSL's command-line tool, key = the 12 key
    // bytes + 4 zero bytes (486E343223403E283857797000000000):
    //   printf 'abc12345\0\0\0\0\0\0\0\0' | openssl enc -aes-128-ecb -nopad -K <key> | xxd -p -u
    // The Chinese text is taken as its GBK bytes D6D0CEC4C3DCC2EB.
    QTest::newRow("empty") << QString() << QStringLiteral("00000000");
    // The first 8 hex digits are the byte count, least significant byte first: 8 bytes give
    // 08000000 here, and the 17 bytes of the next row give 11000000.
    QTest::newRow("one block") << QStringLiteral("abc12345")
                               << QStringLiteral("080000003F94AB760A341FD001769E36FA252137");
    QTest::newRow("two blocks") << QStringLiteral("Password12345678A")
                                << QStringLiteral("11000000123EB29F5CDC9E0122226149FE23ABBE"
                                                  "27141ABBD80DB4CD07F54AFB66FEE9B2");
    QTest::newRow("GBK bytes") << QStringLiteral("中文密码")
                               << QStringLiteral("08000000D11BACAE4EAEB6297EA3698396E75B3E");
}

void TestPasswordCodec::knownAnswer()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(EncryptText(text, m_key), expected);
    // Decryption keeps the zero bytes of the last block; trimming removes them.
    const QString decrypted = DecryptText(expected, m_key);
    // Decryption returns whole blocks, so its text is at least as long as the input, with the zero
    // fill at the end.
    QCOMPARE(decrypted.size() >= text.size(), true);
    QCOMPARE(TrimControl(decrypted), text);
    // Lower-case hex must decode the same as the upper case that EncryptText writes.
    QCOMPARE(DecryptText(expected.toLower(), m_key), decrypted);
}

void TestPasswordCodec::roundTrip_data()
{
    QTest::addColumn<QString>("password");
    QTest::newRow("ascii") << QStringLiteral("Abc12345");
    QTest::newRow("exactly one block") << QStringLiteral("0123456789abcdef");
    QTest::newRow("long with symbols") << QStringLiteral("p@ss w0rd!#%&*()_+-=[]{};:',.<>?");
    QTest::newRow("chinese") << QStringLiteral("我的文集2012");
}

void TestPasswordCodec::roundTrip()
{
    QFETCH(QString, password);
    // The stored form is the cipher text turned into digit blocks; ReadStoredPassword undoes the
    // digit blocks, the cipher and the trailing fill in one call.
    const QString stored = DigitEncode(EncryptText(password, m_key));
    QCOMPARE(TrimControl(DecryptText(DigitDecode(stored), m_key)), password);
    QCOMPARE(ReadStoredPassword(stored, m_key), std::optional<QString>(password));
}

void TestPasswordCodec::storableText_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("storable");
    QTest::newRow("ascii") << QStringLiteral("Abc12345") << true;
    QTest::newRow("chinese") << QStringLiteral("我的文集2012") << true;
    QTest::newRow("hangul") << QStringLiteral("비밀번호1234") << false;
    QTest::newRow("emoji") << QStringLiteral("abc12345\U0001F600") << false;
    QTest::newRow("replacement character") << QStringLiteral("0100\uFFFD4330000") << false;
}

// Only texts the code page holds come back as they were; the others are what
// the password page refuses.
void TestPasswordCodec::storableText()
{
    QFETCH(QString, password);
    QFETCH(bool, storable);
    QCOMPARE(IsStorableText(password), storable);
    const QString stored = DigitEncode(EncryptText(password, m_key));
    // For text outside the code page the value read back must differ from the input; a different
    // text or no value both satisfy this.
    QCOMPARE(ReadStoredPassword(stored, m_key) == std::optional<QString>(password), storable);
}

void TestPasswordCodec::decryptRejectsMalformed_data()
{
    QTest::addColumn<QString>("text");
    // Each row breaks this valid one-block cipher text in one way; DecryptText must throw
    // rudu::Error instead of returning text.
    const QString valid = QStringLiteral("080000003F94AB760A341FD001769E36FA252137");
    QTest::newRow("non-hex character") << QString(valid).replace(10, 1, QLatin1Char('G'));
    QTest::newRow("blank inside") << QString(valid).replace(10, 1, QLatin1Char(' '));
    // 39 digits cannot be read as whole bytes.
    QTest::newRow("odd length") << valid.left(39);
    // Six digits do not hold even the 8-digit byte count.
    QTest::newRow("shorter than the length") << QStringLiteral("080000");
    // Encrypting empty text gives the 8-digit count, but an empty cipher text is refused.
    QTest::newRow("empty") << QString();
    // 38 digits leave 30 after the count, short of a 32-digit block.
    QTest::newRow("partial block") << valid.left(38);
    // 40 + 16 = 56 digits leave 48 after the count, one and a half blocks.
    QTest::newRow("block and a half") << valid + valid.mid(8, 16);
}

void TestPasswordCodec::decryptRejectsMalformed()
{
    QFETCH(QString, text);
    // DecryptText reports malformed input by exception, while DigitDecode reports it by returning
    // empty text.
    QVERIFY_THROWS_EXCEPTION(rudu::Error, DecryptText(text, m_key));
}

void TestPasswordCodec::digitEncodeIsRandomAndReversible()
{
    const QString hex = EncryptText(QStringLiteral("Abcd1234"), m_key);
    QCOMPARE(hex.size(), 40);
    const QString first = DigitEncode(hex);
    const QString second = DigitEncode(hex);
    // Each hex character becomes one 19-character digit block, so 40 characters give 40 × 19 =
    // 760.
    QCOMPARE(first.size(), 760);
    QCOMPARE(second.size(), 760);
    // Two encodings of the same text differ, so only decoding can be checked against a fixed
    // value.
    QVERIFY(first != second);
    QCOMPARE(DigitDecode(first), hex);
    QCOMPARE(DigitDecode(second), hex);
    // Empty input gives no blocks and empty output.
    QCOMPARE(DigitEncode(QString()), QString());
}

// A block is 16 hex digits of a number followed by three single digits, the two counts and n, 19
// characters in all.
void TestPasswordCodec::digitDecodeKnownBlocks()
{
    // a = 12, b = 345, n = 3, v = 'A' + 3 = 68: "12" "345" "68" = 1234568 = 0x12D688,
    // then the digit counts of a and b (2, 3) and n.
    QCOMPARE(DigitDecode(QStringLiteral("000000000012D688233")), QStringLiteral("A"));
    // a = 2100, b = 999, n = 8, v = 'F' + 8 = 78: 210099978 = 0xC85DF0A.
    QCOMPARE(
        DigitDecode(QStringLiteral("000000000C85DF0A438") + QStringLiteral("000000000012d688233")),
        QStringLiteral("FA"));
}

void TestPasswordCodec::digitDecodeRejectsMalformed_data()
{
    QTest::addColumn<QString>("text");
    // Each row must make DigitDecode return empty text rather than a partial result.
    const QString valid = QStringLiteral("000000000012D688233");
    QTest::newRow("non-hex digit") << QStringLiteral("00000000001ZD688233");
    QTest::newRow("digit count not a digit") << QStringLiteral("000000000012D688X33");
    QTest::newRow("n not a digit") << QStringLiteral("000000000012D68823-");
    // Counts 9 and 9 ask for 18 digits of the 7-digit number 1234568.
    QTest::newRow("counts longer than the number") << QStringLiteral("000000000012D688993");
    // 0x12D644 is 1234500, so a = 12, b = 345, v = 00 and v − n = 0 − 9 = −9, below any character
    // code.
    QTest::newRow("code below zero") << QStringLiteral("000000000012D644239");
    QTest::newRow("too large for 32 bits") << QStringLiteral("FFFFFFFFFFFFFFFF233");
    // 19 + 10 = 29 characters leave a 10-character tail that is not a whole block.
    QTest::newRow("last block cut short") << valid + valid.left(10);
    QTest::newRow("blanks") << QString(19, QLatin1Char(' '));
}

void TestPasswordCodec::digitDecodeRejectsMalformed()
{
    QFETCH(QString, text);
    QCOMPARE(DigitDecode(text), QString());
}

void TestPasswordCodec::hexDigitValue_data()
{
    QTest::addColumn<QChar>("c");
    QTest::addColumn<int>("value");
    const QString digits = QStringLiteral("0123456789ABCDEFabcdef");
    const int values[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                          11, 12, 13, 14, 15, 10, 11, 12, 13, 14, 15};
    for (int i = 0; i < digits.size(); ++i)
        QTest::addRow("%c", digits.at(i).toLatin1()) << digits.at(i) << values[i];
    for (const QChar c : QStringLiteral("/:@G`gz -\u4E2D"))
        QTest::addRow("invalid U+%04X", c.unicode()) << c << 17;
    QTest::newRow("invalid NUL") << QChar(u'\0') << 17;
}

void TestPasswordCodec::hexDigitValue()
{
    QFETCH(QChar, c);
    QFETCH(int, value);
    QCOMPARE(HexDigitValue(c), value);
}

void TestPasswordCodec::hexTextToInt_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    // Empty text reads as 0, the same value an overflow gives.
    QTest::newRow("empty") << QString() << 0;
    QTest::newRow("mixed case") << QStringLiteral("aB") << 0xAB;
    QTest::newRow("leading zeros") << QStringLiteral("000000000012D688") << 1234568;
    QTest::newRow("largest") << QStringLiteral("7FFFFFFF") << 0x7FFFFFFF;
    // Values above 0x7FFFFFFF do not fit a signed 32-bit int and give 0 instead of wrapping.
    QTest::newRow("above 32 bits signed") << QStringLiteral("80000000") << 0;
    QTest::newRow("nine digits") << QStringLiteral("100000000") << 0;
}

void TestPasswordCodec::hexTextToInt()
{
    QFETCH(QString, text);
    QFETCH(int, value);
    QCOMPARE(HexTextToInt(text), value);
}

void TestPasswordCodec::trimControl_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("trimmed");
    // TrimControl drops leading and trailing characters with codes up to 32, space included, and
    // keeps inner ones; code 33 and the ideographic space stay.
    QTest::newRow("zero fill") << QStringLiteral("abc") + QString(13, QChar(u'\0'))
                               << QStringLiteral("abc");
    QTest::newRow("controls and blanks")
        << QStringLiteral("\t\r\n abc def \x01\x1f ") << QStringLiteral("abc def");
    QTest::newRow("only controls") << QStringLiteral(" \t\x01") << QString();
    QTest::newRow("code 33 stays") << QStringLiteral("!a!") << QStringLiteral("!a!");
    QTest::newRow("ideographic space stays")
        << QStringLiteral("\u3000a") << QStringLiteral("\u3000a");
}

void TestPasswordCodec::trimControl()
{
    QFETCH(QString, text);
    QFETCH(QString, trimmed);
    QCOMPARE(TrimControl(text), trimmed);
}

void TestPasswordCodec::passwordMatches_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("matches");
    QTest::newRow("equal") << QStringLiteral("Abcd1234") << QStringLiteral("Abcd1234") << true;
    // The entry is trimmed before comparing; the comparison itself is exact and case-sensitive.
    QTest::newRow("entry trimmed")
        << QStringLiteral(" Abcd1234\t") << QStringLiteral("Abcd1234") << true;
    QTest::newRow("case differs") << QStringLiteral("abcd1234") << QStringLiteral("Abcd1234")
                                  << false;
    QTest::newRow("prefix") << QStringLiteral("Abcd123") << QStringLiteral("Abcd1234") << false;
    QTest::newRow("chinese") << QStringLiteral("我的密码") << QStringLiteral("我的密码") << true;
    // An empty stored password is matched by any entry that trims to empty.
    QTest::newRow("empty stored, empty entry") << QString() << QString() << true;
    QTest::newRow("empty stored, blank entry") << QStringLiteral("   ") << QString() << true;
    QTest::newRow("empty stored, some entry") << QStringLiteral("x") << QString() << false;
    QTest::newRow("stored, empty entry") << QString() << QStringLiteral("Abcd1234") << false;
}

void TestPasswordCodec::passwordMatches()
{
    QFETCH(QString, entry);
    QFETCH(QString, stored);
    QFETCH(bool, matches);
    QCOMPARE(PasswordMatches(entry, stored), matches);
}

void TestPasswordCodec::readStoredPassword_data()
{
    QTest::addColumn<QVariant>("column");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<QString>("password");
    // The same key as initTestCase, read again here from the same file and setting.
    const QString key =
        QSettings(test::distFile(QStringLiteral("Update.ini")), QSettings::IniFormat)
            .value(QStringLiteral("AnQuanSheZhi/DengLuMiMaMiYao"))
            .toString();
    // NULL, empty and blank columns all read as an empty password, not as unreadable.
    QTest::newRow("NULL") << QVariant() << true << QString();
    QTest::newRow("empty") << QVariant(QString()) << true << QString();
    QTest::newRow("blank") << QVariant(QStringLiteral(" \t ")) << true << QString();
    QTest::newRow("stored password")
        << QVariant(DigitEncode(EncryptText(QStringLiteral("Abcd1234"), key))) << true
        << QStringLiteral("Abcd1234");
    QTest::newRow("stored empty password")
        << QVariant(DigitEncode(EncryptText(QString(), key))) << true << QString();
    // Text that is not digit blocks, blocks of text that is not hex, and hex that is not whole
    // cipher blocks all give no value.
    QTest::newRow("not digit blocks") << QVariant(QStringLiteral("xyz")) << false << QString();
    QTest::newRow("blocks of non-hex text")
        << QVariant(DigitEncode(QStringLiteral("hello"))) << false << QString();
    QTest::newRow("blocks of a partial cipher block")
        << QVariant(DigitEncode(QStringLiteral("08000000ABCD"))) << false << QString();
}

void TestPasswordCodec::readStoredPassword()
{
    QFETCH(QVariant, column);
    QFETCH(bool, readable);
    QFETCH(QString, password);
    const std::optional<QString> stored = ReadStoredPassword(column, m_key);
    QCOMPARE(stored.has_value(), readable);
    if (readable)
        QCOMPARE(*stored, password);
}

void TestPasswordCodec::storedUnderAnotherKeyNeverMatches()
{
    const QString column =
        DigitEncode(EncryptText(QStringLiteral("Abcd1234"), QStringLiteral("other key")));
    // A wrong key still decrypts to some text, so reading succeeds and only the comparison with
    // the entry fails.
    const std::optional<QString> stored = ReadStoredPassword(column, m_key);
    QVERIFY(stored.has_value());
    QVERIFY(!PasswordMatches(QStringLiteral("Abcd1234"), *stored));
}

QTEST_GUILESS_MAIN(TestPasswordCodec)
#include "tst_passwordcodec.moc"
