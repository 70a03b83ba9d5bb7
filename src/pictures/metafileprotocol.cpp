/*
 * Encodes and decodes the messages passed to and from the metafile helper over a descriptor: a
 * fixed request header followed by the metafile bytes, and an answer header followed by the error
 * text and then the raw image rows. encodeRequest builds the whole request in memory for the
 * parent to send, while readRequest and writeAnswer block on the helper's side. AnswerReader takes
 * the answer in pieces without blocking: the caller fills at most wanted() bytes at next(), then
 * reports them to received(), which steps through the header, error and image stages until the
 * answer is whole. Headers go over as raw structs, so both ends must share their layout.
 */
#include "metafileprotocol.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

namespace kumi::detail {

namespace {

// The two tags differ only in their last byte, so a request is never taken for an answer or an
// answer for a request.
constexpr char kRequestMagic[8] = {'k', 'u', 'm', 'i', 'W', 'M', 'F', '?'};
constexpr char kAnswerMagic[8] = {'k', 'u', 'm', 'i', 'W', 'M', 'F', '!'};
// Caps the error text on both ends: writeAnswer cuts the text to this length and headerArrived
// rejects a longer length.
constexpr qint32 kMaxErrorBytes = 1024;

struct RequestHeader {
    char magic[8];
    qint32 render;
    qint32 width, height;
    qint32 maxSide;
    qint64 maxPixels;
    qint64 milliseconds;
    qint64 dataSize;
};

struct AnswerHeader {
    char magic[8];
    qint32 fault;
    qint32 pixelsWidth, pixelsHeight;
    qint32 himetricWidth, himetricHeight;
    qint32 imageWidth, imageHeight;
    qint32 imageFormat;  // 0: none, 1: RGB32, 2: ARGB32
    qint32 errorBytes;
};

template <typename T>
void append(QByteArray& out, const T& value)
{
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// Retries on EINTR and fails on an error or on a zero-byte write before `size` bytes have gone.
bool writeAll(int fd, const char* data, qint64 size)
{
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size_t(size - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += n;
    }
    return true;
}

// Fails when the stream ends (read returns 0) before `size` bytes have arrived, so a short message
// is never taken as whole.
bool readAll(int fd, char* data, qint64 size)
{
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, data + done, size_t(size - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += n;
    }
    return true;
}

}  // namespace

QByteArray encodeRequest(const MetafileRequest& request)
{
    RequestHeader h{};
    std::memcpy(h.magic, kRequestMagic, sizeof h.magic);
    h.render = request.render ? 1 : 0;
    h.width = request.size.width();
    h.height = request.size.height();
    h.maxSide = request.maxSide;
    h.maxPixels = request.maxPixels;
    h.milliseconds = request.milliseconds;
    // dataSize tells readRequest how many metafile bytes follow the header.
    h.dataSize = request.data.size();
    QByteArray out;
    out.reserve(qsizetype(sizeof h) + request.data.size());
    append(out, h);
    out.append(request.data);
    return out;
}

bool readRequest(int fd, MetafileRequest& request)
{
    RequestHeader h{};
    if (!readAll(fd, reinterpret_cast<char*>(&h), sizeof h)) return false;
    // The width and height are not checked here. A data size outside 0..kMaxRequestData, a
    // non-positive cap or a negative time rejects the request.
    if (std::memcmp(h.magic, kRequestMagic, sizeof h.magic) != 0 || h.dataSize < 0 ||
        h.dataSize > kMaxRequestData || h.maxPixels <= 0 || h.maxSide <= 0 || h.milliseconds < 0)
        return false;
    request.render = h.render != 0;
    request.size = QSize(h.width, h.height);
    request.maxSide = h.maxSide;
    request.maxPixels = h.maxPixels;
    request.milliseconds = h.milliseconds;
    // The data size comes from the other end, so a failed allocation is turned into a rejected
    // request.
    try {
        request.data.resize(qsizetype(h.dataSize));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return readAll(fd, request.data.data(), h.dataSize);
}

bool writeAnswer(int fd, const Metafile& answer)
{
    AnswerHeader h{};
    std::memcpy(h.magic, kAnswerMagic, sizeof h.magic);
    h.fault = qint32(answer.fault);
    h.pixelsWidth = answer.pixels.width();
    h.pixelsHeight = answer.pixels.height();
    h.himetricWidth = answer.himetric.width();
    h.himetricHeight = answer.himetric.height();
    const QByteArray error = answer.error.toUtf8().left(kMaxErrorBytes);
    h.errorBytes = qint32(error.size());
    QImage image = answer.image;
    if (!image.isNull()) {
        // Only the two 4-byte formats, codes 1 and 2, go over the wire. Any other format is
        // converted to ARGB32 first.
        if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32)
            image = image.convertToFormat(QImage::Format_ARGB32);
        h.imageWidth = image.width();
        h.imageHeight = image.height();
        h.imageFormat = image.format() == QImage::Format_RGB32 ? 1 : 2;
    }
    if (!writeAll(fd, reinterpret_cast<const char*>(&h), sizeof h) ||
        !writeAll(fd, error.constData(), error.size()))
        return false;
    // Rows of 32-bit pixels lie one after another: one write.
    return image.isNull() || writeAll(fd, reinterpret_cast<const char*>(image.constBits()),
                                      qint64(image.bytesPerLine()) * image.height());
}

// The header buffer is sized on the first call. In the Whole stage there is nowhere to write, and
// the result is nullptr.
char* AnswerReader::next()
{
    switch (stage_) {
        case Stage::Header:
            if (header_.isEmpty()) header_.resize(sizeof(AnswerHeader));
            return header_.data() + at_;
        case Stage::Error:
            return error_.data() + at_;
        case Stage::Image:
            return reinterpret_cast<char*>(answer_.image.bits()) + at_;
        case Stage::Whole:
            break;
    }
    return nullptr;
}

// exchange passes this as the recv length, so one read never runs past the current stage.
qint64 AnswerReader::wanted() const
{
    switch (stage_) {
        case Stage::Header:
            return qint64(sizeof(AnswerHeader)) - at_;
        case Stage::Error:
            return error_.size() - at_;
        case Stage::Image:
            return answer_.image.sizeInBytes() - at_;
        case Stage::Whole:
            break;
    }
    return 0;
}

bool AnswerReader::headerArrived()
{
    AnswerHeader h{};
    std::memcpy(&h, header_.constData(), sizeof h);
    if (std::memcmp(h.magic, kAnswerMagic, sizeof h.magic) != 0 || h.errorBytes < 0 ||
        h.errorBytes > kMaxErrorBytes || h.fault < 0 || h.fault > qint32(PictureFault::OutOfMemory))
        return false;
    answer_ = {};
    answer_.fault = PictureFault(h.fault);
    answer_.pixels = QSize(h.pixelsWidth, h.pixelsHeight);
    answer_.himetric = QSize(h.himetricWidth, h.himetricHeight);
    // A fault must come with error text, and success must come with none.
    if ((answer_.fault == PictureFault::None) != (h.errorBytes == 0)) return false;
    if (h.imageFormat != 0) {
        // The size asked for, or the largest of its shape that is drawn (kMaxMetafileDrawPixels).
        const QSize asked = request_.size.isEmpty() ? answer_.pixels : request_.size;
        const QSize image(h.imageWidth, h.imageHeight);
        const qint64 pixels = qint64(h.imageWidth) * h.imageHeight;
        const bool fits =
            image == asked || (image.width() <= asked.width() && image.height() <= asked.height() &&
                               pixels <= kMaxMetafileDrawPixels);
        if (!request_.render || h.imageFormat < 1 || h.imageFormat > 2 || !fits ||
            h.imageWidth <= 0 || h.imageHeight <= 0 || pixels > request_.maxPixels)
            return false;
        answer_.image =
            QImage(image, h.imageFormat == 1 ? QImage::Format_RGB32 : QImage::Format_ARGB32);
        // The rows arrive as one block of sizeInBytes, so they must have no padding. When the
        // allocation fails, the OutOfMemory answer is kept, and inHelper returns it as it stands.
        if (answer_.image.isNull() || answer_.image.bytesPerLine() != h.imageWidth * 4) {
            answer_.image = QImage();
            answer_.fault = PictureFault::OutOfMemory;
            answer_.error = QStringLiteral("out of memory for %1 x %2 picture")
                                .arg(h.imageWidth)
                                .arg(h.imageHeight);
            return false;
        }
    }
    // The Error stage then wants exactly errorBytes.
    error_.resize(h.errorBytes);
    return true;
}

bool AnswerReader::received(qint64 n)
{
    if (n <= 0 || n > wanted()) return false;
    at_ += n;
    // Stages that are complete hand on to the next (an empty one at once).
    while (stage_ != Stage::Whole && wanted() == 0) {
        at_ = 0;
        switch (stage_) {
            case Stage::Header:
                if (!headerArrived()) return false;
                stage_ = Stage::Error;
                break;
            case Stage::Error:
                answer_.error = QString::fromUtf8(error_);
                stage_ = answer_.image.isNull() ? Stage::Whole : Stage::Image;
                break;
            case Stage::Image:
                stage_ = Stage::Whole;
                break;
            case Stage::Whole:
                break;
        }
    }
    return true;
}

}  // namespace kumi::detail
