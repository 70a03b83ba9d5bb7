#pragma once

// What the program and its metafile helper (helper/metafilemain.cpp) say to each other over the
// helper's standard input and output: one request (the metafile's bytes, what to do with them and
// the bounds), one answer (the picture or the fault). Both ends are the same build, so the fields
// are written as the machine holds them. Internal to pictures/.

#include "wmf.h"

#include <QByteArray>
#include <QSize>

#include <utility>

namespace kumi::detail {

struct MetafileRequest {
    bool render = false;  // false: its size only
    QSize size;           // to draw at; empty: its own size
    qint64 maxPixels = 0;
    int maxSide = 0;
    qint64 milliseconds = 0;  // the time it may take
    QByteArray data;
};

// The largest metafile a request carries (the picture front door reads no larger file).
inline constexpr qint64 kMaxRequestData = qint64(1) << 30;

QByteArray encodeRequest(const MetafileRequest& request);
// Reads a request from `fd` (blocking); false when it is not a whole, sane request.
bool readRequest(int fd, MetafileRequest& request);

// Writes the answer to `fd` (blocking): a header, the error text, the image's rows.
bool writeAnswer(int fd, const Metafile& answer);

// The answer to `request` as it arrives, read straight into the picture it carries.
class AnswerReader {
public:
    explicit AnswerReader(const MetafileRequest& request) : request_(request) {}
    // Where the next bytes go, and at most how many; 0 when the answer is whole.
    char* next();
    qint64 wanted() const;
    // `n` bytes were put at next(); false when what has come is not a sane answer to the
    // request (an image of another size than asked for, or larger than its bounds).
    bool received(qint64 n);
    bool whole() const { return stage_ == Stage::Whole; }
    Metafile take() { return std::move(answer_); }

private:
    enum class Stage { Header, Error, Image, Whole };
    bool headerArrived();
    const MetafileRequest& request_;
    Stage stage_ = Stage::Header;
    QByteArray header_, error_;
    qint64 at_ = 0;  // bytes of the current stage received
    Metafile answer_;
};

}  // namespace kumi::detail
