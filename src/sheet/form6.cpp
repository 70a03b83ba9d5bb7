/*
 * Builds the album-title dialog: a bold text box across the top, and beneath it the face and size
 * lists with their captions and the ＯＫ button, in a grid whose size the window follows.
 * loadTitleDialog runs only after every control and the layout exist, since it works on the
 * finished dialog. ＯＫ, Enter in the text box and Escape each reach the title handlers through the
 * shared context, which must outlive the dialog.
 */
#include "sheet/form6.h"

#include "core/context.h"
#include "platform/events.h"
#include "sheet/title.h"

#include <QGridLayout>

namespace kumi {

Form6::Form6(Context& ctx)
    : Window(nullptr, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("Form6"));
    setWindowTitle(QStringLiteral("組写真アルバム題名入力"));
    QFont windowFont(QStringLiteral("ＭＳ Ｐゴシック"));
    windowFont.setPointSizeF(9.75);
    setFont(windowFont);

    Text1 = new QLineEdit;
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setAccessibleName(QStringLiteral("題名"));
    QFont textFont(QStringLiteral("ＭＳ ゴシック"));
    textFont.setPointSizeF(15.75);
    textFont.setBold(true);
    Text1->setFont(textFont);
    // The width is given in twips and turned into pixels for this display, so the box keeps its
    // size on any screen.
    Text1->setMinimumWidth(ctx.display.toPixelsX(5400));

    Label3 = new Caption(QStringLiteral("フォント集類"));
    Label3->setObjectName(QStringLiteral("Label3"));
    Combo2 = new ComboBox;
    Combo2->setObjectName(QStringLiteral("Combo2"));
    Combo2->setAccessibleName(QStringLiteral("フォント集類"));
    Label3->setBuddy(Combo2);
    Label2 = new Caption(QStringLiteral("フォントサイズ"));
    Label2->setObjectName(QStringLiteral("Label2"));
    Combo1 = new ComboBox;
    Combo1->setObjectName(QStringLiteral("Combo1"));
    Combo1->setAccessibleName(QStringLiteral("フォントサイズ"));
    Label2->setBuddy(Combo1);
    Command1 = new QPushButton(QStringLiteral("ＯＫ"));
    Command1->setObjectName(QStringLiteral("Command1"));

    auto* grid = new QGridLayout(this);
    // The text box spans all five columns of the row below.
    grid->addWidget(Text1, 0, 0, 1, 5);
    grid->addWidget(Label3, 1, 0);
    grid->addWidget(Combo2, 1, 1);
    grid->addWidget(Label2, 1, 2);
    grid->addWidget(Combo1, 1, 3);
    grid->addWidget(Command1, 1, 4);
    // Only the face list's column takes any width the text box adds beyond the second row's.
    grid->setColumnStretch(1, 1);
    // The window is held at the layout's own size, so it cannot be resized.
    grid->setSizeConstraint(QLayout::SetFixedSize);

    loadTitleDialog(ctx, *this);

    connect(Command1, &QPushButton::clicked, this, [&ctx] { onTitleDialogOk(ctx); });
    // Enter in the text box answers as ＯＫ.
    connect(Text1, &QLineEdit::returnPressed, Command1, &QPushButton::click);
    // Only the key code matters here; the second argument is ignored.
    connect(this, &Window::keyDown, this, [&ctx](int key, int) {
        if (key == kKeyEscape) onTitleDialogEscape(ctx);
    });
}

}  // namespace kumi
