// Saves an album sheet three screens wide and two screens high as JPEG through the real command
// (capture, temporary BMP, conversion, deletion), then times the conversion alone on the same
// BMP against cjpeg:
//   bench_export [repetitions]
// Runs offscreen unless QT_QPA_PLATFORM says otherwise.

#include "app/composition.h"
#include "core/context.h"
#include "core/form1.h"
#include "core/forms.h"
#include "export/exportwindows.h"
#include "export/messages.h"
#include "export/savefiles.h"
#include "pictures/jpeg.h"
#include "sheet/form2.h"

#include <QApplication>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

// The cjpeg child started by posix_spawn gets the bench's own environment through this.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds from the steady clock, so a change of the wall clock during a run cannot skew a
// timing.
double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Answers every dialog of the JPEG save as a user would: OK to each message, the bench's folder,
// "sheet" and OK in the name dialog. Failure messages are counted.
class BenchUi final : public kumi::Ui {
public:
    explicit BenchUi(QString folder) : folder_(std::move(folder)) {}
    // Counted across every save, never reset: main checks it after each save, so one failure
    // message in any repetition ends the bench.
    int failures = 0;

    // Every message, failure or not, is answered Ok so the command runs on to its end; only the
    // three export failure texts are counted.
    kumi::Answer message(const QString& text, const QString&, kumi::Buttons) override
    {
        if (text == kumi::exporttext::kBadTarget || text == kumi::exporttext::kConverterFailed ||
            text == kumi::exporttext::kGiveUp) {
            ++failures;
        }
        return kumi::Answer::Ok;
    }
    QString browseForFolder(const QString&) override { return folder_; }
    // Only the name dialog (Form8) is filled in, with "sheet", so the command writes sheet.jpg in
    // folder_, the path main checks; any other modal dialog is just hidden.
    void runModal(QWidget* dialog) override
    {
        auto* f8 = qobject_cast<kumi::Form8*>(dialog);
        if (!f8) {
            dialog->hide();
            return;
        }
        f8->Text1->setText(QStringLiteral("sheet"));
        f8->Command1->click();
    }
    void clearClipboard() override {}
    void putClipboardImage(const QImage&) override {}
    QImage clipboardImage() override { return {}; }
    void endProgram() override {}

private:
    QString folder_;
};

// Soft gradients, ripples and sensor-like grain: photographs as far as the encoder can tell.
QImage photoLike(QSize size, std::mt19937& random)
{
    // Grain has a standard deviation of 6 levels and is drawn afresh for each channel of each
    // pixel, so neighbouring pixels never repeat exactly.
    std::normal_distribution<double> grain(0.0, 6.0);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // Base colours lie in 40 to 190, leaving room for the gradients and ripple; the extremes are
    // clamped, e.g. 190 + 60 + 30 = 280 becomes 255.
    const double r0 = 40 + 150 * unit(random), g0 = 40 + 150 * unit(random),
                 b0 = 40 + 150 * unit(random);
    // Frequencies of 0.01 to 0.04 radians a pixel give ripples about 157 to 628 pixels long.
    const double fx = 0.01 + 0.03 * unit(random), fy = 0.01 + 0.03 * unit(random);
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const double ripple = 30 * std::sin(x * fx + y * 0.004) * std::cos(y * fy);
            const auto channel = [&](double v) {
                return std::clamp(static_cast<int>(std::lround(v + grain(random))), 0, 255);
            };
            line[x] = qRgb(channel(r0 + 60.0 * x / size.width() + ripple),
                           channel(g0 + 60.0 * y / size.height() - ripple),
                           channel(b0 - 40.0 * (x + y) / (size.width() + size.height())));
        }
    }
    return image;
}

double runCjpeg(const QByteArray& cjpeg, const QByteArray& bmp, const QByteArray& out)
{
    // Quality 80 matches the 80 given to SavetoJPEG, so both encoders do comparable work.
    const char* argv[] = {cjpeg.constData(), "-quality",      "80",   "-outfile",
                          out.constData(),   bmp.constData(), nullptr};
    // The timing starts before the spawn, so cjpeg's figure includes starting its process.
    const auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, const_cast<char* const*>(argv), environ) !=
        0) {
        return -1;
    }
    int status = 0;
    // A failed wait, a signal or a non-zero exit all give -1, which every caller treats as a
    // failed conversion.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return msSince(start);
}

double runOurs(const QByteArray& bmp, const QByteArray& out)
{
    const auto start = Clock::now();
    // Any non-zero result from SavetoJPEG counts as a failure, reported as -1 like runCjpeg's.
    if (kumi::SavetoJPEG(bmp.constData(), out.constData(), 80, -1) != 0) return -1;
    return msSince(start);
}

// The offscreen platform warns at every raise(); the bench's output is its figures.
void quietPlatformWarnings(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    // Only messages starting with this text are dropped; the rest are formatted and printed to
    // stderr.
    if (text.startsWith(QLatin1String("This plugin does not support"))) return;
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    // Odd counts take the middle value, even ones average the two middle values: for the default 7
    // repetitions, the fourth smallest.
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv)
{
    // An existing QT_QPA_PLATFORM is kept, so the bench can also run on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES"))
        qputenv("QT_LOGGING_RULES", "qt.qpa.*=false");
    qInstallMessageHandler(quietPlatformWarnings);
    QApplication app(argc, argv);
    // A zero, negative or non-numeric argument becomes 1 repetition; without one there are 7.
    const int repetitions = argc > 1 ? std::max(1, atoi(argv[1])) : 7;

    const QString cjpegPath = QStandardPaths::findExecutable(QStringLiteral("cjpeg"));
    if (cjpegPath.isEmpty()) {
        std::fprintf(stderr, "cjpeg not found on PATH (install libjpeg-turbo-progs)\n");
        return 1;
    }
    QTemporaryDir programDir, saveDir, refDir;
    // The program folder gets a copy of bsize01.INI from the source resources before the Context
    // is built on it.
    if (!programDir.isValid() || !saveDir.isValid() || !refDir.isValid() ||
        !QFile::copy(QStringLiteral(KUMI_SOURCE_DIR "/resources/bsize01.INI"),
                     programDir.filePath(QStringLiteral("bsize01.INI")))) {
        std::fprintf(stderr, "cannot prepare the program and save folders\n");
        return 1;
    }

    BenchUi ui(saveDir.path());
    const kumi::Display display{1024, 768, 15.0, 15.0};
    kumi::Context ctx(ui, display, programDir.path(), programDir.path());
    kumi::composeProgram(ctx);
    kumi::Form1* f1 = ctx.forms().form1();
    // A Context that is already ending after composition means start-up did not complete.
    if (ctx.ending()) {
        std::fprintf(stderr, "start-up failed\n");
        return 1;
    }

    // The sheet: three screens wide, two high, filled with 320 x 240 cells; the window maximized.
    kumi::Form2* f2 = ctx.forms().form2();
    // On the 1024 x 768 display this is a 3072 x 1536 sheet.
    const QSize sheet(3 * display.widthPx, 2 * display.heightPx);
    f2->Picture1->setBackgroundColor(QColor(200, 200, 190));
    f2->Picture1->resize(sheet);
    // A fixed seed gives the same pictures, and so the same encoding work, on every run.
    std::mt19937 random(20240611);
    std::vector<QImage> pictures;
    for (int i = 0; i < 8; ++i) pictures.push_back(photoLike({320, 240}, random));
    int n = 0;
    // Steps of 256 and 336 leave 16-pixel gaps; on 3072 x 1536 that is 5 rows of 9 cells, 45 in
    // all, each showing pictures[n % 8].
    for (int y = 20; y + 240 <= sheet.height(); y += 256) {
        for (int x = 16; x + 320 <= sheet.width(); x += 336) {
            ++n;
            kumi::ImageBox* cell = f2->Imagex.create(n);
            cell->setPicture(pictures[n % pictures.size()]);
            cell->setGeometry(x, y, 320, 240);
            cell->show();
        }
    }
    // The window is sized in twips to one screen plus the frame, so only part of the sheet is
    // visible while it is saved.
    display.setWindowWidth(f2, display.toTwipsX(display.widthPx + kumi::kFrameWidthPx));
    display.setWindowHeight(f2, display.toTwipsY(display.heightPx + kumi::kFrameHeightPx));
    f2->show();

    const QString jpegPath = saveDir.filePath(QStringLiteral("sheet.jpg"));
    std::vector<double> saves;
    // One run more than asked for, because the first is dropped below.
    for (int i = 0; i < repetitions + 1; ++i) {
        // Removing the previous JPEG first makes the existence check prove that this run wrote it.
        QFile::remove(jpegPath);
        const auto start = Clock::now();
        f1->savejpg11->trigger();
        const double ms = msSince(start);
        // A sheet.bmp still in the save folder means the temporary BMP was not deleted, which also
        // counts as a failed save.
        if (ui.failures != 0 || !QFile::exists(jpegPath) ||
            QFile::exists(saveDir.filePath(QStringLiteral("sheet.bmp")))) {
            std::fprintf(stderr, "the JPEG save failed\n");
            return 1;
        }
        if (i > 0) saves.push_back(ms);  // the first run warms caches and fonts
    }
    // The capture Form5 holds after the last save, taken as the content of the BMP the command
    // converted.
    const QImage captured = ctx.forms().form5()->Picture1->snapshot();

    // The BMP the command converts, written again the same way.
    const QString bmpPath = refDir.filePath(QStringLiteral("sheet.bmp"));
    if (!kumi::writeBmpFile(bmpPath, captured, false)) {
        std::fprintf(stderr, "cannot write the BMP\n");
        return 1;
    }
    const QByteArray bmp = bmpPath.toUtf8();
    const QByteArray oursOut = refDir.filePath(QStringLiteral("ours.jpg")).toUtf8();
    const QByteArray cjpegOut = refDir.filePath(QStringLiteral("cjpeg.jpg")).toUtf8();
    const QByteArray cjpeg = cjpegPath.toUtf8();
    // One untimed conversion of each kind first, so file caches are warm for both.
    if (runOurs(bmp, oursOut) < 0 || runCjpeg(cjpeg, bmp, cjpegOut) < 0) {
        std::fprintf(stderr, "a warm-up conversion failed\n");
        return 1;
    }
    std::vector<double> ours, theirs;
    // Ours and cjpeg alternate within each repetition, so a change of machine load falls on both.
    for (int i = 0; i < repetitions; ++i) {
        const double a = runOurs(bmp, oursOut);
        const double b = runCjpeg(cjpeg, bmp, cjpegOut);
        if (a < 0 || b < 0) {
            std::fprintf(stderr, "conversion failed in repetition %d\n", i + 1);
            return 1;
        }
        ours.push_back(a);
        theirs.push_back(b);
    }

    const double save = median(saves), encode = median(ours), reference = median(theirs);
    std::printf("Sheet %d x %d pixels, %d cells, screen %d x %d; quality 80; %d repetitions\n",
                captured.width(), captured.height(), n, display.widthPx, display.heightPx,
                repetitions);
    std::printf("  SavetoJPEG on the sheet BMP  median %8.2f ms  (min %8.2f)\n", encode,
                *std::min_element(ours.begin(), ours.end()));
    std::printf("  cjpeg -quality 80, same BMP  median %8.2f ms  (min %8.2f)\n", reference,
                *std::min_element(theirs.begin(), theirs.end()));
    // cjpeg's times include process start-up, which SavetoJPEG's in-process call does not.
    std::printf("  ratio SavetoJPEG / cjpeg: %.2fx (target at most 1.2x)\n", encode / reference);
    std::printf(
        "  whole JPEG save (capture, BMP, conversion, deletion)  median %8.2f ms  (min "
        "%8.2f)\n",
        save, *std::min_element(saves.begin(), saves.end()));
    // The share of the whole save spent encoding: e.g. 40 ms of 100 ms prints 40% (2.50x).
    std::printf("  encoding alone is %.0f%% of the whole save (%.2fx)\n", 100 * encode / save,
                save / encode);
    return 0;
}
