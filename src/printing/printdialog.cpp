/*
 * Builds the "印刷用に保存" dialog and keeps its kind box and file name in step: choosing a kind
 * rewrites a name carrying another kind's extension, and a name typed or browsed to with a known
 * extension selects the kind. OK and キャンセル only record accepted_ and hide the dialog, so the
 * caller reads accepted() and the boxes afterwards. Delete-on-close is turned off so the object
 * outlives hiding. kindChanged runs once at the end of construction to enable the boxes that suit
 * the starting kind.
 */
#include "printing/printdialog.h"

#include "platform/controls/combobox.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace kumi {

namespace {

// The boxes a number is typed into are the program's own, which keep exactly what was typed.
QComboBox* combo(QWidget* parent, const char* name, const QStringList& items, bool editable)
{
    QComboBox* box = editable ? new ComboBox(parent) : new QComboBox(parent);
    box->setObjectName(QLatin1String(name));
    box->addItems(items);
    return box;
}

// The kind (PDF, JPEG, PNG) a file name's extension stands for, or -1.
int kindOfName(const QString& name)
{
    // The results 0, 1 and 2 follow the order of kindBox's items and of kSuffixes. "jpeg" counts
    // as JPEG even though ".jpg" is the extension written, and the comparison ignores case.
    const QString ext = QFileInfo(name).suffix().toLower();
    if (ext == QLatin1String("pdf")) return 0;
    if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg")) return 1;
    if (ext == QLatin1String("png")) return 2;
    return -1;
}

// Indexed by kind. nameForKind skips the leading dot through `+ 1` when the name already ends in
// one.
const char* const kSuffixes[] = {".pdf", ".jpg", ".png"};

}  // namespace

PrintSaveDialog::PrintSaveDialog(const QString& folder, QWidget* parent)
    : QDialog(parent), folder_(folder)
{
    setObjectName(QStringLiteral("PrintSaveDialog"));
    setWindowTitle(QStringLiteral("印刷用に保存"));
    setAttribute(Qt::WA_DeleteOnClose, false);

    kindBox = combo(this, "kindBox",
                    {QStringLiteral("PDF"), QStringLiteral("JPEG"), QStringLiteral("PNG")}, false);
    resolutionBox =
        combo(this, "resolutionBox",
              {QStringLiteral("150"), QStringLiteral("300"), QStringLiteral("600")}, true);
    // Index 1 is "300" dpi.
    resolutionBox->setCurrentIndex(1);
    qualityBox = combo(
        this, "qualityBox",
        {QStringLiteral("70"), QStringLiteral("80"), QStringLiteral("85"), QStringLiteral("90"),
         QStringLiteral("95"), QStringLiteral("98"), QStringLiteral("100")},
        true);
    // Index 3 is "90" percent.
    qualityBox->setCurrentIndex(3);
    paperBox = combo(this, "paperBox",
                     {QStringLiteral("A4"), QStringLiteral("A3"), QStringLiteral("B5"),
                      QStringLiteral("B4"), QStringLiteral("Letter")},
                     false);
    orientationBox =
        combo(this, "orientationBox", {QStringLiteral("縦"), QStringLiteral("横")}, false);
    scalingBox = combo(
        this, "scalingBox",
        {QStringLiteral("用紙に合わせる（余白付き）"), QStringLiteral("実寸（複数ページに分割）")},
        false);
    nameEdit = new QLineEdit(this);
    nameEdit->setObjectName(QStringLiteral("nameEdit"));
    browseButton = new QPushButton(QStringLiteral("参照..."), this);
    browseButton->setObjectName(QStringLiteral("browseButton"));
    browseButton->setAutoDefault(false);
    okButton = new QPushButton(QStringLiteral("保存"), this);
    okButton->setObjectName(QStringLiteral("okButton"));
    okButton->setDefault(true);
    cancelButton = new QPushButton(QStringLiteral("キャンセル"), this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    cancelButton->setAutoDefault(false);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("形式(&K)"), kindBox);
    form->addRow(QStringLiteral("解像度 dpi(&R)"), resolutionBox);
    form->addRow(QStringLiteral("ＪＰＧ圧縮率 ％(&Q)"), qualityBox);
    form->addRow(QStringLiteral("用紙(&P)"), paperBox);
    form->addRow(QStringLiteral("向き(&O)"), orientationBox);
    form->addRow(QStringLiteral("大きさ(&S)"), scalingBox);
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(nameEdit, 1);
    nameRow->addWidget(browseButton);
    auto* nameLabel = new QLabel(QStringLiteral("ファイル名(&N)"), this);
    nameLabel->setBuddy(nameEdit);
    form->addRow(nameLabel, nameRow);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    setMinimumWidth(480);

    // Fires for programmatic changes too, including the one nameChanged makes, so the enabled
    // boxes and the name always follow the current kind.
    connect(kindBox, &QComboBox::currentIndexChanged, this, [this] { kindChanged(); });
    connect(nameEdit, &QLineEdit::textChanged, this, [this] { nameChanged(); });
    connect(browseButton, &QPushButton::clicked, this, [this] { browse(); });
    connect(okButton, &QPushButton::clicked, this, [this] {
        // Hiding, not accept() or reject(), leaves QDialog's own result unset, so accepted_ is the
        // only record of which button was pressed.
        accepted_ = true;
        hide();
    });
    connect(cancelButton, &QPushButton::clicked, this, [this] {
        accepted_ = false;
        hide();
    });
    kindChanged();
}

QString nameForKind(const QString& name, int kind)
{
    // The clamp keeps the index inside kSuffixes: a kind below 0 is treated as PDF and one above 2
    // as PNG. For example, ("a.jpeg", 1) is returned unchanged, and ("named.", 2) becomes
    // "named.png".
    kind = std::clamp(kind, 0, 2);
    if (name.isEmpty() || kindOfName(name) == kind) return name;
    // "named." takes the extension without a second dot.
    return name.endsWith(QLatin1Char('.')) ? name + QLatin1String(kSuffixes[kind] + 1)
                                           : name + QLatin1String(kSuffixes[kind]);
}

QString PrintSaveDialog::suffix() const
{
    return QLatin1String(kSuffixes[std::clamp(kindBox->currentIndex(), 0, 2)]);
}

void PrintSaveDialog::kindChanged()
{
    // Paper, orientation and scaling apply only to PDF, and quality only to JPEG.
    const bool pdf = kindBox->currentIndex() == 0;
    paperBox->setEnabled(pdf);
    orientationBox->setEnabled(pdf);
    scalingBox->setEnabled(pdf);
    qualityBox->setEnabled(kindBox->currentIndex() == 1);
    // A name already given with another kind's extension follows the kind.
    const QString name = nameEdit->text();
    const int named = kindOfName(name);
    // Leaves a name with no known extension alone. Returning when the extension already matches
    // also ends the exchange with nameChanged that the setText below starts.
    if (named < 0 || named == kindBox->currentIndex()) return;
    const QString ext = QFileInfo(name).suffix();
    // Only the extension's length is used, so its case does not matter. For example,
    // "C:/out/sheet.PNG" with kind PDF drops the 4 characters ".PNG" and becomes
    // "C:/out/sheet.pdf".
    nameEdit->setText(name.left(name.size() - ext.size() - 1) + suffix());
}

void PrintSaveDialog::nameChanged()
{
    // A name typed or chosen with a known extension chooses the kind, so the two never differ.
    const int named = kindOfName(nameEdit->text());
    // Setting the index runs kindChanged, which finds the name already matching and leaves it as
    // typed.
    if (named >= 0 && named != kindBox->currentIndex()) kindBox->setCurrentIndex(named);
}

void PrintSaveDialog::browse()
{
    const QString filter = kindBox->currentIndex() == 0   ? QStringLiteral("PDF (*.pdf)")
                           : kindBox->currentIndex() == 1 ? QStringLiteral("JPEG (*.jpg)")
                                                          : QStringLiteral("PNG (*.png)");
    // An empty name opens the file dialog in folder_; otherwise it starts at the name typed.
    const QString start = nameEdit->text().isEmpty() ? folder_ : nameEdit->text();
    // The overwrite question is the program's own, asked once the dialog is done.
    const QString chosen =
        QFileDialog::getSaveFileName(this, QStringLiteral("印刷用に保存"), start, filter, nullptr,
                                     QFileDialog::DontConfirmOverwrite);
    if (chosen.isEmpty()) return;
    // nameForKind adds the kind's extension when the chosen name lacks it, and the path is shown
    // with the platform's separators.
    nameEdit->setText(QDir::toNativeSeparators(nameForKind(chosen, kindBox->currentIndex())));
}

}  // namespace kumi
