/*
 * Shows the uninstaller's message box as a small Qt dialog with a picture, the text and either an
 * OK button or Yes and No buttons, and returns the chosen button's value. While a process-wide
 * answerer is set, it takes every call instead, so tests can script the answers without any
 * window.
 */
#include "uninstaller/UninstMessBox.h"

#include "uninstaller/Pictures.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace rudu::uninstaller {

namespace {
struct Answerer
{
    // A null function means no answerer, so real boxes are shown.
    MessBoxAnswerer function = nullptr;
    void* context = nullptr;
};

Answerer& answerer()
{
    static Answerer a;
    return a;
}

QString pictureName(int icon)
{
    switch (icon) {
    case MB_ICONERROR:
        return QStringLiteral("error");
    case MB_ICONQUESTION:
        return QStringLiteral("question");
    case MB_ICONWARNING:
        return QStringLiteral("warning");
    // Information and any unknown icon value both use the information picture.
    default:
        return QStringLiteral("information");
    }
}

QString pictureDescription(int icon)
{
    switch (icon) {
    case MB_ICONERROR:
        return QStringLiteral("错误");
    case MB_ICONQUESTION:
        return QStringLiteral("询问");
    case MB_ICONWARNING:
        return QStringLiteral("警告");
    default:
        return QStringLiteral("信息");
    }
}
} // namespace

void setMessBoxAnswerer(MessBoxAnswerer function, void* context)
{
    // Passing a null function brings the real boxes back.
    answerer() = Answerer{function, context};
}

int defaultMessBoxAnswer(int buttons)
{
    // This matches the default button each box makes: Yes for a Yes/No box, OK for any other.
    return buttons == MB_YESNO ? IDSHI : IDQUEDING;
}

int ShowMessBox(int icon, const QString& text, const QString& caption, int buttons)
{
    if (answerer().function)
        return answerer().function(MessBoxCall{icon, text, caption, buttons}, answerer().context);

    QDialog box(QApplication::activeWindow());
    box.setWindowTitle(caption);
    box.setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    box.setAccessibleName(caption);

    auto* picture = new QLabel(&box);
    picture->setPixmap(uninstaller::picture(pictureName(icon), 32));
    picture->setAccessibleName(pictureDescription(icon));
    picture->setAlignment(Qt::AlignTop);
    // Carriage returns become line breaks, so a message split with "\r" still shows its lines.
    auto* label = new QLabel(QString(text).replace(QLatin1Char('\r'), QLatin1Char('\n')), &box);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setAccessibleName(label->text());
    label->setMinimumWidth(320);

    auto* top = new QHBoxLayout;
    top->addWidget(picture);
    top->addSpacing(8);
    top->addWidget(label, 1);

    // This is the result when the box closes without a button, for example by Esc or the close
    // button: No for a Yes/No box, OK otherwise.
    int result = buttons == MB_YESNO ? IDFOU : IDQUEDING;
    auto* row = new QHBoxLayout;
    row->addStretch();
    auto addButton = [&](const QString& caption, int tag, bool isDefault) {
        auto* button = new QPushButton(caption, &box);
        button->setAccessibleName(caption);
        button->setDefault(isDefault);
        button->setAutoDefault(true);
        // The lambda holds references to box and result; both outlive it, because exec below
        // returns before they go out of scope.
        QObject::connect(button, &QPushButton::clicked, &box, [&box, &result, tag] {
            result = tag;
            box.accept();
        });
        row->addWidget(button);
        // Focus goes to the default button, so Enter takes it.
        if (isDefault)
            button->setFocus();
    };
    // Any button value other than MB_YESNO gives a single OK button.
    if (buttons == MB_YESNO) {
        addButton(QStringLiteral("是"), IDSHI, true);
        addButton(QStringLiteral("否"), IDFOU, false);
    } else {
        addButton(QStringLiteral("确定"), IDQUEDING, true);
    }

    auto* layout = new QVBoxLayout(&box);
    layout->addLayout(top);
    layout->addSpacing(6);
    layout->addLayout(row);
    box.exec();
    return result;
}

} // namespace rudu::uninstaller
