#include "printing/commands.h"

#include "core/context.h"
#include "core/form1.h"
#include "core/forms.h"
#include "platform/files.h"
#include "printing/messages.h"
#include "printing/output.h"
#include "printing/printdialog.h"
#include "printing/renderer.h"
#include "printing/savedefaults.h"
#include "printing/sheetoutput.h"
#include "sheet/form2.h"
#include "sheet/snapshot.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProgressDialog>
#include <QToolBar>
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

namespace kumi {

namespace {

using namespace printtext;

bool hasPictures(const SheetSnapshot& sheet)
{
    return std::any_of(sheet.cells.begin(), sheet.cells.end(),
                       [](const CellSnapshot& c) { return !c.removed; });
}

// A progress window with the picture being drawn and a cancel button; its callback keeps the
// program answering while the sheet is drawn.
class RenderProgressWindow {
public:
    RenderProgressWindow(Context& ctx, const QString& title, int maximum)
        : dialog_(progressText(QString()), kCancel, 0, std::max(1, maximum), ctx.forms().form1())
    {
        dialog_.setObjectName(QStringLiteral("printProgress"));
        dialog_.setWindowTitle(title);
        dialog_.setWindowModality(Qt::ApplicationModal);
        dialog_.setMinimumDuration(0);
        dialog_.setAutoClose(false);
        dialog_.setAutoReset(false);
        dialog_.setValue(0);
        dialog_.show();
        QCoreApplication::processEvents();
    }
    ~RenderProgressWindow() { dialog_.close(); }

    RenderProgress callback()
    {
        return [this](int done, int, const QString& path) {
            dialog_.setValue(std::min(done, dialog_.maximum()));
            dialog_.setLabelText(progressText(QFileInfo(path).fileName()));
            QCoreApplication::processEvents();
            stopped_ = dialog_.wasCanceled();
            return !stopped_;
        };
    }
    bool stopped() const { return stopped_; }

private:
    QProgressDialog dialog_;
    bool stopped_ = false;
};

int wholeNumber(const QString& text, bool* ok)
{
    return text.trimmed().toInt(ok);
}

QPageSize::PageSizeId paperFor(int index)
{
    static const QPageSize::PageSizeId papers[] = {QPageSize::A4, QPageSize::A3, QPageSize::B5,
                                                   QPageSize::B4, QPageSize::Letter};
    return papers[std::clamp(index, 0, 4)];
}

// Qt's print dialog offers to print to a PDF file named after the document in the current
// folder, which is the program's own; the file line is given the program's default instead each
// time the dialog opens.
class PrintFileDefault : public QObject {
public:
    PrintFileDefault(QWidget* preview, QString path) : QObject(preview), path_(std::move(path))
    {
        preview->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ChildAdded) {
            QObject* child = static_cast<QChildEvent*>(event)->child();
            if (child->isWidgetType()) child->installEventFilter(this);
        } else if (event->type() == QEvent::Show && qobject_cast<QPrintDialog*>(watched)) {
            if (auto* name = watched->findChild<QLineEdit*>(QStringLiteral("filename")))
                name->setText(path_);
        }
        return false;
    }

private:
    QString path_;
};

QMenu* fileMenu(Form1& form)
{
    for (QAction* action : form.menuBar()->actions())
        if (action->menu() && action->text() == QStringLiteral("ファイル")) return action->menu();
    return nullptr;
}

}  // namespace

void saveForPrint(Context& ctx)
{
    const SheetSnapshot sheet = takeSnapshot(ctx);
    if (!hasPictures(sheet)) {
        ctx.ui.message(kNoSheet, kTitle);
        return;
    }
    // The picture folder in use, the file named after the album, the paper turned to the sheet.
    const QString startFolder = defaultPrintFolder(ctx, sheet);
    PrintSaveDialog dialog(startFolder, ctx.forms().form1());
    dialog.nameEdit->setText(
        QDir::toNativeSeparators(defaultPrintPath(ctx, sheet, QStringLiteral(".pdf"))));
    dialog.orientationBox->setCurrentIndex(
        orientationFor(sheet.canvas.size()) == QPageLayout::Landscape ? 1 : 0);
    ctx.ui.runModal(&dialog);
    if (!dialog.accepted()) return;

    const auto kind = OutputKind(dialog.kindBox->currentIndex());
    bool ok = false;
    const int dpi = wholeNumber(dialog.resolutionBox->currentText(), &ok);
    if (!ok || dpi < 72 || dpi > 1200) {
        ctx.ui.message(kBadResolution, kTitle);
        return;
    }
    int quality = 90;
    if (kind == OutputKind::Jpeg) {
        quality = wholeNumber(dialog.qualityBox->currentText(), &ok);
        if (!ok || quality < 1 || quality > 100) {
            ctx.ui.message(kBadQuality, kTitle);
            return;
        }
    }
    QString path = dialog.nameEdit->text().trimmed();
    if (path.isEmpty()) {
        ctx.ui.message(kGiveUp, kTitle);
        return;
    }
    path = QDir::fromNativeSeparators(path);
    if (QFileInfo(path).isRelative()) path = QDir(startFolder).filePath(path);
    path = nameForKind(path, dialog.kindBox->currentIndex());
    if (const QString problem = targetProblem(path); !problem.isEmpty()) {
        ctx.ui.message(problem, kTitle);
        return;
    }
    if (fileExists(path) &&
        ctx.ui.message(kOverwrite, kQuestionTitle, Buttons::OkCancel) != Answer::Ok) {
        ctx.ui.message(kGiveUp, kTitle);
        return;
    }

    PaperChoice paper;
    paper.size = paperFor(dialog.paperBox->currentIndex());
    paper.orientation =
        dialog.orientationBox->currentIndex() == 1 ? QPageLayout::Landscape : QPageLayout::Portrait;
    paper.fit = dialog.scalingBox->currentIndex() == 0;

    // The progress window opens with the first picture drawn: a save refused before any drawing
    // shows only its message.
    std::optional<RenderProgressWindow> progress;
    SheetOutput output({kind, dpi, quality}, {path});
    output.progress = [&](int, int done, int total, const QString& picture) {
        if (!progress) progress.emplace(ctx, kProgressTitle, total);
        return progress->callback()(done, total, picture);
    };
    const OutputOutcome outcome = output.write(1, [&](int) {
        return std::optional<SheetToDraw>(SheetToDraw{sheet, rendererForSheet(ctx, sheet), paper});
    });
    progress.reset();
    switch (outcome.result) {
        case OutputOutcome::Result::Stopped:
            ctx.ui.message(kGiveUp, kTitle);
            return;
        case OutputOutcome::Result::Refused:
        case OutputOutcome::Result::Failed:
            ctx.ui.message(outcome.message, kTitle);
            return;
        case OutputOutcome::Result::Written:
            break;
    }
    QString text = done(QDir::toNativeSeparators(path));
    if (!outcome.fellBack.isEmpty()) text += QLatin1Char('\n') + fellBack(outcome.fellBack);
    ctx.ui.message(text, kTitle);
}

void printSheet(Context& ctx)
{
    const SheetSnapshot sheet = takeSnapshot(ctx);
    if (!hasPictures(sheet)) {
        ctx.ui.message(kNoSheet, kTitle);
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setResolution(300);
    // The album's name is the print job's and a printed PDF's title.
    printer.setDocName(sheetDocumentName(sheet));
    printer.setCreator(QStringLiteral("組写真"));
    printer.setFullPage(true);
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), orientationFor(sheet.canvas.size()),
                                      QMarginsF(0, 0, 0, 0)));

    QPrintPreviewDialog preview(&printer, ctx.forms().form1());
    new PrintFileDefault(&preview, defaultPrintPath(ctx, sheet, QStringLiteral(".pdf")));
    preview.setObjectName(QStringLiteral("printPreview"));
    preview.setWindowTitle(QStringLiteral("印刷プレビュー"));
    bool fit = true;
    QStringList fellBackPaths;
    auto* trueSize = new QAction(QStringLiteral("実寸（複数ページに分割）"), &preview);
    trueSize->setObjectName(QStringLiteral("trueSizeAction"));
    trueSize->setCheckable(true);
    if (auto* bar = preview.findChild<QToolBar*>()) {
        bar->addSeparator();
        bar->addAction(trueSize);
    }
    QObject::connect(trueSize, &QAction::toggled, &preview, [&](bool on) {
        fit = !on;
        if (auto* widget = preview.findChild<QPrintPreviewWidget*>()) widget->updatePreview();
    });
    QObject::connect(
        &preview, &QPrintPreviewDialog::paintRequested, &preview, [&](QPrinter* target) {
            SheetRenderer renderer = rendererForSheet(ctx, sheet);
            RenderProgressWindow progress(ctx, kPrintProgressTitle, renderer.pictureCount());
            if (!paintSheetPages(*target, renderer, fit, progress.callback()) &&
                progress.stopped() && target->outputFormat() != QPrinter::NativeFormat)
                target->abort();
            for (const QString& p : renderer.fellBack())
                if (!fellBackPaths.contains(p)) fellBackPaths << p;
        });
    ctx.ui.runModal(&preview);
    if (preview.result() == QDialog::Accepted && !fellBackPaths.isEmpty())
        ctx.ui.message(fellBack(fellBackPaths), kTitle);
}

void wirePrintCommands(Context& ctx, Form1& form)
{
    QMenu* file = fileMenu(form);
    if (!file) return;
    file->addSeparator();
    QAction* save = file->addAction(kSaveMenu);
    save->setObjectName(QStringLiteral("printsave1"));
    QAction* print = file->addAction(kPrintMenu);
    print->setObjectName(QStringLiteral("print1"));
    QObject::connect(save, &QAction::triggered, &form, [&ctx] { saveForPrint(ctx); });
    QObject::connect(print, &QAction::triggered, &form, [&ctx] { printSheet(ctx); });
}

}  // namespace kumi
