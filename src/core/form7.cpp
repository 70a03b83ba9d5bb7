#include "core/form7.h"

#include "core/context.h"
#include "core/settingsdialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>

namespace kumi {

Form7::Form7(Context& ctx)
    : Window(nullptr, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("Form7"));
    setWindowTitle(QStringLiteral("詳細設定"));
    const QString rowCaptions[] = {QString(),
                                   QStringLiteral("上余白"),
                                   QStringLiteral("横間隔"),
                                   QStringLiteral("縦間隔"),
                                   QStringLiteral("横位置"),
                                   QStringLiteral("高位置")};
    const QString defaults[] = {
        QString(),           QStringLiteral("720"),   QStringLiteral("120"), QStringLiteral("350"),
        QStringLiteral("0"), QStringLiteral("  -280")};

    Frame1 = new QGroupBox(QStringLiteral("組写真レイアウト仕様"));
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame2 = new QGroupBox(QStringLiteral("見出レイアウト仕様"));
    Frame2->setObjectName(QStringLiteral("Frame2"));
    // The dialog is small (3240 x 4215 twips, frame included): tight margins, and buttons only
    // as wide as their captions need.
    auto* grid1 = new QGridLayout(Frame1);
    auto* grid2 = new QGridLayout(Frame2);
    for (QGridLayout* grid : {grid1, grid2}) {
        grid->setContentsMargins(6, 2, 6, 4);
        grid->setHorizontalSpacing(6);
        grid->setVerticalSpacing(3);
    }
    for (int k = 1; k <= 5; ++k) {
        Label[k] = new Caption(rowCaptions[k]);
        Label[k]->setObjectName(QStringLiteral("Label%1").arg(k));
        Combo[k] = new ComboBox;
        Combo[k]->setObjectName(QStringLiteral("Combo%1").arg(k));
        Combo[k]->setAccessibleName(rowCaptions[k]);
        Label[k]->setBuddy(Combo[k]);
        Label[k + 5] = new Caption(defaults[k]);
        Label[k + 5]->setObjectName(QStringLiteral("Label%1").arg(k + 5));
        QGridLayout* grid = k <= 3 ? grid1 : grid2;
        const int row = k <= 3 ? k - 1 : k - 4;
        grid->addWidget(Label[k], row, 0);
        grid->addWidget(Combo[k], row, 1);
        grid->addWidget(Label[k + 5], row, 2);
        grid->setColumnStretch(1, 1);
    }
    // The boxes of both frames line up: the caption and default columns are as wide in both.
    for (int first : {1, 6}) {
        int widest = 0;
        for (int k = first; k < first + 5; ++k)
            widest = std::max(widest, Label[k]->sizeHint().width());
        for (int k = first; k < first + 5; ++k) Label[k]->setMinimumWidth(widest);
    }
    Command1 = new QPushButton(QStringLiteral("ＯＫ"));
    Command1->setObjectName(QStringLiteral("Command1"));
    Command2 = new QPushButton(QStringLiteral("初期値呼出"));
    Command2->setObjectName(QStringLiteral("Command2"));
    Command3 = new QPushButton(QStringLiteral("値保存"));
    Command3->setObjectName(QStringLiteral("Command3"));

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(4);
    for (QPushButton* b : {Command2, Command3, Command1}) {
        b->setMinimumWidth(b->fontMetrics().horizontalAdvance(b->text()) + 14);
        b->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        buttons->addWidget(b, 1);
    }
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(5, 4, 5, 5);
    outer->setSpacing(4);
    outer->addWidget(Frame1);
    outer->addWidget(Frame2);
    outer->addStretch(1);
    outer->addLayout(buttons);

    ctx.display.setWindowWidth(this, 3240);
    ctx.display.setWindowHeight(this, 4215);
    keepOuterSize();
    // Escape gives up what was typed, as the close box does: the settings stay as they are.
    setClosesOnEscape(true);

    connect(Command1, &QPushButton::clicked, this, [&ctx] { applySettingsDialog(ctx); });
    connect(Command2, &QPushButton::clicked, this, [&ctx] { showDefaultSettings(ctx); });
    connect(Command3, &QPushButton::clicked, this, [&ctx] { saveSettings(ctx); });
}

}  // namespace kumi
