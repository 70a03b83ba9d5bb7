#include "export/exportwindows.h"

#include "core/context.h"
#include "core/forms.h"
#include "export/savetarget.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace kumi {

Form5::Form5(Context&)
{
    setObjectName(QStringLiteral("Form5"));
    setWindowTitle(QStringLiteral("一覧画像アルバム化一時画像"));
    Picture1 = new PictureBox(this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    // Whatever no copy reaches keeps the menu colour.
    Picture1->setBackgroundColor(QApplication::palette().color(QPalette::Window));
}

Form8::Form8(Context& ctx)
    : Window(nullptr, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("Form8"));
    setWindowTitle(QStringLiteral("保存ファイル名入力"));
    const QColor lightGreen(192, 255, 192);
    auto label = [](const char* name, const QString& text) {
        auto* c = new Caption(text);
        c->setObjectName(QLatin1String(name));
        return c;
    };
    Label1 = label("Label1", QStringLiteral("指定フォルダ"));
    Label2 = label("Label2", QString());
    Label2->setBackgroundColor(lightGreen);
    Label2->setAutoSize(false);
    Label2->setAccessibleDescription(QStringLiteral("指定フォルダ"));
    Label6 = label("Label6", QStringLiteral("既存ファイル名リスト"));
    File1 = new FileList({QStringLiteral(".jpg"), QStringLiteral(".bmp"), QStringLiteral(".ico"),
                          QStringLiteral(".gif"), QStringLiteral(".wmf")});
    File1->setObjectName(QStringLiteral("File1"));
    File1->setSelectionMode(QAbstractItemView::SingleSelection);
    // Every file a save could replace is listed, so that none is replaced without the question.
    File1->setListsEveryFile(true);
    File1->setAccessibleName(QStringLiteral("既存ファイル名リスト"));
    Label3 = label("Label3", QStringLiteral("保存ファイル名"));
    Label3->setBackgroundColor(lightGreen);
    Text1 = new QLineEdit;
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setAccessibleName(QStringLiteral("保存ファイル名"));
    Command1 = new QPushButton(QStringLiteral("OK"));
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setDefault(true);
    Label4 = label("Label4", QStringLiteral("例： gazou   （拡張子自動追加）"));
    Label5 = label("Label5", QStringLiteral("ＪＰＧ圧縮率 ％"));
    Combo1 = new ComboBox;
    Combo1->setObjectName(QStringLiteral("Combo1"));
    Combo1->setAccessibleName(QStringLiteral("ＪＰＧ圧縮率 ％"));

    auto* outer = new QVBoxLayout(this);
    outer->addWidget(Label1);
    outer->addWidget(Label2);
    outer->addWidget(Label6);
    outer->addWidget(File1, 1);
    outer->addWidget(Label3);
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(Text1, 1);
    nameRow->addWidget(Command1);
    outer->addLayout(nameRow);
    outer->addWidget(Label4);
    auto* qualityRow = new QHBoxLayout;
    qualityRow->addWidget(Label5);
    qualityRow->addWidget(Combo1, 1);
    outer->addLayout(qualityRow);

    ctx.display.setWindowWidth(this, 3810);
    ctx.display.setWindowHeight(this, 3375);

    connect(File1, &FileList::entryClicked, this,
            [&ctx](int index) { onSaveNameEntryClicked(ctx, index); });
    connect(Command1, &QPushButton::clicked, this, [&ctx] { onSaveNameOk(ctx); });
    // Enter in the name box answers as the OK button beside it.
    connect(Text1, &QLineEdit::returnPressed, Command1, &QPushButton::click);
}

Form10::Form10(Context&)
{
    setObjectName(QStringLiteral("Form10"));
    setWindowTitle(QStringLiteral("保存用1枚画像表示"));
    Picture1 = new PictureBox(this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
}

void loadSaveNameDialog(Context& ctx)
{
    Form8* f = ctx.forms().form8();
    f->File1->setPath(ctx.state.saveFolder);
    f->Combo1->clear();
    f->Combo1->addItems({"30", "40", "50", "60", "70", "80", "85", "90", "95", "98", "99", "100"});
    f->Combo1->setEditText(QStringLiteral("80"));
    f->Text1->clear();
    // The name is what a person types here first.
    f->Text1->setFocus();
}

void onSaveNameDialogUnload(Context& ctx)
{
    ctx.state.nameDialogClosed = 1;
}

Form5* Forms::form5()
{
    return touch<Form5>(5);
}

Form8* Forms::form8()
{
    return touch<Form8>(8);
}

Form10* Forms::form10()
{
    return touch<Form10>(10);
}

}  // namespace kumi
