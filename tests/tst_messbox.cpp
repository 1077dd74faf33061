/*
 * Tests the message-box dialog and the error guards around it. ShowMessBox is driven by a
 * ScriptedMessBox answerer, and each TForm_MessBox is set up with prepare(icon, text, caption,
 * button set) before show(). The tests then check button order, focus, margins, result tags,
 * sizing, wrapping, icon image, sound and accessible names. A sound player installed once in
 * initTestCase records each played path into m_sounds, which iconsAndSounds clears before every
 * row. runGuarded and ignoreErrors are checked for which exceptions they swallow, what they log,
 * and what they return.
 */
#include "common/widgets/Accessibility.h"
#include "common/core/ProgramFolder.h"
#include "common/widgets/MessageBox.h"
#include "common/core/Ignore.h"
#include "common/widgets/SlotGuard.h"
#include "TestSupport.h"

#include <QPushButton>
#include <QtTest>
#include <QtWidgets>

using namespace rudu;

namespace {
// Keeps only the four named buttons visible in the box and sorts them by x, so the captions come
// back in on-screen order, left to right, as buttonSets expects.
QStringList visibleButtons(TForm_MessBox& box)
{
    QList<QPushButton*> buttons;
    for (QPushButton* b : {test::control<QPushButton>(&box, "RzBitBtn_QueDing"), test::control<QPushButton>(&box, "RzBitBtn_Yes"), test::control<QPushButton>(&box, "RzBitBtn_No"), test::control<QPushButton>(&box, "RzBitBtn_Cancel")})
        if (b->isVisibleTo(&box))
            buttons << b;
    std::sort(buttons.begin(), buttons.end(), [](QPushButton* a, QPushButton* b) { return a->x() < b->x(); });
    QStringList captions;
    for (QPushButton* b : buttons)
        captions << b->text();
    return captions;
}

// Returns the first visible push button with exactly this caption, mnemonic marker included, or
// null when none matches.
QPushButton* buttonCaptioned(TForm_MessBox& box, const QString& caption)
{
    for (QPushButton* b : box.findChildren<QPushButton*>())
        if (b->isVisibleTo(&box) && b->text() == caption)
            return b;
    return nullptr;
}
} // namespace

class TestMessBox : public QObject
{
    Q_OBJECT

    QStringList m_sounds;

private Q_SLOTS:
    // Installed for the whole test case; the lambda captures this, so every path the box would
    // play ends up in m_sounds.
    void initTestCase()
    {
        setMessBoxSoundPlayer([this](const QString& path) { m_sounds << path; });
    }

    void scriptedAnswerer()
    {
        // While script lives, ShowMessBox answers from its queue and records each call, including
        // calls answered by default.
        ScriptedMessBox script;
        // The queued answer is used by the first call only; later calls fall back to the focused
        // button.
        script.queue(IDFOU);
        QCOMPARE(ShowMessBox(MB_ICONQUESTION, "要保存吗？", "系统提示", MB_YESNO), int(IDFOU));
        // With nothing queued the answer is the focused button's.
        QCOMPARE(ShowMessBox(MB_ICONQUESTION, "a", "c", MB_YESNO), int(IDSHI));
        // The yes/no/cancel set focuses its cancel button (see row "2" of buttonSets), so the
        // default answer is IDQUXIAO.
        QCOMPARE(ShowMessBox(MB_ICONQUESTION, "a", "c", MB_YESNOCANCEL), int(IDQUXIAO));
        QCOMPARE(ShowMessBox(MB_ICONWARNING, "b", "c", MB_OK), int(IDQUEDING));
        // All four calls are recorded, queued or not.
        QCOMPARE(script.calls().size(), 4);
        const MessBoxCall& first = script.calls().first();
        QCOMPARE(first.icon, int(MB_ICONQUESTION));
        QCOMPARE(first.text, QStringLiteral("要保存吗？"));
        QCOMPARE(first.caption, QStringLiteral("系统提示"));
        QCOMPARE(first.buttons, int(MB_YESNO));
    }

    // Each row gives a button set, its captions left to right, the caption that gets focus, and
    // the result tag of each button in the same order.
    void buttonSets_data()
    {
        QTest::addColumn<int>("set");
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<QString>("focused");
        QTest::addColumn<QList<int>>("results");
        QTest::newRow("0") << 0 << QStringList{"确定"} << "确定" << QList<int>{0};
        QTest::newRow("1") << 1 << QStringList{"是(&Y)", "否(&N)"} << "是(&Y)" << QList<int>{1, 2};
        QTest::newRow("2") << 2 << QStringList{"是(&Y)", "否(&N)", "取消(&C)"} << "取消(&C)" << QList<int>{1, 2, 3};
        QTest::newRow("3") << 3 << QStringList{"全是", "是(&Y)", "否(&N)", "全否"} << "全是" << QList<int>{0, 1, 2, 3};
        // Set 5 shows the same four buttons and tags as set 3.
        QTest::newRow("5 is 3") << 5 << QStringList{"全是", "是(&Y)", "否(&N)", "全否"} << "全是" << QList<int>{0, 1, 2, 3};
    }
    void buttonSets()
    {
        QFETCH(int, set);
        QFETCH(QStringList, buttons);
        QFETCH(QString, focused);
        QFETCH(QList<int>, results);

        // A fresh box per button, because a click hides the box. For example, set 2 with i = 2
        // clicks 取消(&C) and expects tag 3.
        for (int i = 0; i < buttons.size(); ++i) {
            TForm_MessBox box;
            box.prepare(MB_ICONINFORMATION, "text", "caption", set);
            box.show();
            QCOMPARE(visibleButtons(box), buttons);
            QCOMPARE(box.focusWidget(), buttonCaptioned(box, focused));
            // Buttons sit inside the box, the right-most one 8 pixels from its right edge.
            QPushButton* right = buttonCaptioned(box, buttons.last());
            // The right edge of the right-most button sits exactly 8 pixels inside the box width.
            QCOMPARE(right->x() + right->width(), box.width() - 8);
            QTest::mouseClick(buttonCaptioned(box, buttons.at(i)), Qt::LeftButton);
            QVERIFY(!box.isVisible());
            QCOMPARE(box.resultTag(), results.at(i));
        }

        // Enter presses the focused button; Esc and the close button give 2.
        TForm_MessBox enterBox;
        enterBox.prepare(MB_ICONINFORMATION, "text", "caption", set);
        enterBox.show();
        // The expected tag is looked up by the focused caption's position. For set 2, 取消(&C) is at
        // index 2, so Enter gives 3.
        QTest::keyClick(enterBox.focusWidget(), Qt::Key_Return);
        QCOMPARE(enterBox.resultTag(), results.at(buttons.indexOf(focused)));

        TForm_MessBox escBox;
        escBox.prepare(MB_ICONINFORMATION, "text", "caption", set);
        escBox.show();
        QTest::keyClick(&escBox, Qt::Key_Escape);
        // Esc gives IDFOU for every set, even set 0, whose only button returns 0.
        QCOMPARE(escBox.resultTag(), int(IDFOU));

        TForm_MessBox closeBox;
        closeBox.prepare(MB_ICONINFORMATION, "text", "caption", set);
        closeBox.show();
        // The close button is a tool button, not one of the four push buttons.
        QTest::mouseClick(test::control<QToolButton>(&closeBox, "RzShapeButton1"), Qt::LeftButton);
        QCOMPARE(closeBox.resultTag(), int(IDFOU));
    }

    // A report that ends by an exception is logged, and the next unexpected
    // error is reported all the same.
    void aFailedReportLetsTheNextOneThrough()
    {
        ScriptedMessBox script;
        bool failing = true;
        // std::exchange returns true only on the first call and sets failing to false, so only the
        // first report throws.
        script.onMessage = [&](const MessBoxCall&) {
            if (std::exchange(failing, false))
                throw std::runtime_error("box failed");
        };
        // The expected log joins the fixed phrase, the unreported error's text and the exception's
        // message.
        QTest::ignoreMessage(QtCriticalMsg, "could not be reported — first — box failed");
        // runGuarded returns false when its body throws.
        QVERIFY(!runGuarded([] { throw Error(QStringLiteral("first")); }));
        QVERIFY(!runGuarded([] { throw Error(QStringLiteral("second")); }));
        // Both reports reached the box, so the failed first report did not stop the second.
        QCOMPARE(script.calls().size(), 2);
        QVERIFY2(script.texts().last().endsWith(QStringLiteral("second")),
                 qPrintable(script.texts().last()));
    }

    // Deliberate ignores end only the errors they name, and log each with its reason.
    void deliberateIgnoresAreLogged()
    {
        const auto failure = [] { throw Error(QStringLiteral("went wrong")); };
        const auto bug = [] { throw std::logic_error("bug"); };
        QTest::ignoreMessage(QtWarningMsg, "a page may not answer — went wrong");
        // By default only rudu Error is swallowed: logged as "reason — text", with false returned.
        QVERIFY(!ignoreErrors("a page may not answer", failure));
        // A body that does not throw gives true and logs nothing.
        QVERIFY(ignoreErrors("a page may not answer", [] {}));
        // A std::logic_error is not an Error, so it passes through the default ignore.
        QVERIFY_THROWS_EXCEPTION(std::logic_error, ignoreErrors("only rudu errors", bug));
        QTest::ignoreMessage(QtWarningMsg, "any failure — bug");
        // With std::exception as the template argument, the logic_error is caught and logged with
        // its what() text.
        QVERIFY(!ignoreErrors<std::exception>("any failure", bug));
        // What a guard ends without a message is logged too.
        QTest::ignoreMessage(QtWarningMsg, "ended without a message — quiet");
        // With false as the second argument, runGuarded logs the error instead of showing it and
        // still returns false.
        QVERIFY(!runGuarded([] { throw Error(QStringLiteral("quiet")); }, false));
    }

    void sizesToItsText()
    {
        TForm_MessBox small;
        small.prepare(MB_ICONINFORMATION, "短", "系统提示", MB_OK);
        small.show();
        QCOMPARE(small.width(), 302); // never narrower than 300 for the panel

        const QString longLine = QStringLiteral("这是一行很长很长的提示文字，用来检查提示框会随着文字变宽。这是一行很长很长的提示文字。");
        TForm_MessBox wide;
        wide.prepare(MB_ICONINFORMATION, longLine, "系统提示", MB_OK);
        wide.show();
        // A wide text sets the width: the label's right edge, plus 40, plus 2.
        QCOMPARE(wide.width(), test::control<QLabel>(&wide, "RzLabel_text")->x() + test::control<QLabel>(&wide, "RzLabel_text")->width() + 40 + 2);
        QVERIFY(wide.width() > 302);

        TForm_MessBox lines;
        // Each "\r" becomes a line break in the label, so two separators give two '\n'.
        lines.prepare(MB_ICONINFORMATION, longLine + "\r第二行\r第三行", "系统提示", MB_YESNO);
        lines.show();
        // The extra lines are shorter than longLine, so the width stays that of wide.
        QCOMPARE(lines.width(), wide.width()); // as wide as its longest line
        QVERIFY(lines.height() > wide.height());
        QCOMPARE(test::control<QLabel>(&lines, "RzLabel_text")->text().count(QLatin1Char('\n')), 2);
        // The buttons stay below the text.
        QVERIFY(test::control<QPushButton>(&lines, "RzBitBtn_Yes")->y() > test::control<QLabel>(&lines, "RzLabel_text")->geometry().bottom());
        // The caption appears both in the title label and as the window title.
        QCOMPARE(test::control<QLabel>(&lines, "RzLabe_TiShiBiaoTi")->text(), QStringLiteral("系统提示"));
        QCOMPARE(lines.windowTitle(), QStringLiteral("系统提示"));
    }

    // However long the text, the box stays on the screen: its lines are
    // wrapped, nothing of the text is lost, and every button lies inside it.
    void neverWiderThanTheScreen_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("buttons");
        // Each row is long enough to pass the screen width. One has no blanks to break at, one has
        // long words, and the last is short but has the widest button row.
        QTest::newRow("long group name") << QStringLiteral("您确认要删除分组“") + QString(QStringLiteral("很长的分组名称")).repeated(21) + QStringLiteral("”吗？") << int(MB_YESNO);
        QTest::newRow("path without blanks") << QStringLiteral("无法写入文件 /home/user/") + QString(QStringLiteral("abcdefghij")).repeated(40) + QStringLiteral(".doc") << int(MB_OK);
        QTest::newRow("long words") << QString(QStringLiteral("transfer closed with bytes remaining to read ")).repeated(12) << int(MB_YESNOCANCEL);
        QTest::newRow("overwrite question") << QStringLiteral("文件已经存在，要覆盖吗？") << int(MB_YESALLNOALL);
    }
    void neverWiderThanTheScreen()
    {
        QFETCH(QString, text);
        QFETCH(int, buttons);
        TForm_MessBox box;
        box.prepare(MB_ICONQUESTION, text, QStringLiteral("删除确认"), buttons);
        box.show();
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // The box must fit both the available screen width and kWidestBox, and its frame must lie
        // on the screen.
        QVERIFY2(box.width() <= screen.width(), qPrintable(QString::number(box.width())));
        QVERIFY(box.width() <= TForm_MessBox::kWidestBox);
        QVERIFY(screen.contains(box.frameGeometry()));
        auto* label = test::control<QLabel>(&box, "RzLabel_text");
        QVERIFY(label->geometry().right() < box.width());
        // Measured without any wrap flag, every line must still fit the label, so the wrapping has
        // to be done with '\n' inside the text itself.
        QVERIFY(label->fontMetrics().boundingRect(QRect(0, 0, 100000, 100000), 0, label->text()).width() <= label->width());
        QString shown = label->text();
        // Wrapping may add line breaks and move blanks, but no other character of the text may be
        // lost or changed.
        shown.remove(QLatin1Char('\n')).remove(QLatin1Char(' '));
        QCOMPARE(shown, QString(text).remove(QLatin1Char(' ')));
        // The accessible name keeps the original text, unwrapped.
        QCOMPARE(label->accessibleName(), text);
        for (QPushButton* b : box.findChildren<QPushButton*>()) {
            if (!b->isVisibleTo(&box))
                continue;
            // Every visible button keeps a margin from both edges: x at least 8, right edge no
            // further than 7 pixels short of the box width.
            QVERIFY2(b->x() >= 8, qPrintable(b->text()));
            QVERIFY2(b->geometry().right() < box.width() - 7, qPrintable(b->text()));
        }
        // The box extends below the bottom of the label.
        QVERIFY(box.height() > label->geometry().bottom());
    }

    void iconsAndSounds_data()
    {
        QTest::addColumn<int>("icon");
        QTest::addColumn<int>("image");
        QTest::addColumn<QString>("sound");
        // Error and warning share one sound. Icon 0 gets the information image and sound.
        QTest::newRow("error") << 16 << 0 << "Media/SYS_16_48.wav";
        QTest::newRow("question") << 32 << 1 << "Media/SYS_32.wav";
        QTest::newRow("warning") << 48 << 2 << "Media/SYS_16_48.wav";
        QTest::newRow("information") << 64 << 3 << "Media/SYS_64.wav";
        QTest::newRow("other") << 0 << 3 << "Media/SYS_64.wav";
    }
    void iconsAndSounds()
    {
        QFETCH(int, icon);
        QFETCH(int, image);
        QFETCH(QString, sound);
        m_sounds.clear();
        TForm_MessBox box;
        // prepare alone, without show, already picks the image and plays the sound.
        box.prepare(icon, "t", "c", MB_OK);
        QCOMPARE(box.imageIndex(), image);
        QVERIFY(!test::control<QLabel>(&box, "RzAnimator_TuBiao")->pixmap().isNull());
        // Exactly one sound per box, with ProgramFolder() prepended to its path.
        QCOMPARE(m_sounds, QStringList{ProgramFolder() + sound});
    }

    void everyControlIsNamed()
    {
        TForm_MessBox box;
        // The four-button set, so every push button is visible and named.
        box.prepare(MB_ICONQUESTION, "t", "c", MB_YESALLNOALL);
        // No control of the box lacks an accessible name.
        QCOMPARE(controlsWithoutAccessibleName(&box), QStringList());
        QCOMPARE(test::control<QPushButton>(&box, "RzBitBtn_QueDing")->accessibleName(), QStringLiteral("全是"));
        // The accessible name drops the '&' mnemonic marker from the caption 是(&Y).
        QCOMPARE(test::control<QPushButton>(&box, "RzBitBtn_Yes")->accessibleName(), QStringLiteral("是(Y)"));
    }
};

// QTEST_MAIN supplies main(), which runs each private slot as a test and each _data slot as its
// rows.
QTEST_MAIN(TestMessBox)
#include "tst_messbox.moc"
