/*
 * Builds the list of fuzz targets. Each Target pairs a name and description with a function that
 * feeds arbitrary bytes to one parser of outside data, and carries seeds and dictionary tokens for
 * the mutations. Each run helper drives its parser and swallows the Error that marks a clean
 * rejection. It then checks a property of what was accepted: the text survives a round trip, a
 * path stays below a folder, or zlib agrees. A broken property ends in qFatal. allTargets must run
 * before any target: it creates the update folder and points the program folder at the work
 * folder, which the Update.ini and legacy file targets write into. The legacy reader's crash and
 * hang counts live in one static record that legacyReaderSummary reads.
 */
#include "faults/FuzzTargets.h"

#include "common/core/FontText.h"
#include "common/core/IniDocument.h"
#include "common/core/ZlibStream.h"
#include "common/widgets/MyFun.h"
#include "common/net/Manifest.h"
#include "common/net/NetworkSettings.h"
#include "common/net/UpdateRecord.h"
#include "common/core/PasswordCodec.h"
#include "common/core/ProgramFolder.h"
#include "common/core/RuduError.h"
#include "common/core/SystemIni.h"
#include "common/core/SystemOptions.h"
#include "favorites/FavoritesStore.h"
#include "startup/legacy/LegacyFrames.h"
#include "startup/legacy/LegacyReaderSource.h"
#include "formats/rtf/RtfDocument.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSaveFile>
#include <QTextDocument>

#include <zlib.h>

namespace rudu::fuzz {

namespace {

// Fixed key shared by the password seeds built in allTargets and by runPassword, so those seeds
// decrypt during the runs.
const QString kKey = QStringLiteral("rudu-fuzz-key-16");

// QString::fromUtf8 replaces invalid sequences rather than rejecting them, so every input gives
// some text.
QString text(const QByteArray& bytes)
{
    return QString::fromUtf8(bytes);
}

// QSaveFile makes the file appear only once commit succeeds. Any failure to open, write the full
// size or commit aborts the whole fuzz run.
void writeWhole(const QString& path, const QByteArray& bytes)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        qFatal("fuzz: cannot write %s", qPrintable(path));
}

// Each item is copied up to its first NUL byte.
QList<QByteArray> list(std::initializer_list<const char*> items)
{
    QList<QByteArray> r;
    for (const char* s : items)
        r << QByteArray(s);
    return r;
}

// ---- the options file "update/Update.ini" (Qt's INI reader) ----------------
void runUpdateIni(const QString& folder, const QByteArray& bytes)
{
    // The fuzz bytes become the whole Update.ini below the program folder set in allTargets, and
    // every reader below reads this same file.
    writeWhole(folder + "/update/Update.ini", bytes);
    // Results are discarded: each reader only has to survive malformed values without crashing or
    // hanging.
    const net::NetworkSettings n = net::NetworkSettings::read(net::DesktopProxy);
    (void)net::proxyForUpdateWindows(n);
    (void)SystemOptions::read();
    const net::UpdateRecord r = net::UpdateRecord::read();
    (void)r.listAddress();
    (void)secrets::databasePassword();
    (void)secrets::loginPasswordKey();
    (void)readIniValue(QStringLiteral("XiTongSheZhi"), QStringLiteral("TuiChuBackup"));
}

// ---- the update manifest (the INI document) --------------------------------
void runManifest(const QByteArray& bytes)
{
    // Round-trip rule: the document must give back exactly the text it parsed, byte for byte,
    // whatever the input holds.
    const IniDocument ini = IniDocument::fromText(text(bytes));
    if (ini.toText() != text(bytes))
        qFatal("the INI document did not keep the text it read");
    (void)ini.sectionLines(QStringLiteral("FilesList"));
    (void)ini.value(QStringLiteral("Main"), QStringLiteral("MainChengXu"));
    // The outer try absorbs a rejected manifest. The inner try lets selectLines reject on its own
    // once the per-line checks have already run.
    try {
        const net::Manifest m = net::parseManifest(bytes);
        // Every line the parser accepted must split into a safe relative path, and either no
        // digest or one of 64 characters, the hex length of SHA-256.
        for (const QString& line : m.filesList) {
            const net::ManifestLine l = net::splitManifestLine(line);
            if (!net::isSafeRelativePath(l.path))
                qFatal("manifest accepted an unsafe path: %s", qPrintable(l.path));
            if (!l.sha256.isEmpty() && l.sha256.size() != 64)
                qFatal("manifest digest of %d digits", int(l.sha256.size()));
        }
        // A fixed local version list gives selectLines something to compare each manifest line
        // against, once with each newer-than rule.
        const QStringList local{QStringLiteral("qmsx=qmsx[1.0.0.1]"),
                                QStringLiteral("Update=Update[1.2]")};
        try {
            (void)net::selectLines(m.filesList, local, net::isNewerForCheck);
            (void)net::selectLines(m.filesList, local, net::isNewerForUpdater);
        } catch (const Error&) {
        }
    } catch (const Error&) {
    }
}

// ---- the stored password -------------------------------------------------------
void runPassword(const QByteArray& bytes)
{
    // The text goes to the decoders both digit-decoded and as is, so the stored form and its inner
    // form both meet the raw input.
    const QString t = text(bytes);
    const QString decoded = DigitDecode(t);
    try {
        (void)DecryptText(decoded, kKey);
    } catch (const Error&) {
    }
    try {
        (void)DecryptText(t, kKey);
    } catch (const Error&) {
    }
    (void)HexTextToInt(t.left(16));
    (void)ReadStoredPassword(QVariant(t), kKey);
    (void)JudgePassword(QStringLiteral("abc"), QVariant(t), kKey);
    // What the password page accepts (text the code page holds) decodes to
    // itself.
    const QString plain = t.left(64);
    // The round trip is only required of text that IsStorableText accepts, cut to 64 characters;
    // anything else returns unchecked.
    if (!IsStorableText(plain))
        return;
    // Encrypting and then digit-encoding builds the stored form that ReadStoredPassword undoes.
    // The result must equal the plain text as TrimControl returns it, not the plain text itself.
    const QString stored = DigitEncode(EncryptText(plain, kKey));
    const std::optional<QString> back = ReadStoredPassword(QVariant(stored), kKey);
    // The failing input is printed percent-encoded, so control and non-ASCII characters stay
    // readable in the log.
    if (!back || *back != TrimControl(plain))
        qFatal("password did not come back: [%s]", plain.toUtf8().toPercentEncoding().constData());
}

// ---- the title font text -------------------------------------------------------
void runFontText(const QByteArray& bytes)
{
    // Text that does not parse is a valid outcome and ends the run.
    const std::optional<FontText> f = parseFontText(text(bytes));
    if (!f)
        return;
    (void)f->font();
    (void)f->color();
    // The written form must parse again into the same name, size, colour and four style flags;
    // font() and color() only have to run.
    const std::optional<FontText> again = parseFontText(f->toText());
    if (!again || again->name != f->name || again->pointSize != f->pointSize ||
        again->colour != f->colour || again->bold != f->bold || again->italic != f->italic ||
        again->underline != f->underline || again->strikeOut != f->strikeOut)
        qFatal("font text does not read back as written");
}

// ---- the zlib stream of a stored favorite file ---------------------------------
void runZlib(const QByteArray& bytes)
{
    // Mutable copies, because QBuffer takes a QByteArray pointer and zlib's next_in needs
    // non-const bytes.
    QByteArray in = bytes, out;
    QBuffer source(&in), destination(&out);
    source.open(QIODevice::ReadOnly);
    destination.open(QIODevice::WriteOnly);
    // ok stays true only if DecompressStreamToFile returned without throwing; a rejected stream
    // needs no cross-check.
    bool ok = true;
    try {
        DecompressStreamToFile(source, destination);
    } catch (const Error&) {
        ok = false;
    }
    // Whatever our reader accepts, zlib itself accepts with the same result.
    if (ok) {
        z_stream zs{};
        inflateInit(&zs);
        // The reference buffer is exactly as large as our reader's output, with a minimum of one
        // byte. For an empty output, check has 1 byte, so got must be 0 and left(0) equals the
        // empty out.
        QByteArray check(qMax<qsizetype>(out.size(), 1), Qt::Uninitialized);
        zs.next_in = reinterpret_cast<Bytef*>(in.data());
        zs.avail_in = uInt(in.size());
        zs.next_out = reinterpret_cast<Bytef*>(check.data());
        zs.avail_out = uInt(check.size());
        // Z_FINISH decodes in one call. Because the buffer has no room beyond out.size(),
        // Z_STREAM_END also proves zlib produced no more bytes than our reader. A different result
        // code, length or content is a disagreement.
        const int r = inflate(&zs, Z_FINISH);
        const qsizetype got = check.size() - zs.avail_out;
        inflateEnd(&zs);
        if (r != Z_STREAM_END || got != out.size() || check.left(got) != out)
            qFatal("the stream reader accepted a stream zlib reads otherwise");
    }
}

// ---- the rich text of "TextN" documents ----------------------------------------
// The text without control characters, which the writer leaves out (they are
// no text); tabs and line ends stay.
QString visibleText(const QTextDocument& doc)
{
    // Drops code units below 0x20 except tab and newline, and those from 0x7f up to 0x9f. A
    // carriage return is dropped too, so only newlines mark line ends in the comparison.
    QString t = doc.toPlainText();
    t.removeIf([](QChar c) {
        return (c.unicode() < 0x20 && c != QLatin1Char('\t') && c != QLatin1Char('\n')) ||
               (c.unicode() >= 0x7f && c.unicode() < 0xa0);
    });
    return t;
}

void runRtf(const QByteArray& bytes)
{
    // Whatever readRtf built, even after a failed read, is written out. The written form must
    // always read back and keep the same visible text.
    QTextDocument doc;
    (void)readRtf(bytes, &doc);
    const QByteArray written = writeRtf(doc);
    QTextDocument again;
    if (!readRtf(written, &again))
        qFatal("written rich text is no rich text");
    if (visibleText(again) != visibleText(doc))
        qFatal("rich text does not read back as written: [%s] became [%s]",
               visibleText(doc).toUtf8().toPercentEncoding().constData(),
               visibleText(again).toUtf8().toPercentEncoding().constData());
    // The Latin-1 text overload and the byte/text conversions only have to run without crashing.
    QTextDocument fromText;
    (void)readRtf(QString::fromLatin1(bytes), &fromText);
    (void)rtfBytesFromText(rtfTextFromBytes(bytes));
}

// ---- the desktop proxy text ----------------------------------------------------
void runProxy(const QByteArray& bytes)
{
    // Split rule: for any text, the port is never a null string and the host keeps no colon.
    const net::DesktopProxySetting p = net::parseProxyText(text(bytes));
    if (p.port.isNull() || p.host.contains(QLatin1Char(':')))
        qFatal("proxy text split wrongly");
    // The split result goes to proxyForTest as an HTTP proxy with empty user and password; a
    // rejection arrives as an Error.
    try {
        (void)net::proxyForTest(net::HttpProxy, p.host, p.port, QString(), QString());
    } catch (const Error&) {
    }
}

// ---- stored FILENAME paths of file favorites -----------------------------------
void runStoredName(const QByteArray& bytes)
{
    // These four helpers only have to run; safeReleasePath is the one whose result is checked.
    const QString name = text(bytes);
    (void)favorites::storedFolderPart(name);
    (void)favorites::storedLastPart(name);
    (void)favorites::extractFileExt(name);
    (void)favorites::releaseFolderName(name);
    QString local;
    try {
        // A thrown Error means the name was refused, which ends the run. An accepted name goes on
        // to the containment check.
        local = favorites::safeReleasePath(name);
    } catch (const Error&) {
        return;
    }
    // An accepted name stays below the folder it is released into.
    const QString root = QStringLiteral("/r/root");
    // cleanPath resolves the dot parts. A local part "a/../../x" gives "/r/x", which fails the
    // prefix test. An empty local part gives "/r/root" itself, which fails the equality test.
    const QString joined = QDir::cleanPath(root + QLatin1Char('/') + local);
    if (!joined.startsWith(root + QLatin1Char('/')) || joined == root)
        qFatal("stored name leads out of the release folder: %s", qPrintable(name));
}

// ---- the legacy reader's answer, and the legacy data file ----------------------
void runLegacyFrames(const QByteArray& bytes)
{
    // Any byte string is a possible answer: rejection by Error is fine, a crash or hang is not.
    try {
        (void)startup::legacyframes::parseAnswer(bytes);
    } catch (const Error&) {
    }
}

// Reader-process failures summed over all runs of the legacy file target, for legacyReaderSummary
// to report.
struct LegacyCounts
{
    int readerCrashes = 0;
    int readerHangs = 0;
};
LegacyCounts& legacyCounts()
{
    // Function-local static: one record for the whole process, created on first use.
    static LegacyCounts c;
    return c;
}

void runLegacyFile(const QString& folder, const QString& reader, const QByteArray& bytes)
{
    // Every run overwrites the same file, which both the reader process and the LegacyReaderSource
    // below read.
    const QString path = folder + "/QMSX.myw";
    writeWhole(path, bytes);
    // The library alone, as the reader program runs it: its crashes and loops
    // are counted, they are what the separate process is for.
    QProcess p;
    // Output is thrown away; only the exit status and timing matter.
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start(reader, {path});
    // Three seconds without an exit counts as a hang. The process is killed and then waited for
    // without limit, so it is gone before the next step.
    if (!p.waitForFinished(3000)) {
        ++legacyCounts().readerHangs;
        p.kill();
        p.waitForFinished(-1);
    } else if (p.exitStatus() == QProcess::CrashExit) {
        ++legacyCounts().readerCrashes;
        // Kept for a look (the library crashed, the program did not).
        const QString keep = qEnvironmentVariable("RUDU_FUZZ_OUT");
        // Crashing inputs are kept only when RUDU_FUZZ_OUT names a folder. The counter names each
        // copy, so the third crash becomes reader-crash-3.myw.
        if (!keep.isEmpty())
            QFile::copy(
                path,
                keep + QStringLiteral("/reader-crash-%1.myw").arg(legacyCounts().readerCrashes));
    }
    // The migration's view: a table list and every table, or a clean error.
    startup::LegacyReaderOptions options;
    // The migration path runs the same reader program with the same three-second limit. It must
    // list the tables and read every one, or else throw an Error.
    options.program = reader;
    options.timeLimitMs = 3000;
    startup::LegacyReaderSource source(path, options);
    try {
        const QStringList names = source.tableNames();
        for (const QString& t : names)
            (void)source.rows(t);
    } catch (const Error&) {
    }
}

// Compresses with the program's own compressor, so the zlib seeds are streams of the format the
// stored favorites use.
QByteArray zlibOf(const QByteArray& plain)
{
    QByteArray in = plain, out;
    QBuffer s(&in), d(&out);
    s.open(QIODevice::ReadOnly);
    d.open(QIODevice::WriteOnly);
    CompressFileToStream(s, d, 3);
    return out;
}

// Reads the legacy fixture as a seed. allTargets calls this only when a fixture path was given, so
// an unreadable one aborts.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("fuzz: cannot read %s", qPrintable(path));
    return f.readAll();
}

} // namespace

// Reads the shared counters at the moment of the call, so the totals cover only the runs done so
// far.
QString legacyReaderSummary()
{
    return QStringLiteral("reader crashes %1, reader hangs %2 (contained by the separate process)")
        .arg(legacyCounts().readerCrashes)
        .arg(legacyCounts().readerHangs);
}

// Set-up order matters: the update folder must exist and the program folder must point at folder
// before any runUpdateIni writes Update.ini.
QList<Target> allTargets(const QString& folder, const QString& legacyReader,
                         const QString& legacyFixture)
{
    QDir().mkpath(folder + "/update");
    setProgramFolderForTesting(folder);
    QList<Target> t;

    // Update.ini target. One seed covers the sections the readers look at. The dictionary has INI
    // syntax, Qt variant markers, key names, and integers outside the 32-bit and 64-bit ranges.
    t << Target{QStringLiteral("updateini"),
                QStringLiteral("Update.ini through the program's options readers"),
                [folder](const QByteArray& b) { runUpdateIni(folder, b); },
                list({"[WangLuoSheZhi]\nLeiXing=1\nDiZhi=proxy.local\nDuanKou=8080\nUserName="
                      "u\nPasswordMiWen=00\n"
                      "[XiTongSheZhi]\nZiDongSuoDingTime=5\nTuiChuBackup=BeiFen\nKaiJiQiDong=1\n"
                      "[WWW]\nURL=http://127.0.0.1/"
                      "\nLocalVerStr=1.0.0.0\n[OleDownList]\nqmsx=qmsx[1.0.0.1]\n"
                      "[AnQuanSheZhi]\nShuJuKuMiMa=masterkey\n"}),
                list({"[", "]", "=", "\n", "\\", "\"", ";", "%U", "@Variant(", "\\x", "LeiXing",
                      "DuanKou", "ZiDongSuoDingTime", "-2147483649", "99999999999999999999"})};

    // The manifest seed has a FilesList line with a 64-digit sha256 digest, a backslash path and
    // extra sections. Its tokens aim at "..", drive letters, digest markers and numbers beyond the
    // 64-bit range.
    t << Target{
        QStringLiteral("manifest"), QStringLiteral("the update manifest QMSXUpdate.txt"),
        [](const QByteArray& b) { runManifest(b); },
        list({"\xEF\xBB\xBF[Main]\nMainChengXu=1.2 qmsx\nMainNane=qmsx\nSqlCount=15\n"
              "URL=http://127.0.0.1/qmsxkeeper/\n[FilesList]\n"
              "qmsx=qmsx[1.0.0.2]sha256="
              "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef\n"
              "Update=Update[1.2]\nlib=Lib\\x.so[1.0.0.1]\n[PaiChuWenJianList]\na=b\n[ExeFileList]"
              "\nq=qmsx\n"}),
        list({"[", "]", "=", "..", "\\", "/", "C:", ".", "sha256=", "sha256:", "[FilesList]",
              "[Main]", "MainChengXu=", "99999999999999999999", "-1", "\xEF\xBB\xBF"})};

    // Seeds are built at run time with kKey: a password both encrypted and digit-encoded, a
    // digit-encoded string, and an encrypted one without digit encoding.
    t << Target{QStringLiteral("password"),
                QStringLiteral("DigitDecode and the stored password"),
                [](const QByteArray& b) { runPassword(b); },
                {DigitEncode(EncryptText(QStringLiteral("密码abc"), kKey)).toLatin1(),
                 DigitEncode(QStringLiteral("00000000")).toLatin1(),
                 EncryptText(QStringLiteral("x"), kKey).toLatin1()},
                list({"0", "9", "F", "f", "G", "FFFFFFFFFFFFFFFF", "7FFFFFFF", "00000000"})};

    // Font seeds are backslash-separated fields ending in a bracketed list of style names; tokens
    // include sizes past the 32-bit range.
    t << Target{QStringLiteral("fonttext"), QStringLiteral("the title font text"),
                [](const QByteArray& b) { runFontText(b); },
                list({"宋体\\12\\255\\[fsBold,fsItalic]", "Arial\\9\\0\\[]",
                      "黑体\\24\\16777215\\[fsUnderline,fsStrikeOut]"}),
                list({"\\", "[", "]", ",", "fsBold", "fsStrikeOut", "-1", "2147483648",
                      "99999999999999999999", " "})};

    // Zlib seeds come from the program's compressor: a repeated text, an empty input, and over
    // 70000 bytes of mostly one letter.
    t << Target{QStringLiteral("zlib"),
                QStringLiteral("the zlib stream of a stored favorite file"),
                [](const QByteArray& b) { runZlib(b); },
                {zlibOf(QByteArray("文件收藏夹的内容").repeated(50)), zlibOf(QByteArray()),
                 zlibOf(QByteArray(70000, 'a') + QByteArray("xyz").repeated(1000))},
                list({"\x78\x9c", "\x78\x01", "\x78\xda", "\x00\x00\xff\xff", "\x03\x00"})};

    // RTF seeds are a code-page document with font and colour tables, escaped bytes, unicode
    // escapes, tab and line breaks, then a picture with an ignorable group, then plain text that
    // is not RTF at all.
    t << Target{
        QStringLiteral("rtf"), QStringLiteral("the rich text of TextN documents"),
        [](const QByteArray& b) { runRtf(b); },
        list(
            {"{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 "
             "\\'cb\\'ce\\'cc\\'e5;}}"
             "{\\colortbl ;\\red255\\green0\\blue0;}\\viewkind4\\uc1\\pard\\qc\\lang2052\\f0\\fs24 "
             "\\cf1\\b \\'d6\\'d0\\'ce\\'c4\\b0\\par\\ul abc\\ulnone\\u20013?\\tab x\\line\\par}",
             "{\\rtf1{\\pict\\pngblip 89504e47}{\\*\\generator x;}\\sub a\\nosupersub\\highlight1 "
             "b\\par}",
             "plain text 中文"}),
        list({"{",      "}",           "\\",          "\\'",   "\\u",   "\\uc",      "\\par",
              "\\fs",   "\\f",         "\\cf",        "\\*",   "\\bin", "\\fonttbl", "\\colortbl",
              "\\pict", "-2147483649", "99999999999", "\\'zz", "\\li",  "\\sa",      "\\'ff"})};

    // Seeds cover per-scheme pairs, a bare host and a bracketed host; tokens include a port just
    // past 65535 and a negative one.
    t << Target{
        QStringLiteral("proxy"), QStringLiteral("the desktop proxy text rule"),
        [](const QByteArray& b) { runProxy(b); },
        list({"http=proxy.local:8080;https=proxy.local:8443", "proxy.local", "http=[::1]:3128"}),
        list({"http=", ";", ":", "https=", "[", "]", "65536", "-1"})};

    // Seeds use backslash separators as stored. Tokens try both separators, dot parts, drive
    // letters and doubled separators.
    t << Target{QStringLiteral("storedname"),
                QStringLiteral("stored FILENAME paths of file favorites"),
                [](const QByteArray& b) { runStoredName(b); },
                list({"a\\b\\c.txt", "文件夹\\文件.doc", "x.tar.GZ"}),
                list({"\\", "/", "..", ".", "C:", "\\\\", "//", "\x00"})};

    // Frame seeds are encoded by the frame functions themselves: a table-name list, and one table
    // with a single column and a single row. Each seed ends in an End frame.
    t << Target{
        QStringLiteral("legacyframes"),
        QStringLiteral("the legacy reader's answer frames"),
        [](const QByteArray& b) { runLegacyFrames(b); },
        {startup::legacyframes::frame(startup::legacyframes::TableNames,
                                      QStringList{QStringLiteral("QMSX_xiaohua")}) +
             startup::legacyframes::encodeFrame(startup::legacyframes::End, {}),
         startup::legacyframes::frame(startup::legacyframes::TableStart, QStringLiteral("T"),
                                      QStringList{QStringLiteral("A")}, quint32(1)) +
             startup::legacyframes::frame(startup::legacyframes::Row, QVariantList{QVariant(1)}) +
             startup::legacyframes::frame(startup::legacyframes::TableEnd, quint32(1)) +
             startup::legacyframes::encodeFrame(startup::legacyframes::End, {})},
        list({"\xff\xff\xff\xff", "\x00\x00\x00\x00", "\x7f\xff\xff\xff"})};

    // The file target exists only when both a reader program and a fixture are given. Its last
    // field marks it slow, since every run starts a process.
    if (!legacyFixture.isEmpty() && !legacyReader.isEmpty())
        t << Target{
            QStringLiteral("legacyfile"),
            QStringLiteral("the legacy data file through rudu-legacyreader (libmdb)"),
            [folder, legacyReader](const QByteArray& b) { runLegacyFile(folder, legacyReader, b); },
            {readFile(legacyFixture)},
            list({"\x00\x00\x00\x00", "\xff\xff\xff\xff", "\x00\x01", "\x01\x01"}),
            true};
    return t;
}

} // namespace rudu::fuzz
