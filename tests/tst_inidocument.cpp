// The INI document of the options file and the manifest: what it reads, that
// it changes only the lines it touches, and that the writers of
// "update\Update.ini" leave each other's sections alone.
#include "common/core/IniDocument.h"
#include "common/net/NetworkSettings.h"
#include "common/net/UpdateRecord.h"
#include "common/core/SystemIni.h"
#include "common/core/SystemOptions.h"
#include "TestSupport.h"

#include <QFile>
#include <QtTest>

using namespace rudu;

namespace {
// An unreadable file gives empty bytes rather than a failure, so the comparison that follows
// simply mismatches.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// QVERIFY inside a void helper returns only from the helper, so the calling test goes on after a
// failed open.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A setValue/remove step: section, key, value; a null value removes.
struct Step
{
    QString section;
    QString key;
    QString value;
};
} // namespace

// Registers QList<Step> so changes_data can use it as a column type.
Q_DECLARE_METATYPE(QList<Step>)

class TestIniDocument : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // Every row must come back byte for byte: any kind of line end, a missing final line end,
        // comments, text outside sections, a byte-order mark, and repeated keys and sections.
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("crlf, comments, blanks") << QByteArray(
            "; options\r\n\r\n[A]\r\nx=1\r\n; note\r\n  y =  two  \r\n\r\n[B]\r\nz=3\r\n");
        QTest::newRow("lf, no final line end") << QByteArray("[A]\nx=1\n\n[b]\nY=\"q\"");
        QTest::newRow("mixed endings, text before sections")
            << QByteArray("loose line\r[A]\nx=1\r\nno equals here\n[ Spaced ] ; tail\n=novalue\n");
        QTest::newRow("byte-order mark, UTF-8") << QByteArray("\xEF\xBB\xBF[区]\r\n键=值\r\n");
        QTest::newRow("duplicates") << QByteArray("[A]\nx=1\nX=2\n[a]\nx=3\n");
    }
    void roundTrip()
    {
        QFETCH(QByteArray, bytes);
        QCOMPARE(IniDocument::fromBytes(bytes).toBytes(), bytes);
        // A change undone by another leaves the bytes as they were too.
        IniDocument d = IniDocument::fromBytes(bytes);
        // Only rows with an x in [A] try the change; in the duplicates row the first x, value 1,
        // is the one changed and put back.
        if (d.contains(QStringLiteral("A"), QStringLiteral("x"))) {
            const QString old = d.value(QStringLiteral("A"), QStringLiteral("x"));
            QVERIFY(
                d.setValue(QStringLiteral("A"), QStringLiteral("x"), QStringLiteral("changed")));
            QVERIFY(d.toBytes() != bytes);
            QVERIFY(d.setValue(QStringLiteral("A"), QStringLiteral("x"), old));
            QCOMPARE(d.toBytes(), bytes);
        }
    }

    void reading_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected"); // null: not there

        const QString text = QStringLiteral("top=0\n[Net]\nLeiXing = 2 \n; DiZhi=commented\n"
                                            "DiZhi=\"  host  \"\nUser=a=b\nempty=\n"
                                            "dup=first\nDUP=second\n[net]\ndup=other\nlate=1\n"
                                            "[区]\n键=值\n");
        // Trace over this text: 'LeiXing = 2 ' reads as 2 with blanks trimmed; User=a=b splits at
        // the first = only; dup and DUP are one key, so the first wins; the second [net] is
        // ignored, which hides late.
        QTest::newRow("trimmed") << text << "Net"
                                 << "LeiXing"
                                 << "2";
        QTest::newRow("section and key in any case") << text << "NET"
                                                     << "leixing"
                                                     << "2";
        QTest::newRow("quotes taken off, blanks inside kept") << text << "Net"
                                                              << "DiZhi"
                                                              << "  host  ";
        QTest::newRow("value after the first =") << text << "Net"
                                                 << "User"
                                                 << "a=b";
        QTest::newRow("empty value") << text << "Net"
                                     << "empty"
                                     << "";
        QTest::newRow("first of a repeated key") << text << "Net"
                                                 << "dup"
                                                 << "first";
        QTest::newRow("repeated section: first counts") << text << "net"
                                                        << "late" << QString();
        QTest::newRow("comment is no key") << text << "Net"
                                           << "; DiZhi" << QString();
        QTest::newRow("line before any section") << text << ""
                                                 << "top" << QString();
        QTest::newRow("missing section") << text << "Other"
                                         << "x" << QString();
        QTest::newRow("UTF-8 names") << text << "区"
                                     << "键"
                                     << "值";
    }
    void reading()
    {
        QFETCH(QString, text);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        const IniDocument d = IniDocument::fromText(text);
        // contains and value are checked together, so a present empty value, as in the empty row,
        // is told apart from a missing key.
        QCOMPARE(d.contains(section, key), !expected.isNull());
        QCOMPARE(d.value(section, key, QStringLiteral("<default>")),
                 expected.isNull() ? QStringLiteral("<default>") : expected);
    }

    void keysAndLines()
    {
        const IniDocument d = IniDocument::fromText(
            QStringLiteral("[L]\nb=2\n; c\nA=1\n\nB=3\n  free text  \n[M]\n"));
        // keys gives names as spelled and in file order, but B repeats b in another case and is
        // left out; sectionLines gives every trimmed line that is neither comment nor blank, free
        // text included.
        QCOMPARE(d.keys(QStringLiteral("l")), (QStringList{"b", "A"}));
        QCOMPARE(d.sectionLines(QStringLiteral("L")),
                 (QStringList{"b=2", "A=1", "B=3", "free text"}));
        // A section with no lines under it still exists and has no keys.
        QVERIFY(d.hasSection(QStringLiteral("m")));
        QVERIFY(d.keys(QStringLiteral("M")).isEmpty());
    }

    void changes_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QList<Step>>("steps");
        QTest::addColumn<QString>("after");

        // base has CRLF ends, a leading comment, a padded key whose value holds a ; that belongs
        // to it, and a blank line before [B].
        const QString base = QStringLiteral("; head\r\n[A]\r\n  Key =  old ; not a comment\r\n"
                                            "other=1\r\n\r\n[B]\r\nb=2\r\n");
        // Trace: only the value is replaced, so '  Key =  ' keeps its blanks and case while 'old ;
        // not a comment' becomes new.
        QTest::newRow("existing key keeps its place and spelling")
            << base << QList<Step>{{"a", "key", "new"}}
            << "; head\r\n[A]\r\n  Key =  new\r\nother=1\r\n\r\n[B]\r\nb=2\r\n";
        // The new key goes after other=1, before the blank line that ends [A].
        QTest::newRow("new key after the section's last line")
            << base << QList<Step>{{"A", "added", "v"}}
            << "; head\r\n[A]\r\n  Key =  old ; not a "
               "comment\r\nother=1\r\nadded=v\r\n\r\n[B]\r\nb=2\r\n";
        // A line end is supplied first, and both it and the new line use \n, the document's own
        // ending.
        QTest::newRow("new key in the last section, no final line end")
            << "[A]\nx=1" << QList<Step>{{"A", "y", "2"}} << "[A]\nx=1\ny=2\n";
        // A new section is set apart by a blank line in the document's CRLF; an empty document
        // gets \n.
        QTest::newRow("new section at the end")
            << base << QList<Step>{{"C", "c", "3"}} << base + "\r\n[C]\r\nc=3\r\n";
        QTest::newRow("new section in an empty document")
            << "" << QList<Step>{{"C", "c", "3"}} << "[C]\nc=3\n";
        QTest::newRow("quoted value stays quoted")
            << "[A]\nk=\"x\"\n"
            << QList<Step>{{"A", "k", "y"}} << "[A]\nk=\"y\"\n";
        QTest::newRow("blanks around a value are kept by quotes")
            << "[A]\n"
            << QList<Step>{{"A", "k", " y "}} << "[A]\nk=\" y \"\n";
        // Trace: \r\n and \n each become one space, so 1\r\n[B]\nx=2 is written as 1 [B] x=2 and
        // no section [B] appears.
        QTest::newRow("line breaks in a value cannot add lines")
            << "[A]\n"
            << QList<Step>{{"A", "k", "1\r\n[B]\nx=2"}} << "[A]\nk=1 [B] x=2\n";
        QTest::newRow("first of a repeated key changes")
            << "[A]\nk=1\nK=2\n"
            << QList<Step>{{"A", "k", "3"}} << "[A]\nk=3\nK=2\n";
        // Both k=1 and K=2 go, while the comment ;k=c and the k in [B] stay.
        QTest::newRow("remove takes every line of the key")
            << "[A]\nk=1\n;k=c\nK=2\nz=0\n[B]\nk=9\n"
            << QList<Step>{{"A", "k", QString()}} << "[A]\n;k=c\nz=0\n[B]\nk=9\n";
        // Keys holding =, beginning with [ or ;, empty or holding a line break, and a section name
        // with ], are all refused and the text stays as it was.
        QTest::newRow("names that cannot be one line change nothing")
            << "[A]\n"
            << QList<Step>{{"A", "a=b", "1"}, {"A", "[x", "1"},   {"A", ";x", "1"},
                           {"A", "", "1"},    {"A", "x\ny", "1"}, {"B]", "x", "1"}}
            << "[A]\n";
    }
    void changes()
    {
        QFETCH(QString, before);
        QFETCH(QList<Step>, steps);
        QFETCH(QString, after);
        IniDocument d = IniDocument::fromText(before);
        for (const Step& s : steps) {
            if (s.value.isNull())
                d.remove(s.section, s.key);
            else
                d.setValue(s.section, s.key, s.value);
        }
        // After the text check each written value is read back; rows whose steps changed nothing,
        // such as the refused names, skip that, and line breaks read back as the spaces they
        // became.
        QCOMPARE(d.toText(), after);
        // What was written reads back.
        for (const Step& s : steps)
            if (!s.value.isNull() && after != before)
                QCOMPARE(IniDocument::fromText(after).value(s.section, s.key),
                         QString(s.value)
                             .replace(QLatin1String("\r\n"), QLatin1String(" "))
                             .replace(QLatin1Char('\n'), QLatin1Char(' ')));
    }

    void sectionHead()
    {
        IniDocument d =
            IniDocument::fromText(QStringLiteral("[S]\n; mine\nc=old\nother=7\na=old\n[T]\nt=1\n"));
        // Trace: a, b and c are written first in that order with the new values, their old lines
        // c=old and a=old go, ; mine and other=7 follow, and [T] is untouched.
        QVERIFY(d.setSectionHead(QStringLiteral("s"), {{"a", "1"}, {"b", "2"}, {"c", "3"}}));
        QCOMPARE(d.toText(), QStringLiteral("[S]\na=1\nb=2\nc=3\n; mine\nother=7\n[T]\nt=1\n"));
    }

    // A save replaces the file whole; a file that cannot be read is an error,
    // a missing one an empty document.
    void loadAndSave()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("x.ini"));
        IniDocument d;
        QString error;
        // A missing file loads as an empty document, not an error.
        QVERIFY(IniDocument::load(path, &d, &error));
        QVERIFY(d.toBytes().isEmpty());
        const QByteArray bytes("\xEF\xBB\xBF; c\r\n[A]\r\nk=1\r\n");
        writeAll(path, bytes);
        QVERIFY(IniDocument::load(path, &d, &error));
        QVERIFY(d.setValue(QStringLiteral("A"), QStringLiteral("k"), QStringLiteral("2")));
        QVERIFY2(d.save(path, &error), qPrintable(error));
        // The byte-order mark and the CRLF ends survive the save; only the value of k differs.
        QCOMPARE(readAll(path), QByteArray("\xEF\xBB\xBF; c\r\n[A]\r\nk=2\r\n"));
        // Saving into a folder that does not exist fails and fills in the error text.
        QVERIFY(!d.save(dir.filePath(QStringLiteral("missing/x.ini")), &error));
        QVERIFY(!error.isEmpty());
        // All permissions are taken away so the load below should fail.
        QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions()));
        if (!QFile(path).open(QIODevice::ReadOnly)) // root reads anyway
            QVERIFY(!IniDocument::load(path, &d, &error));
        // Permissions are given back so the file can be removed with the temporary folder.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    }

    // The writers of "update\Update.ini" share the file: each keeps the
    // others' sections as they are, comments and order included.
    void writersKeepEachOther()
    {
        test::TempProgramFolder folder(test::TempProgramFolder::WithoutDatabase);
        const QString ini = updateIniPath();
        const QByteArray secrets = "[AnQuanSheZhi]\r\nShuJuKuMiMa=a\r\nJiuWenJianMiMa=b\r\n"
                                   "DengLuMiMaMiYao=\"Hn42#@>(8Wyp\"\r\n";
        writeAll(ini, "; kept by hand\r\n[XiTongSheZhi]\r\nZiDongSuoDingTime=9\r\n"
                      "; the user's note\r\nUnknown=x\r\n\r\n" +
                          secrets + "\r\n[OleDownList]\r\nz.exe=z[1.0]\r\na.exe=a[1.0]\r\n");

        SystemOptions options = SystemOptions::read();
        QCOMPARE(options.ZiDongSuoDingTime, 9);
        options.ZiDongSuoDingTime = 12;
        QString error;
        QVERIFY2(options.save(&error), qPrintable(error));
        // After the save the section starts with the options' known keys in a fixed order,
        // defaults filled in and ZiDongSuoDingTime now 12; the unknown key and its comment follow,
        // and the blank line before [AnQuanSheZhi] stays.
        const QByteArray systemSection =
            "[XiTongSheZhi]\r\nXianShiYiYueList=1\r\nZiDongSuoDingShiFou=1\r\n"
            "ZiDongSuoDingTime=12\r\nKaiJiQiDong=1\r\nRuanJianGengXin=ZiDongTiXing\r\n"
            "TuiChuBackup=TiXingBeiFen\r\n; the user's note\r\nUnknown=x\r\n\r\n";
        const QByteArray expected = QByteArray("; kept by hand\r\n") + systemSection + secrets +
                                    "\r\n[OleDownList]\r\nz.exe=z[1.0]\r\na.exe=a[1.0]\r\n";
        QCOMPARE(readAll(ini), expected);

        net::NetworkSettings network;
        network.LeiXing = net::HttpProxy;
        network.DiZhi = QStringLiteral("proxy.example");
        network.DuanKou = QStringLiteral("3128");
        network.Password = QStringLiteral("pw");
        // Three more writers now touch their own sections of the same file one after another.
        network.write();
        net::writeUpdateRecord(QStringLiteral("https://u.example/"), QStringLiteral("2.0.0.0"),
                               {QStringLiteral("a.exe=a[2.0]"), QStringLiteral("n.dll=n[2.0]")});
        // Removal matches the key in any case, so Z.EXE takes out z.exe.
        net::removeOleDownKey(QStringLiteral("Z.EXE"));

        const QByteArray after = readAll(ini);
        // Everything from the top through the secrets section must be byte for byte what the
        // options save left.
        QVERIFY2(after.startsWith(QByteArray("; kept by hand\r\n") + systemSection + secrets),
                 after.constData());
        // The update record replaces the whole OleDownList with the given entries in the given
        // order.
        QVERIFY2(after.contains("[OleDownList]\r\na.exe=a[2.0]\r\nn.dll=n[2.0]\r\n"),
                 after.constData());
        QVERIFY(!after.contains("z.exe"));
        const IniDocument d = IniDocument::fromBytes(after);
        QCOMPARE(d.value(QStringLiteral("WangLuoSheZhi"), QStringLiteral("DiZhi")),
                 QStringLiteral("proxy.example"));
        // The password is read back through NetworkSettings; how it is stored in the file is not
        // checked here.
        QCOMPARE(net::NetworkSettings::read(net::NoProxy).Password, QStringLiteral("pw"));
        QCOMPARE(net::UpdateRecord::read().oleDownList,
                 (QStringList{QStringLiteral("a.exe=a[2.0]"), QStringLiteral("n.dll=n[2.0]")}));
        // The login key comes back with its quotes taken off after all four writers ran.
        QCOMPARE(secrets::loginPasswordKey(), QStringLiteral("Hn42#@>(8Wyp"));
    }
};

QTEST_GUILESS_MAIN(TestIniDocument)
#include "tst_inidocument.moc"
