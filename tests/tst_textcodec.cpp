/*
 * Checks the codec functions that turn stored bytes into shown text. decodeText and decodePage
 * return a DecodedText holding the text, the name of the encoding chosen and whether the read was
 * exact. declaredEncoding finds a page's own charset declaration, readableCopy re-encodes text and
 * pages as marked UTF-8, and looksLikeText tells text from binary bytes. Each check is
 * data-driven: a _data slot adds named rows, and the slot of the same name fetches each row and
 * compares.
 */
#include "common/core/TextCodec.h"

#include <QStringEncoder>
#include <QtTest>

using namespace rudu::textcodec;

namespace {
const QString kChinese = QStringLiteral("中文内容：春眠不觉晓");

// Encodes with a codec looked up by its name, such as "GBK" or "GB18030", to build input in
// encodings Qt has no enum value for.
QByteArray encoded(const char* encoding, const QString& text)
{
    QStringEncoder e(encoding);
    return e.encode(text);
}

// Overload for Qt's built-in encodings. The UTF-16 and UTF-32 rows add their byte-order mark by
// hand, so each row controls exactly which mark the decoder sees.
QByteArray encoded(QStringConverter::Encoding encoding, const QString& text)
{
    QStringEncoder e(encoding);
    return e.encode(text);
}
} // namespace

// The one way the system reads stored text for showing it.
class TestTextCodec : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void decoding_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("page"); // read with the encoding it declares
        QTest::addColumn<QString>("text");
        // The name the decoder must report, which can differ from the encoder used to build the
        // row: GBK input is reported as GB18030, and a declared ISO-8859-1 as windows-1252.
        QTest::addColumn<QByteArray>("encoding");

        // Beyond GBK: four-byte sequences of GB18030.
        const QString rare = kChinese + QStringLiteral("㐀") + QString::fromUcs4(U"\U0001F600");
        // The head is pure ASCII, so latinHead reads the same under every candidate encoding and
        // can prefix the expected text of several rows.
        const QByteArray latinMeta = "<html><head><meta http-equiv=Content-Type "
                                     "content=\"text/html; charset=ISO-8859-1\"></head><body>";
        const QString latinHead = QString::fromLatin1(latinMeta);

        QTest::newRow("UTF-8") << kChinese.toUtf8() << false << kChinese << QByteArray("UTF-8");
        QTest::newRow("UTF-8 with mark") << QByteArray("\xEF\xBB\xBF" + kChinese.toUtf8()) << false
                                         << kChinese << QByteArray("UTF-8");
        QTest::newRow("UTF-16LE with mark")
            << QByteArray("\xFF\xFE" + encoded(QStringConverter::Utf16LE, kChinese)) << false
            << kChinese << QByteArray("UTF-16LE");
        QTest::newRow("UTF-16BE with mark")
            << QByteArray("\xFE\xFF" + encoded(QStringConverter::Utf16BE, kChinese)) << false
            << kChinese << QByteArray("UTF-16BE");
        // The UTF-32LE mark holds two zero bytes, so its length of 4 is given explicitly; built
        // from the C string alone it would stop at the first zero.
        QTest::newRow("UTF-32LE with mark")
            << QByteArray(QByteArray("\xFF\xFE\x00\x00", 4) +
                          encoded(QStringConverter::Utf32LE, kChinese))
            << false << kChinese << QByteArray("UTF-32LE");
        QTest::newRow("GBK") << encoded("GBK", kChinese) << false << kChinese
                             << QByteArray("GB18030");
        QTest::newRow("GB18030 four-byte")
            << encoded("GB18030", rare) << false << rare << QByteArray("GB18030");
        // Bytes 0x93 and 0x94 come out as curly quotes, which is the windows-1252 reading, so a
        // declared ISO-8859-1 is read and reported as windows-1252.
        QTest::newRow("page ISO-8859-1 declared")
            << QByteArray(latinMeta + "caf\xE9 \x93quoted\x94</body></html>") << true
            << latinHead + QStringLiteral("café “quoted”</body></html>")
            << QByteArray("windows-1252");
        // The bytes after the Latin-1 declaration are valid UTF-8 (C3 A9 for é), and UTF-8 wins
        // over the declaration.
        QTest::newRow("page valid UTF-8 before its declaration")
            << QByteArray(latinMeta + "caf\xC3\xA9</body></html>") << true
            << latinHead + QStringLiteral("café</body></html>") << QByteArray("UTF-8");
        // A UTF-8 mark wins over the charset the page declares.
        QTest::newRow("page mark before its declaration")
            << QByteArray("\xEF\xBB\xBF" + latinMeta + "caf\xC3\xA9") << true
            << latinHead + QStringLiteral("café") << QByteArray("UTF-8");
        // A gb2312 declaration over GBK bytes is read and reported as GB18030.
        QTest::newRow("page gb2312 declared")
            << QByteArray("<meta charset=\"gb2312\">" + encoded("GBK", kChinese)) << true
            << QStringLiteral("<meta charset=\"gb2312\">") + kChinese << QByteArray("GB18030");
        QTest::newRow("page Big5 declared")
            << QByteArray("<meta charset=big5>\xA4\xA4\xA4\xE5") << true
            << QStringLiteral("<meta charset=big5>中文") << QByteArray("big5");
        // With no declaration a page falls back to the GB18030 reading that plain text gets,
        // four-byte sequences included.
        QTest::newRow("page without declaration, GB18030")
            << QByteArray("<p>" + encoded("GB18030", rare) + "</p>") << true
            << QStringLiteral("<p>") + rare + QStringLiteral("</p>") << QByteArray("GB18030");
        // An XML declaration counts like a meta tag, single-quoted values included.
        QTest::newRow("XML declaration")
            << QByteArray("<?xml version=\"1.0\" encoding='iso-8859-1'?><p>\xE9</p>") << true
            << QStringLiteral("<?xml version=\"1.0\" encoding='iso-8859-1'?><p>é</p>")
            << QByteArray("windows-1252");
        // A declaration in plain text is no declaration.
        QTest::newRow("text naming a charset")
            << QByteArray("<meta charset=iso-8859-1>" + encoded("GBK", kChinese)) << false
            << QStringLiteral("<meta charset=iso-8859-1>") + kChinese << QByteArray("GB18030");
    }
    void decoding()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, page);
        QFETCH(QString, text);
        QFETCH(QByteArray, encoding);
        // page picks decodePage, which honours declarations; decodeText ignores them, as the last
        // row shows.
        const DecodedText decoded = page ? decodePage(bytes) : decodeText(bytes);
        QCOMPARE(decoded.encoding, encoding);
        QCOMPARE(decoded.text, text);
        // No row may need replacement characters, so exact must hold for every row.
        QVERIFY(decoded.exact);
    }

    // Bytes no encoding reads are still shown, marked as not exact.
    void unreadableBytes()
    {
        // Bytes no candidate reads still give text with the readable prefix kept; exact turns
        // false instead of the call failing.
        const DecodedText lone = decodeText(QByteArray("ab\x80\xFF"));
        QVERIFY(!lone.exact);
        QVERIFY(lone.text.startsWith(QStringLiteral("ab")));
        // Latin-1 without a declaration: read as GB18030 all the same, never guessed.
        const DecodedText latin = decodeText(QByteArray("caf\xE9 ok"));
        QVERIFY(!latin.exact);
        QCOMPARE(latin.encoding, QByteArray("GB18030"));
        QVERIFY(latin.text.startsWith(QStringLiteral("caf")));
        // The explicit length 3 keeps the mark FF FE plus one byte. The mark picks UTF-16LE, and
        // the single byte left is half a unit, so the result is inexact.
        const DecodedText cut = decodeText(QByteArray("\xFF\xFE"
                                                      "a",
                                                      3)); // half a UTF-16 unit
        QVERIFY(!cut.exact);
        QCOMPARE(cut.encoding, QByteArray("UTF-16LE"));
        // UTF-8 cut in the middle of a character is no UTF-8.
        const DecodedText half = decodeText(kChinese.toUtf8().chopped(1));
        QCOMPARE(half.encoding, QByteArray("GB18030"));
        QVERIFY(!half.exact);
    }

    void declarations_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("declared");
        // Tag and attribute names match in any case, and the value comes back as written with its
        // quotes stripped.
        QTest::newRow("meta charset") << QByteArray("<META CHARSET='GBK'>") << QByteArray("GBK");
        QTest::newRow("http-equiv")
            << QByteArray("<meta http-equiv=\"Content-Type\" content=\"text/html; "
                          "charset=iso-8859-1\">")
            << QByteArray("iso-8859-1");
        // The UTF-8 mark in front of the XML declaration does not stop it being found.
        QTest::newRow("xml") << QByteArray("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>")
                             << QByteArray("UTF-8");
        // "charset=" in body text outside a tag is no declaration, so an empty QByteArray comes
        // back.
        QTest::newRow("none") << QByteArray("<html><body>charset=x</body></html>") << QByteArray();
        // With 4096 leading spaces the declaration starts at byte 4096 and is not found, so the
        // search ends within the first 4 KB.
        QTest::newRow("beyond 4 KB")
            << QByteArray(QByteArray(4096, ' ') + "<meta charset=big5>") << QByteArray();
    }
    void declarations()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, declared);
        QCOMPARE(declaredEncoding(bytes), declared);
    }

    // What the browser and the office program get: text and pages as UTF-8
    // with a mark; every other file as it is.
    void readableCopies_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QByteArray>("copy");
        const QByteArray mark("\xEF\xBB\xBF");
        const QByteArray gbk = encoded("GBK", kChinese);
        // The extension is matched without regard to case, as ".TXT" shows.
        QTest::newRow("GBK text") << gbk << QStringLiteral(".TXT") << mark + kChinese.toUtf8();
        QTest::newRow("UTF-16 text")
            << QByteArray("\xFF\xFE" + encoded(QStringConverter::Utf16LE, kChinese))
            << QStringLiteral(".txt") << mark + kChinese.toUtf8();
        QTest::newRow("UTF-8 text")
            << kChinese.toUtf8() << QStringLiteral(".txt") << mark + kChinese.toUtf8();
        // Text already marked as UTF-8 is returned with a single mark, not a second one.
        QTest::newRow("marked UTF-8 text as it is")
            << mark + kChinese.toUtf8() << QStringLiteral(".txt") << mark + kChinese.toUtf8();
        // Only the body bytes are re-encoded: E9 becomes C3 A9, while the latin1 declaration stays
        // in the bytes as it was.
        QTest::newRow("Latin-1 page")
            << QByteArray("<meta charset=latin1>caf\xE9") << QStringLiteral(".html")
            << mark + QByteArray("<meta charset=latin1>caf\xC3\xA9");
        // Any other extension, .mht pages included, comes back byte for byte.
        QTest::newRow("Word file") << gbk << QStringLiteral(".doc") << gbk;
        QTest::newRow("MHT page") << gbk << QStringLiteral(".mht") << gbk;
    }
    void readableCopies()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QString, extension);
        QFETCH(QByteArray, copy);
        QCOMPARE(readableCopy(stored, extension), copy);
    }

    void textOrBinary_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("text");
        QTest::newRow("GBK") << encoded("GBK", kChinese) << true;
        QTest::newRow("UTF-16 with mark")
            << QByteArray("\xFF\xFE" + encoded(QStringConverter::Utf16LE, kChinese)) << true;
        // Latin-1 bytes with CR, LF and tab still count as text, so those control bytes are
        // accepted.
        QTest::newRow("Latin-1 lines") << QByteArray("caf\xE9\r\n\tna\xEFve\r\n") << true;
        // UTF-16 without a mark puts a zero byte after each ASCII letter, and these bytes are
        // judged binary.
        QTest::newRow("UTF-16 without mark")
            << encoded(QStringConverter::Utf16LE, QStringLiteral("abc")) << false;
        // The explicit length 16 keeps the zero bytes of the PNG header, which the C string alone
        // would cut off.
        QTest::newRow("PNG") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) << false;
        // Control bytes other than tab, CR and LF make the bytes binary.
        QTest::newRow("control characters") << QByteArray("\x01\x02\x03\x04 abc") << false;
    }
    void textOrBinary()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, text);
        QCOMPARE(looksLikeText(bytes), text);
    }
};

QTEST_GUILESS_MAIN(TestTextCodec)
#include "tst_textcodec.moc"
