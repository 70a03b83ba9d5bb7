/*
 * Answers the program over one socket, one message at a time. An open message passes a file
 * descriptor: the file is mapped, a decoder is chosen by format, and the header's facts go back,
 * with any preview in a sealed memfd. The resulting Session then serves the decode messages that
 * follow it, until the next open replaces it. Each decode message is checked against the session's
 * bounds, decoded, and answered with a pixel memfd from writeOutput. Before each step the
 * processor-time limit is moved forward, and guarded turns exceptions into fault answers.
 */
#include "pictureserver.h"

#include "decoders.h"
#include "output.h"
#include "pictures/pictureprotocol.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <new>

namespace kumi::helper {

void limit(int resource, rlim_t value)
{
    rlimit r{};
    // If the current limits cannot be read, nothing changes. Clamping to the hard maximum keeps
    // setrlimit from refusing a raise, and its own result is ignored.
    if (::getrlimit(resource, &r) != 0) return;
    r.rlim_cur = std::min(value, r.rlim_max);
    ::setrlimit(resource, &r);
}

namespace {

using namespace kumi::detail;

// Whatever a decoder does, this process ends a little after the time the program gives it: the
// program ends it itself, the processor-time limit does when the program cannot.
void allowTime(qint64 milliseconds)
{
    rusage used{};
    ::getrusage(RUSAGE_SELF, &used);
    // RLIMIT_CPU counts the whole process's time, so the allowance is added to the whole seconds
    // already used. With 7 s used and 2500 ms allowed, the limit becomes 7 + 2 + 2 = 11 s. A
    // negative allowance counts as 0.
    const rlim_t worked = rlim_t(used.ru_utime.tv_sec + used.ru_stime.tv_sec);
    limit(RLIMIT_CPU, worked + rlim_t(std::max<qint64>(milliseconds, 0) / 1000) + 2);
}

// The file open now, mapped, and its decoder.
struct Session {
    // The mapping belongs to the Session. A decoder may keep a view of these bytes (TiffDecoder
    // does), so the destructor destroys the decoder before it unmaps.
    const uchar* data = nullptr;
    qint64 size = 0;
    Bounds bounds;
    Facts facts;
    std::unique_ptr<Decoder> decoder;
    ~Session()
    {
        decoder.reset();
        if (data) ::munmap(const_cast<uchar*>(data), size_t(size));
    }
};

std::unique_ptr<Session> openFile(int fd, const OpenRequest& request)
{
    auto s = std::make_unique<Session>();
    // Limits below 1 are raised to 1.
    s->bounds = {std::max<qint64>(request.maxPixels, 1), std::max(request.maxSide, 1)};
    struct stat st {};
    // Only regular files from 1 byte up to 1 GiB are opened. Anything else gets Unreadable facts
    // and no decoder.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 ||
        st.st_size > (qint64(1) << 30)) {
        s->facts = failedFacts(PictureFault::Unreadable, QStringLiteral("not a readable file"));
        return s;
    }
    // The mapping outlives the descriptor, which servePictures closes right after this call.
    void* mapped = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (mapped == MAP_FAILED) {
        s->facts = failedFacts(PictureFault::Unreadable, QStringLiteral("cannot map the file"));
        return s;
    }
    s->data = static_cast<const uchar*>(mapped);
    s->size = st.st_size;
    const FileView file{s->data, s->size};
    Opened opened;
    switch (request.format) {
        case HelperFormat::Heif:
            opened = openHeif(file, s->bounds);
            break;
        case HelperFormat::Webp:
            opened = openWebp(file, s->bounds);
            break;
        case HelperFormat::Tiff:
            opened = openTiff(file, s->bounds);
            break;
        case HelperFormat::Raw:
            opened = openRaw(file, s->bounds);
            break;
        default:
            opened.facts = failedFacts(PictureFault::Unsupported, QStringLiteral("unknown format"));
            break;
    }
    s->facts = std::move(opened.facts);
    s->decoder = std::move(opened.decoder);
    return s;
}

// No fault gives no text. A fault's text is cut to kMaxErrorBytes of UTF-8, and an empty text
// becomes "error", so a fault always carries some text.
QByteArray errorBytes(PictureFault fault, const QString& error)
{
    if (fault == PictureFault::None) return {};
    const QByteArray text = error.toUtf8().left(kMaxErrorBytes);
    return text.isEmpty() ? QByteArrayLiteral("error") : text;
}

bool answerInfo(int socket, const Facts& f)
{
    // The fixed header is followed by the error text and then the EXIF bytes, whose lengths are in
    // the header. EXIF is sent only when the open succeeded.
    InfoAnswer a{};
    std::memcpy(a.magic, kInfoMagic, sizeof a.magic);
    const QByteArray error = errorBytes(f.fault, f.error);
    const bool ok = f.fault == PictureFault::None;
    const QByteArray exif = ok ? f.exif.left(kMaxExifBytes) : QByteArray();
    a.fault = qint32(f.fault);
    a.errorBytes = qint32(error.size());
    a.width = f.stored.width();
    a.height = f.stored.height();
    a.orientation = f.orientation;
    a.alpha = f.alpha ? 1 : 0;
    a.thumbnailWidth = f.thumbnail.width();
    a.thumbnailHeight = f.thumbnail.height();
    a.exifBytes = qint32(exif.size());
    int preview = -1;
    // The preview travels as a sealed memfd passed with the message. If that memfd cannot be made,
    // the whole answer becomes a bare TooLarge fault, without the picture's facts.
    if (ok && !f.preview.isEmpty()) {
        preview = sealedMemory("preview", f.preview.constData(), f.preview.size());
        if (preview < 0) {
            a = {};
            std::memcpy(a.magic, kInfoMagic, sizeof a.magic);
            a.fault = qint32(PictureFault::TooLarge);
            const QByteArray text = QByteArrayLiteral("no memory for the preview");
            a.errorBytes = qint32(text.size());
            return sendMessage(socket, message(a, text));
        }
        a.previewBytes = f.preview.size();
    }
    // The helper's own descriptor for the preview is closed whether or not the send worked.
    const bool sent = sendMessage(socket, message(a, error + exif), preview);
    if (preview >= 0) ::close(preview);
    return sent;
}

bool answerPixels(int socket, const Output& o)
{
    PixelsAnswer a{};
    std::memcpy(a.magic, kPixelsMagic, sizeof a.magic);
    const QByteArray error = errorBytes(o.fault, o.error);
    a.fault = qint32(o.fault);
    a.errorBytes = qint32(error.size());
    a.width = o.size.width();
    a.height = o.size.height();
    a.alpha = o.alpha ? 1 : 0;
    // The pixels' memfd is passed only with a successful answer.
    return sendMessage(socket, message(a, error), o.fault == PictureFault::None ? o.memory : -1);
}

Output failedOutput(PictureFault fault, const QString& error)
{
    Output o;
    o.fault = fault;
    o.error = error;
    return o;
}

Output decode(Session& s, const DecodeRequest& request)
{
    // A thumbnail request for a file whose facts show no thumbnail fails before the decoder is
    // called.
    if (!s.decoder || (request.thumbnail && s.facts.thumbnail.isEmpty()))
        return failedOutput(PictureFault::Corrupt, QStringLiteral("nothing to decode"));
    const QSize size(request.width, request.height);
    // 0 x 0 means the picture's own size, and any other empty size, such as 0 x 100, is refused.
    // With a maxSide of 8192 and maxPixels of 50,000,000, 8000 x 7000 is refused because
    // 56,000,000 pixels is over the limit.
    const bool sized =
        size.isEmpty() ? size == QSize(0, 0)
                       : size.width() <= s.bounds.maxSide && size.height() <= s.bounds.maxSide &&
                             qint64(size.width()) * size.height() <= s.bounds.maxPixels;
    if (!sized || request.orientation < 1 || request.orientation > 8)
        return failedOutput(PictureFault::Corrupt, QStringLiteral("odd request"));
    Source source = s.decoder->decode(request.thumbnail != 0, size);
    if (source.fault != PictureFault::None) return failedOutput(source.fault, source.error);
    return writeOutput(std::move(source), size, request.orientation);
}

// The fallback must return the same type as `work`; the two callers pass a Session factory and
// failedOutput.
template <typename Work, typename Fallback>
auto guarded(Work work, Fallback fallback)
{
    try {
        return work();
    } catch (const std::bad_alloc&) {
        return fallback(PictureFault::TooLarge,
                        QStringLiteral("the picture helper's memory ran out"));
    } catch (const std::exception& e) {
        return fallback(PictureFault::Corrupt, QString::fromLocal8Bit(e.what()));
    } catch (...) {
        return fallback(PictureFault::Corrupt, QStringLiteral("the decoder failed"));
    }
}

}  // namespace

int servePictures(int socket)
{
#if !defined(__SANITIZE_ADDRESS__)
    // A damaged header can make a decoder allocate gigabytes: they fail here, where it costs
    // nothing. (AddressSanitizer's own bookkeeping takes terabytes of address space.)
    limit(RLIMIT_DATA, rlim_t(kPictureHelperMemory));
#endif
    // The Session lives across messages, so decode requests can refer to the file opened before
    // them.
    std::unique_ptr<Session> session;
    for (;;) {
        Received r = receiveMessage(socket, true);
        if (r.ended) return 0;
        OpenRequest open{};
        DecodeRequest request{};
        // An open message must be exactly its header and must pass a descriptor; a decode message
        // must be exactly its header and must pass none.
        if (readHeader(r.message, kOpenMagic, open) && r.message.size() == sizeof open &&
            r.passed >= 0) {
            // The old file is unmapped before the new one is opened, so two files are never held
            // at once.
            session.reset();
            allowTime(open.cpuMilliseconds);
            session = guarded([&] { return openFile(r.passed, open); },
                              [](PictureFault fault, const QString& error) {
                                  auto s = std::make_unique<Session>();
                                  s->facts = failedFacts(fault, error);
                                  return s;
                              });
            ::close(r.passed);
            if (!answerInfo(socket, session->facts)) return 3;
            // After a failed open, later decodes answer "no file is open". The preview has already
            // been sent, so its bytes are freed.
            if (session->facts.fault != PictureFault::None) session.reset();
            if (session) session->facts.preview = QByteArray();
        } else if (readHeader(r.message, kDecodeMagic, request) &&
                   r.message.size() == sizeof request && r.passed < 0) {
            allowTime(request.cpuMilliseconds);
            const Output o =
                session ? guarded([&] { return decode(*session, request); }, failedOutput)
                        : failedOutput(PictureFault::Corrupt, QStringLiteral("no file is open"));
            const bool sent = answerPixels(socket, o);
            if (o.memory >= 0) ::close(o.memory);
            if (!sent) return 3;
        } else {
            // Any other message closes what it passed and ends the helper with status 2; a failed
            // send ends it with 3.
            if (r.passed >= 0) ::close(r.passed);
            return 2;
        }
    }
}

}  // namespace kumi::helper
