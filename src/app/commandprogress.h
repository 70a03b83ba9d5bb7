#pragma once

#include <QString>
#include <cstdio>

namespace kumi {

// The command's progress on standard error: a bar redrawn in place on a terminal (pictures laid
// out, then pictures drawn, over all sheets), one plain line per finished step otherwise (a log
// file or a pipe gets no carriage returns), nothing when quiet. Lines of messages go through
// say(), so the bar never runs into them.
class CommandProgress {
public:
    enum class Style { Bar, Lines, Quiet };
    explicit CommandProgress(Style style, std::FILE* out = stderr);
    ~CommandProgress();
    CommandProgress(const CommandProgress&) = delete;
    CommandProgress& operator=(const CommandProgress&) = delete;

    // The style for standard error as it is: a bar on a terminal.
    static Style styleFor(bool quiet);

    void setPictures(int pictures) { pictures_ = pictures > 0 ? pictures : 1; }
    void setSheets(int sheets) { sheets_ = sheets; }
    // `placed` pictures of sheet `sheet` (1-based) laid out so far.
    void layingOut(int sheet, int placed);
    void laidOut(int sheet, int placed, int given);
    // `drawn` pictures of the sheet drawn so far, `name` the file being drawn.
    void drawing(int sheet, int drawn, const QString& name);
    void written(int sheet, const QString& path);
    // A message of the program (always shown, even when quiet).
    void say(const QString& text);

private:
    void drawBar(const QString& what);
    void clearBar();

    Style style_;
    std::FILE* out_;
    int pictures_ = 1;
    int sheets_ = 1;
    int laidOutBefore_ = 0;  // pictures given on the sheets already laid out
    int drawnBefore_ = 0;    // pictures on the sheets already written
    int placedNow_ = 0;
    int drawnNow_ = 0;
    bool barShown_ = false;
};

}  // namespace kumi
