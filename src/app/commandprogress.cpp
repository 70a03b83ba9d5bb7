/*
 * Tracks progress through counters the caller moves: layingOut and drawing set the count within
 * the current sheet, while laidOut and written fold it into totals for finished sheets. The bar's
 * fraction is the sum of these counts over twice the pictures, so laying out fills its first half
 * and drawing its second. In Lines style only laidOut and written print; in Bar style each call
 * redraws the one row, and say() erases it first.
 */
#include "app/commandprogress.h"

#include <unistd.h>
#include <QFileInfo>
#include <algorithm>

namespace kumi {

namespace {

constexpr int kBarWidth = 30;

}  // namespace

CommandProgress::CommandProgress(Style style, std::FILE* out) : style_(style), out_(out) {}

CommandProgress::~CommandProgress()
{
    // A bar still on screen has no newline after it, so the shell prompt would otherwise start on
    // its row.
    if (barShown_) std::fputc('\n', out_);
}

CommandProgress::Style CommandProgress::styleFor(bool quiet)
{
    if (quiet) return Style::Quiet;
    // Tests standard error, not out_, so a caller passing another stream still gets the style for
    // standard error.
    return ::isatty(STDERR_FILENO) ? Style::Bar : Style::Lines;
}

void CommandProgress::layingOut(int sheet, int placed)
{
    placedNow_ = placed;
    if (style_ == Style::Bar)
        drawBar(QStringLiteral("台紙 %1/%2 配置 / laying out").arg(sheet).arg(sheets_));
}

void CommandProgress::laidOut(int sheet, int placed, int given)
{
    // given, not placed, goes into the total, so pictures a sheet was given but could not place
    // still move the bar on.
    laidOutBefore_ += given;
    placedNow_ = 0;
    if (style_ == Style::Lines) {
        std::fprintf(
            out_, "%s\n",
            QStringLiteral("台紙 %1/%2: 写真 %3 枚を配置 / sheet %1/%2: %3 pictures laid out")
                .arg(sheet)
                .arg(sheets_)
                .arg(placed)
                .toLocal8Bit()
                .constData());
        std::fflush(out_);
    }
}

void CommandProgress::drawing(int sheet, int drawn, const QString& name)
{
    drawnNow_ = drawn;
    if (style_ == Style::Bar)
        drawBar(QStringLiteral("台紙 %1/%2 描画 / drawing %3")
                    .arg(sheet)
                    .arg(sheets_)
                    .arg(QFileInfo(name).fileName()));
}

void CommandProgress::written(int sheet, const QString& path)
{
    // A written sheet counts every picture laid out so far as drawn: with 10 pictures on two
    // sheets of 5, after the first is written the bar shows (5+0+5+0)/20 = 50%.
    drawnBefore_ = laidOutBefore_;
    drawnNow_ = 0;
    if (style_ == Style::Lines) {
        std::fprintf(out_, "%s\n",
                     QStringLiteral("台紙 %1/%2: 描画 / sheet %1/%2 drawn: %3")
                         .arg(sheet)
                         .arg(sheets_)
                         .arg(path)
                         .toLocal8Bit()
                         .constData());
        std::fflush(out_);
    } else if (style_ == Style::Bar) {
        drawBar(QStringLiteral("台紙 %1/%2 完了 / done").arg(sheet).arg(sheets_));
    }
}

void CommandProgress::say(const QString& text)
{
    clearBar();
    std::fprintf(out_, "kumishashin: %s\n", text.toLocal8Bit().constData());
    std::fflush(out_);
}

void CommandProgress::drawBar(const QString& what)
{
    // Laying out and drawing are each half of the work.
    const double done =
        double(laidOutBefore_ + placedNow_ + drawnBefore_ + drawnNow_) / (2.0 * pictures_);
    // A fraction of 0.5 fills 15 of the 30 cells; counts above pictures_ would overfill it without
    // the clamp.
    const int filled = std::clamp(int(done * kBarWidth), 0, kBarWidth);
    // "\r" goes back to the start of the row and "\033[K" erases it, so the new bar replaces the
    // old one.
    const QString line =
        QStringLiteral("\r\033[K[%1%2] %3% %4")
            .arg(QString(filled, QLatin1Char('#')), QString(kBarWidth - filled, QLatin1Char('.')))
            .arg(std::clamp(int(done * 100), 0, 100), 3)
            .arg(what);
    // Kept to one row of a narrow terminal (a Japanese character takes two columns).
    std::fputs(line.left(60).toLocal8Bit().constData(), out_);
    std::fflush(out_);
    barShown_ = true;
}

void CommandProgress::clearBar()
{
    if (!barShown_) return;
    // Erases the bar's row without a newline, so the next line of text takes its place.
    std::fputs("\r\033[K", out_);
    barShown_ = false;
}

}  // namespace kumi
