#include "slideshow/slideshow.h"

#include "core/context.h"
#include "core/form1.h"
#include "core/forms.h"
#include "core/selection.h"
#include "platform/events.h"
#include "platform/units.h"
#include "viewer/display.h"
#include "viewer/form3.h"
#include "viewer/sizemodes.h"
#include "viewer/viewerrun.h"

#include <QLocale>
#include <QPointer>
#include <cmath>
#include <limits>

namespace kumi {

namespace {

const QString kMessageTitle = QStringLiteral("メッセージ");
const QString kShowCaption = QStringLiteral("スライドショー表示");
const QString kSelectFirst = QStringLiteral(
    "スライドショーを開始したい画像をダブルクリックして\n"
    "選択してから「スライドショー」を実行してください。");
const QString kEndOfShow = QStringLiteral("スライドショーの終了です。");

// Set on Form1.Timer1 while a tick runs. A tick can wait in a message box or yield, and ticks
// falling due meanwhile are dropped rather than stacking further boxes or pictures.
const char* const kTickRunning = "kumiSlideTickRunning";

bool inShow(const AppState& s, int n)
{
    return n >= 1 && n <= s.maxid && n <= AppState::kMaxCells;
}

void endShow(Context& ctx)
{
    ctx.forms().form1()->Timer1->stop();
    ctx.services.viewerPictures->drop();
}

// Puts up a picture read for modes other than actual size, sized to the box; skipped when it
// could not be read, or when its sheet cell went away while it loaded.
ShowOutcome putUpFitted(Context& ctx, int n, const ViewerRead& read, bool placeLabel)
{
    if (!read.picture) return ShowOutcome::Skipped;
    setViewerPicture(ctx, *read.picture);
    if (placeLabel) placeNumberLabel(ctx);
    return fitToBox(ctx, n) ? ShowOutcome::Shown : ShowOutcome::Skipped;
}

// The selected picture, shown at the start of a show. Its file is read before the viewer
// changes.
ShowOutcome showFirstSlide(Context& ctx, int n)
{
    const int mode = ctx.state.showsindex;
    const ViewerRead read = readPictureToShow(ctx, n);
    if (read.overtaken) return ShowOutcome::Overtaken;
    QPointer<Form3> f3 = ctx.forms().form3();
    if (mode == kModeFreeSize) {
        if (!useFreeSizeBox(ctx)) return ShowOutcome::Skipped;
        yieldEvents(2);
        if (!f3) return ShowOutcome::Overtaken;
        // The window, the control and the number label stay as they are.
        return putUpFitted(ctx, n, read, false);
    }
    if (mode == kModeActualSize) {
        if (!read.picture || !placeActualSize(ctx, *read.picture)) return ShowOutcome::Skipped;
        f3->wipeDrawings();
        placeNumberLabel(ctx);
        return ShowOutcome::Shown;
    }
    prepareModeBox(ctx, mode);
    return putUpFitted(ctx, n, read, true);
}

// Picture n as a tick shows it. Its file is read before the viewer changes, so the last slide
// stays up while a slow picture loads.
ShowOutcome showSlide(Context& ctx, int n)
{
    const int mode = ctx.state.showsindex;
    const ViewerRead read = readPictureToShow(ctx, n);
    if (read.overtaken) return ShowOutcome::Overtaken;
    QPointer<Form3> f3 = ctx.forms().form3();
    f3->Image1->hide();
    f3->show();
    f3->setWindowTitle(kShowCaption);
    if (mode == kModeFreeSize) {
        if (!useFreeSizeBox(ctx)) return ShowOutcome::Skipped;
        yieldEvents(2);
        if (!f3) return ShowOutcome::Overtaken;
    }
    if (mode == kModeActualSize) {
        if (!read.picture || !placeActualSize(ctx, *read.picture)) return ShowOutcome::Skipped;
    } else if (putUpFitted(ctx, n, read, false) != ShowOutcome::Shown) {
        return ShowOutcome::Skipped;
    }
    f3->wipeDrawings();
    placeNumberLabel(ctx);
    f3->Label3->setCaption(kOpenedNumberPrefix + QString::number(n));
    f3->Image1->show();
    return ShowOutcome::Shown;
}

// Starts decoding the picture the next tick will show, at the size it will be shown at, so the
// tick itself only has to put it up; the picture before it comes next, for a click back.
void prefetchNextSlide(Context& ctx, int shown)
{
    ctx.services.viewer->lastStep = ctx.state.stp;
    prefetchNeighbours(ctx, shown, ctx.state.stp);
}

void runTick(Context& ctx)
{
    AppState& s = ctx.state;
    if (s.indexn2.isEmpty()) {
        ctx.ui.message(kSelectFirst, kMessageTitle);
        endShow(ctx);
        return;
    }
    const auto finish = [&ctx] {
        endShow(ctx);
        ctx.ui.message(kEndOfShow, kMessageTitle);
    };
    if (!inShow(s, s.scount)) {
        finish();
        return;
    }
    for (;;) {
        const ShowOutcome outcome = showSlide(ctx, s.scount);
        // A step, an open or the end of the show overtook the tick while its picture loaded; the
        // next tick shows the same picture again.
        if (outcome == ShowOutcome::Overtaken) return;
        if (outcome == ShowOutcome::Shown) break;
        s.scount = int16_t(s.scount + s.stp);
        if (!inShow(s, s.scount)) {
            finish();
            return;
        }
    }
    const int shown = s.scount;
    s.scount = int16_t(s.scount + s.stp);
    if (!inShow(s, s.scount)) {
        finish();
        return;
    }
    prefetchNextSlide(ctx, shown);
}

}  // namespace

std::optional<int> slideIntervalMs(const QString& text, QString* problem)
{
    // Full-width digits typed with the Japanese input method read as ordinary ones.
    const QString plain = text.normalized(QString::NormalizationForm_KC).trimmed();
    bool ok = false;
    const double seconds = QLocale::c().toDouble(plain, &ok);
    const double ms = ok && std::isfinite(seconds) ? roundHalfEven(seconds * 1000) : 0;
    if (ms < 1) {
        if (problem) {
            *problem = QStringLiteral(
                           "スライド時間(秒)の「%1」は使えません。\n"
                           "0.001 以上の秒数を数字で入力してください。")
                           .arg(text);
        }
        return std::nullopt;
    }
    constexpr int kLongest = std::numeric_limits<int>::max();
    if (ms > kLongest) {
        if (problem) {
            *problem = QStringLiteral(
                           "スライド時間(秒)の「%1」は長すぎます。\n"
                           "%2 秒以下の秒数を入力してください。")
                           .arg(text)
                           .arg(kLongest / 1000);
        }
        return std::nullopt;
    }
    return int(ms);
}

void chooseSlideShowItem(Context& ctx, int index)
{
    if (index < 0 || index > 2) return;
    AppState& s = ctx.state;
    Form1* f1 = ctx.forms().form1();
    Form3* f3 = ctx.forms().form3();
    const std::optional<int> selected = selectedPictureNumber(ctx);
    if (!selected) {
        ctx.ui.message(kSelectFirst, kMessageTitle);
        return;
    }
    // A time the timer cannot take refuses the start before anything changes, so a show that
    // is running goes on as it was.
    int interval = 0;
    if (index != 2) {
        QString problem;
        const std::optional<int> ms = slideIntervalMs(f1->Combo1->currentText(), &problem);
        if (!ms) {
            ctx.ui.message(problem, kMessageTitle);
            return;
        }
        interval = *ms;
    }

    f1->m31->check(index);
    f3->setWindowTitle(kShowCaption);
    minimiseMainWindows(ctx);
    ctx.services.viewerPictures->drop();
    if (index == 2) {
        f1->Timer1->stop();
        return;
    }

    const int n = *selected;
    f3->Image1->hide();
    f3->Label3->setCaption(kOpenedNumberPrefix + f1->Label2->caption());
    // A selected picture that cannot be shown leaves the picture hidden; the show still starts
    // and its first tick moves on to the neighbour, as a tick skips such pictures. A start that
    // something else overtook while the picture loaded does not start.
    QPointer<Form1> guard1 = f1;
    QPointer<Form3> guard3 = f3;
    const ShowOutcome first = showFirstSlide(ctx, n);
    if (first == ShowOutcome::Overtaken || !guard1 || !guard3) return;
    if (first == ShowOutcome::Shown) {
        f3->Label3->setCaption(kOpenedNumberPrefix + f1->Label2->caption());
        f3->Image1->show();
    }
    s.stp = index == 0 ? 1 : -1;
    s.scount = int16_t(n + s.stp);
    f1->Timer1->setInterval(interval);
    f1->Timer1->start();
    f3->show();
    prefetchNextSlide(ctx, n);
}

void stopSlideShow(Context& ctx)
{
    endShow(ctx);
    ctx.forms().form1()->m31->check(2);
}

void onSlideTick(Context& ctx)
{
    QPointer<QTimer> timer = ctx.forms().form1()->Timer1;
    if (timer->property(kTickRunning).toBool()) return;
    timer->setProperty(kTickRunning, true);
    runTick(ctx);
    if (timer) timer->setProperty(kTickRunning, false);
}

}  // namespace kumi
