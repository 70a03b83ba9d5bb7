#include "jpegread.h"

#include "colourprofiles.h"
#include "exif.h"
#include "thumbnails.h"

#include <QTransform>

#include <sys/mman.h>

#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// jpeglib.h needs size_t and FILE declared first.
#include <jerror.h>
#include <jpeglib.h>

static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN,
              "JCS_EXT_BGRA matches QImage::Format_RGB32 only on little-endian machines");

namespace kumi::detail {

namespace {

// ---------------------------------------------------------------------------------------------
// libjpeg plumbing. Errors longjmp back to the setjmp in the function that owns the
// decompressor; nothing with a destructor lives in those frames after setjmp (all C++ objects
// are created by the callers before), so no destructor is ever skipped.

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    bool sawEndOfFile;     // JWRN_JPEG_EOF: the data ran out (the decoder then fakes an EOI)
    bool readingPixels;    // between start_decompress and the last scanline
    bool truncatedPixels;  // the data ran out before the last scanline was decoded
    bool tooMuchWork;      // a progressive file asked for more decoding than is allowed
};

[[noreturn]] void errorExit(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

void emitMessage(j_common_ptr cinfo, int level)
{
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    if (level >= 0) return;  // trace messages
    // Warnings: the decoder goes on with what it has. "Corrupt data" warnings (a bad Huffman
    // code, extraneous bytes before a marker) are common in camera files and leave a complete,
    // if slightly damaged, picture, so they are accepted. Running out of data is not: a file cut
    // short (an interrupted copy, a partial download) would come out with its lower part grey
    // (that is what Qt's own JPEG reader "loads"), and is reported as truncated instead. The
    // decoder reads ahead, so this also refuses a file that lacks only its closing EOI marker;
    // such a file is broken too, and rare.
    cinfo->err->num_warnings++;
    if (cinfo->err->msg_code == JWRN_JPEG_EOF) {
        err->sawEndOfFile = true;
        if (err->readingPixels) err->truncatedPixels = true;
    }
}

void outputMessage(j_common_ptr) {}  // keep libjpeg quiet on stderr

constexpr int kMaxProgressiveScans = 1000;

// A progressive file can hold any number of scans, each a pass over the coefficients of the
// components it covers, so the work is the scans times the size of the picture: 704 scans of an
// 8000 x 5000 picture in a 0.9 MB file took 11 s. The work is counted in 8 x 8 blocks visited and
// bounded by a number of passes over the whole picture; the usual progressions make about 5
// (libjpeg's default for colour, 10 scans, visits every block 5.3 times), the most elaborate
// optimisers stay well under 20. Small pictures keep a floor of work, where only the scan count
// limits them.
constexpr double kMaxProgressivePasses = 40;
constexpr double kMinProgressiveBudget = 4.0 * 1024 * 1024;  // blocks, some 60 ms of decoding

struct WorkMonitor {
    jpeg_progress_mgr pub;
    int countedScan;
    double work;    // blocks visited by the scans begun so far
    double budget;  // blocks
};

void progressMonitor(j_common_ptr cinfo)
{
    if (!cinfo->is_decompressor) return;
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    auto* monitor = reinterpret_cast<WorkMonitor*>(cinfo->progress);
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    if (d->input_scan_number > kMaxProgressiveScans) {
        err->tooMuchWork = true;
        std::snprintf(err->message, sizeof err->message, "too many progressive scans");
        std::longjmp(err->jump, 1);
    }
    if (!d->progressive_mode || d->input_scan_number == monitor->countedScan) return;
    // A new scan has begun (its header is read, none of its data yet): count what it covers
    // before it is decoded.
    monitor->countedScan = d->input_scan_number;
    for (int i = 0; i < d->comps_in_scan && i < MAX_COMPS_IN_SCAN; ++i) {
        const jpeg_component_info* c = d->cur_comp_info[i];
        if (c) monitor->work += double(c->width_in_blocks) * double(c->height_in_blocks);
    }
    if (monitor->work > monitor->budget) {
        err->tooMuchWork = true;
        std::snprintf(err->message, sizeof err->message,
                      "progressive scans too much work (%d scans)", d->input_scan_number);
        std::longjmp(err->jump, 1);
    }
}

// The work budget of a picture whose header has been read.
double progressiveBudget(j_decompress_ptr cinfo)
{
    double blocks = 0;
    for (int i = 0; i < cinfo->num_components; ++i)
        blocks += double(cinfo->comp_info[i].width_in_blocks) *
                  double(cinfo->comp_info[i].height_in_blocks);
    return std::max(kMaxProgressivePasses * blocks, kMinProgressiveBudget);
}

void initErrorManager(ErrorManager& err)
{
    jpeg_std_error(&err.pub);
    err.pub.error_exit = errorExit;
    err.pub.emit_message = emitMessage;
    err.pub.output_message = outputMessage;
    err.message[0] = '\0';
    err.sawEndOfFile = false;
    err.readingPixels = false;
    err.truncatedPixels = false;
    err.tooMuchWork = false;
}

// Memory libjpeg may use for one picture (progressive files keep every coefficient).
constexpr long kMaxDecoderMemory = 1536L * 1024 * 1024;

ExifFacts exifFromMarkers(j_decompress_ptr cinfo)
{
    for (jpeg_saved_marker_ptr m = cinfo->marker_list; m; m = m->next) {
        if (m->marker == JPEG_APP0 + 1 && m->data_length >= 6 &&
            std::memcmp(m->data, "Exif\0\0", 6) == 0)
            return readExif(m->data, m->data_length);
    }
    return {};
}

// The colour profile's segments as the header is read. APP2 segments of other kinds (the
// Multi-Picture Format index, a maker's own) are skipped, and profile segments only kept while
// they add up to no more than the largest profile taken, so a file of many segments costs no
// memory. The source never suspends: it fakes an end of image when the data runs out.
struct ProfileSegments {
    std::vector<QByteArray> segments;
    qsizetype bytes = 0;
};

// Copies up to `count` bytes of the segment into `into` (null: skips them); false at the end.
bool takeBytes(j_decompress_ptr cinfo, long count, QByteArray* into)
{
    jpeg_source_mgr* src = cinfo->src;
    while (count > 0) {
        if (src->bytes_in_buffer == 0 && !(*src->fill_input_buffer)(cinfo)) return false;
        const long n = std::min(count, long(src->bytes_in_buffer));
        if (into) into->append(reinterpret_cast<const char*>(src->next_input_byte), n);
        src->next_input_byte += n;
        src->bytes_in_buffer -= size_t(n);
        count -= n;
    }
    return true;
}

boolean readApp2(j_decompress_ptr cinfo)
{
    auto* kept = static_cast<ProfileSegments*>(cinfo->client_data);
    QByteArray length;
    if (!takeBytes(cinfo, 2, &length)) return TRUE;
    long remaining = ((long(uchar(length[0])) << 8) | uchar(length[1])) - 2;
    if (remaining <= 0) return TRUE;
    QByteArray segment;
    const long head = std::min(remaining, 14L);
    if (!takeBytes(cinfo, head, &segment)) return TRUE;
    remaining -= head;
    const bool profile = segment.startsWith(QByteArrayView("ICC_PROFILE\0", 12));
    if (!profile || kept->bytes + remaining > kMaxProfileBytes) {
        takeBytes(cinfo, remaining, nullptr);
        return TRUE;
    }
    if (!takeBytes(cinfo, remaining, &segment)) return TRUE;
    kept->bytes += remaining;
    kept->segments.push_back(std::move(segment));
    return TRUE;
}

QByteArray iccProfileFrom(const ProfileSegments& kept)
{
    return jpegIccProfile(std::vector<QByteArrayView>(kept.segments.begin(), kept.segments.end()));
}

QString sizeError(QSize stored, qint64 maxPixels, int maxSide)
{
    if (stored.width() <= 0 || stored.height() <= 0) return QStringLiteral("picture has no size");
    if (stored.width() > maxSide || stored.height() > maxSide)
        return QStringLiteral("picture too large (%1 x %2)")
            .arg(stored.width())
            .arg(stored.height());
    if (qint64(stored.width()) * stored.height() > maxPixels)
        return QStringLiteral("picture too large (%1 x %2)")
            .arg(stored.width())
            .arg(stored.height());
    return {};
}

// A libjpeg data source reading a JpegInput in 64 KB pieces, as libjpeg's own stdio source
// does: at the end of the data it warns (JWRN_JPEG_EOF) and supplies a fake EOI marker.
struct StreamSource {
    jpeg_source_mgr pub;
    JpegInput* input;
    unsigned char* buffer;
    size_t capacity;
};

void initSource(j_decompress_ptr) {}
void termSource(j_decompress_ptr) {}

boolean fillInputBuffer(j_decompress_ptr cinfo)
{
    auto* src = reinterpret_cast<StreamSource*>(cinfo->src);
    qint64 n = src->input->read(src->buffer, qint64(src->capacity));
    if (n <= 0) {
        WARNMS(cinfo, JWRN_JPEG_EOF);
        src->buffer[0] = 0xFF;
        src->buffer[1] = JPEG_EOI;
        n = 2;
    }
    src->pub.next_input_byte = src->buffer;
    src->pub.bytes_in_buffer = size_t(n);
    return TRUE;
}

void skipInputData(j_decompress_ptr cinfo, long count)
{
    auto* src = reinterpret_cast<StreamSource*>(cinfo->src);
    if (count <= 0) return;
    while (size_t(count) > src->pub.bytes_in_buffer) {
        count -= long(src->pub.bytes_in_buffer);
        fillInputBuffer(cinfo);
    }
    src->pub.next_input_byte += count;
    src->pub.bytes_in_buffer -= size_t(count);
}

void useStreamSource(j_decompress_ptr cinfo, StreamSource& src, JpegInput& input,
                     std::vector<unsigned char>& buffer)
{
    src.pub.init_source = initSource;
    src.pub.fill_input_buffer = fillInputBuffer;
    src.pub.skip_input_data = skipInputData;
    src.pub.resync_to_restart = jpeg_resync_to_restart;
    src.pub.term_source = termSource;
    src.pub.bytes_in_buffer = 0;
    src.pub.next_input_byte = nullptr;
    src.input = &input;
    src.buffer = buffer.data();
    src.capacity = buffer.size();
    cinfo->src = &src.pub;
}

// A large picture's pixels in transparent huge pages where the kernel offers them: writing a
// freshly allocated 100 MB image otherwise costs some 25,000 page faults, which on virtual
// machines takes as long as decoding the picture.
void releaseHuge(void* p)
{
    std::free(p);
}

QImage allocateImage(int w, int h)
{
    const size_t bytesPerLine = size_t(w) * 4;
    const size_t bytes = bytesPerLine * size_t(h);
    constexpr size_t kHuge = size_t(2) << 20;
    if (bytes < 2 * kHuge) return QImage(w, h, QImage::Format_RGB32);
    const size_t rounded = (bytes + kHuge - 1) & ~(kHuge - 1);
    void* p = nullptr;
    if (posix_memalign(&p, kHuge, rounded) != 0 || !p) return QImage(w, h, QImage::Format_RGB32);
#ifdef MADV_HUGEPAGE
    madvise(p, rounded, MADV_HUGEPAGE);
#endif
    QImage image(static_cast<uchar*>(p), w, h, qsizetype(bytesPerLine), QImage::Format_RGB32,
                 releaseHuge, p);
    if (image.isNull()) std::free(p);
    return image;
}

struct HeaderJob {
    JpegHeader result;
};

void runHeader(HeaderJob& job, const unsigned char* data, size_t size)
{
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    initErrorManager(err);
    cinfo.err = &err.pub;
    if (setjmp(err.jump)) {
        job.result.needMoreData = err.sawEndOfFile;
        job.result.fault = err.sawEndOfFile ? PictureFault::Truncated : PictureFault::Corrupt;
        job.result.error =
            QStringLiteral("not a valid JPEG: %1").arg(QString::fromLatin1(err.message));
        jpeg_destroy_decompress(&cinfo);
        return;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&cinfo, TRUE);
    if (err.sawEndOfFile) {
        // The bytes ran out inside the header; the caller may retry with the whole file.
        job.result.needMoreData = true;
        job.result.fault = PictureFault::Truncated;
        job.result.error = QStringLiteral("truncated JPEG header");
    } else {
        job.result.stored = QSize(int(cinfo.image_width), int(cinfo.image_height));
        job.result.orientation = exifFromMarkers(&cinfo).orientation;
    }
    jpeg_destroy_decompress(&cinfo);
}

struct DecodeJob {
    JpegImage result;
    DecodeMemoryGate* gate = nullptr;
    qint64 order = 0;
    qint64 gateBytes = 0;  // held at the gate, given back once the decoder is gone
    std::vector<unsigned char> inputBuffer = std::vector<unsigned char>(64 * 1024);
    std::vector<unsigned char> cmykRow;
    std::vector<JSAMPROW> rows;
    ProfileSegments profile;
};

inline unsigned char mul255(unsigned a, unsigned b)
{
    return static_cast<unsigned char>((a * b + 127) / 255);
}

void runDecode(DecodeJob& job, JpegInput& input, QSize atLeast, qint64 maxPixels, int maxSide,
               int keepSide)
{
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    WorkMonitor progress;
    StreamSource source;
    initErrorManager(err);
    cinfo.err = &err.pub;
    if (setjmp(err.jump)) {
        if (job.result.error.isEmpty()) {
            job.result.fault = err.tooMuchWork                             ? PictureFault::TooSlow
                               : (err.truncatedPixels || err.sawEndOfFile) ? PictureFault::Truncated
                               : err.pub.msg_code == JERR_OUT_OF_MEMORY ? PictureFault::OutOfMemory
                                                                        : PictureFault::Corrupt;
            job.result.error =
                QStringLiteral("corrupt JPEG: %1").arg(QString::fromLatin1(err.message));
        }
        job.result.image = QImage();
        jpeg_destroy_decompress(&cinfo);
        return;
    }
    jpeg_create_decompress(&cinfo);
    cinfo.mem->max_memory_to_use = kMaxDecoderMemory;
    progress.pub.progress_monitor = progressMonitor;
    progress.countedScan = 0;
    progress.work = 0;
    progress.budget = kMinProgressiveBudget;
    cinfo.progress = &progress.pub;
    useStreamSource(&cinfo, source, input, job.inputBuffer);
    jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
    cinfo.client_data = &job.profile;
    jpeg_set_marker_processor(&cinfo, JPEG_APP0 + 2, readApp2);  // the colour profile
    jpeg_read_header(&cinfo, TRUE);
    if (err.sawEndOfFile) {
        job.result.error = QStringLiteral("truncated JPEG");
        job.result.fault = PictureFault::Truncated;
        jpeg_destroy_decompress(&cinfo);
        return;
    }

    job.result.stored = QSize(int(cinfo.image_width), int(cinfo.image_height));
    const ExifFacts exif = exifFromMarkers(&cinfo);
    job.result.orientation = exif.orientation;
    job.result.iccProfile = pictureColourProfile(iccProfileFrom(job.profile), exif);
    progress.budget = progressiveBudget(&cinfo);
    // Refuse absurd sizes from the header, before anything the size of the picture exists.
    job.result.error = sizeError(job.result.stored, maxPixels, maxSide);
    if (!job.result.error.isEmpty()) {
        job.result.fault =
            job.result.stored.isEmpty() ? PictureFault::Corrupt : PictureFault::TooLarge;
        jpeg_destroy_decompress(&cinfo);
        return;
    }

    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    // Photoshop (and everything that copied it) writes CMYK JPEGs inverted, marking them with an
    // Adobe APP14 segment; a CMYK file without one is taken as plain CMYK.
    const bool invertedCmyk = cmyk && cinfo.saw_Adobe_marker;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;

    cinfo.scale_num = 1;
    cinfo.scale_denom = 1;
    if (orientationSwapsSides(job.result.orientation))
        atLeast.transpose();  // asked for upright; decoded as stored
    if (keepSide > 0 && atLeast.isValid() && !atLeast.isEmpty())
        atLeast = atLeast.expandedTo(fitWithin(job.result.stored, keepSide));
    if (atLeast.isValid() && !atLeast.isEmpty()) {
        // The smallest power-of-two reduction still at least as large as wanted: 1/2, 1/4 and
        // 1/8 have SIMD inverse DCTs (1/8 is the DC coefficient alone), the other eighths do not.
        for (unsigned denom : {8u, 4u, 2u}) {
            const qint64 w = (qint64(cinfo.image_width) + denom - 1) / denom;
            const qint64 h = (qint64(cinfo.image_height) + denom - 1) / denom;
            if (w >= atLeast.width() && h >= atLeast.height()) {
                cinfo.scale_denom = denom;
                break;
            }
        }
    }

    jpeg_calc_output_dimensions(&cinfo);
    if (job.gate && jpeg_has_multiple_scans(&cinfo)) {
        // The whole-picture coefficient buffer jpeg_start_decompress is about to allocate.
        double blocks = 0;
        for (int i = 0; i < cinfo.num_components; ++i)
            blocks += double(cinfo.comp_info[i].width_in_blocks) *
                      double(cinfo.comp_info[i].height_in_blocks);
        job.gateBytes = qint64(blocks * DCTSIZE2 * sizeof(JCOEF));
        job.gate->acquire(job.gateBytes, job.order);
    }
    const int outW = int(cinfo.output_width);
    const int outH = int(cinfo.output_height);
    if (outW <= 0 || outH <= 0) {
        job.result.error = QStringLiteral("picture has no size");
        job.result.fault = PictureFault::Corrupt;
        jpeg_destroy_decompress(&cinfo);
        return;
    }
    job.result.image = allocateImage(outW, outH);
    if (job.result.image.isNull()) {
        job.result.error = QStringLiteral("out of memory for %1 x %2 picture").arg(outW).arg(outH);
        job.result.fault = PictureFault::OutOfMemory;
        jpeg_destroy_decompress(&cinfo);
        return;
    }
    if (cmyk) job.cmykRow.resize(size_t(outW) * 4 * 4);  // up to 4 rows per read_scanlines call

    err.readingPixels = true;
    jpeg_start_decompress(&cinfo);
    if (int(cinfo.output_width) != outW || int(cinfo.output_height) != outH ||
        (cmyk ? cinfo.output_components != 4 : cinfo.output_components != 4)) {
        job.result.error = QStringLiteral("unexpected JPEG output format");
        job.result.fault = PictureFault::Unsupported;
        job.result.image = QImage();
        jpeg_destroy_decompress(&cinfo);
        return;
    }

    QImage& image = job.result.image;
    job.rows.resize(4);
    while (cinfo.output_scanline < cinfo.output_height && !err.truncatedPixels) {
        const int y = int(cinfo.output_scanline);
        const int n = std::min(4, outH - y);
        if (cmyk) {
            for (int i = 0; i < n; ++i)
                job.rows[size_t(i)] = job.cmykRow.data() + size_t(i) * size_t(outW) * 4;
        } else {
            for (int i = 0; i < n; ++i) job.rows[size_t(i)] = image.scanLine(y + i);
        }
        const int got = int(jpeg_read_scanlines(&cinfo, job.rows.data(), JDIMENSION(n)));
        if (got <= 0) break;
        if (cmyk) {
            for (int i = 0; i < got; ++i) {
                const unsigned char* in = job.rows[size_t(i)];
                auto* out = reinterpret_cast<QRgb*>(image.scanLine(y + i));
                for (int x = 0; x < outW; ++x, in += 4) {
                    unsigned c = in[0], m = in[1], ye = in[2], k = in[3];
                    if (!invertedCmyk) {
                        c = 255 - c;
                        m = 255 - m;
                        ye = 255 - ye;
                        k = 255 - k;
                    }
                    // Stored inverted, each value is already 255 minus the ink: red = (1-C)(1-K).
                    out[x] = qRgb(mul255(c, k), mul255(m, k), mul255(ye, k));
                }
            }
        }
    }
    err.readingPixels = false;
    if (err.truncatedPixels || cinfo.output_scanline < cinfo.output_height) {
        job.result.error = QStringLiteral("truncated JPEG");
        job.result.fault = PictureFault::Truncated;
        job.result.image = QImage();
    }
    // No jpeg_finish_decompress: every scanline is in, and reading on to the EOI marker would
    // only cost time.
    jpeg_destroy_decompress(&cinfo);
}

}  // namespace

QImage applyOrientation(const QImage& image, int orientation)
{
    // Orientation n means the stored picture must be turned this way to stand upright:
    // 2 mirror left-right, 3 turn 180, 4 mirror top-bottom, 5 transpose (mirror top-bottom, then
    // a quarter turn clockwise), 6 a quarter turn clockwise, 7 transverse (mirror left-right,
    // then a quarter turn clockwise), 8 a quarter turn anticlockwise.
    switch (orientation) {
        case 2:
            return image.mirrored(true, false);
        case 3:
            return image.mirrored(true, true);
        case 4:
            return image.mirrored(false, true);
        case 5:
            return image.mirrored(false, true).transformed(QTransform().rotate(90));
        case 6:
            return image.transformed(QTransform().rotate(90));
        case 7:
            return image.mirrored(true, false).transformed(QTransform().rotate(90));
        case 8:
            return image.transformed(QTransform().rotate(270));
        default:
            return image;
    }
}

JpegHeader readJpegHeader(const unsigned char* data, size_t size)
{
    HeaderJob job;
    runHeader(job, data, size);
    return std::move(job.result);
}

JpegImage decodeJpeg(JpegInput& input, QSize atLeast, qint64 maxPixels, int maxSide,
                     DecodeMemoryGate* gate, qint64 order, int keepSide)
{
    DecodeJob job;
    job.gate = gate;
    job.order = order;
    runDecode(job, input, atLeast, maxPixels, maxSide, keepSide);
    if (job.gateBytes > 0) job.gate->release(job.gateBytes);
    if (!job.result.error.isEmpty()) job.result.image = QImage();
    return std::move(job.result);
}

}  // namespace kumi::detail

// ---------------------------------------------------------------------------------------------
// libjpeg's large blocks, in memory of their own.
//
// A progressive JPEG keeps every DCT coefficient of the picture while it decodes: blocks of 10 to
// 150 MB that come and go with every picture. libjpeg asks for its large blocks through
// jpeg_get_large and gives them back through jpeg_free_large, which its own library implements
// with malloc and free. glibc serves blocks below its mmap threshold (which it raises to 32 MB
// once such a block is freed) from heaps that keep freed memory instead of giving it back, one
// heap per decoding thread, so a layout's resident memory grew by a coefficient buffer for every
// thread that had decoded one. Mapping every large block on its own gives it back to the system
// when freed; asking for huge pages keeps mapping it cheap (a 4 KB page fault per 4 KB of a
// 100 MB buffer costs about as much as decoding the picture at an eighth of its size).
//
// These definitions take the place of libjpeg's own for the whole program (libjpeg calls them
// through its procedure linkage table), for every user of libjpeg in it; each block carries a
// header saying how it was made, so it is always given back the way it was taken.

namespace {

constexpr size_t kHugePage = size_t(2) << 20;
// Blocks from this size on get a mapping of their own; smaller ones come from malloc.
constexpr size_t kOwnMapping = size_t(1) << 20;

constexpr uint64_t kFromMalloc = 0x6d616c6c6f63ull;  // "malloc"
constexpr uint64_t kFromMap = 0x6d6d6170ull;         // "mmap"

// Before every block; its size keeps what follows aligned as malloc would.
struct alignas(std::max_align_t) BlockHeader {
    uint64_t kind;
    void* base;     // start of the mapping
    size_t length;  // of the mapping
};

void* fromMalloc(size_t size)
{
    auto* header = static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + size));
    if (!header) return nullptr;
    header->kind = kFromMalloc;
    header->base = header;
    header->length = 0;
    return header + 1;
}

void* fromMap(size_t size)
{
    // Room to start the block on a huge-page boundary, so that all of it can use huge pages.
    const size_t length = (sizeof(BlockHeader) + size + kHugePage - 1) / kHugePage * kHugePage;
    const size_t mapped = length + kHugePage;
    void* base = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<uintptr_t>(base);
    const uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
    const size_t head = aligned - start;
    if (head > 0) munmap(base, head);
    const size_t tail = mapped - head - length;
    if (tail > 0) munmap(reinterpret_cast<void*>(aligned + length), tail);
#ifdef MADV_HUGEPAGE
    madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
#endif
    auto* header = reinterpret_cast<BlockHeader*>(aligned);
    header->kind = kFromMap;
    header->base = header;
    header->length = length;
    return header + 1;
}

}  // namespace

extern "C" {

void* jpeg_get_large(j_common_ptr, size_t size)
{
    return size >= kOwnMapping ? fromMap(size) : fromMalloc(size);
}

void jpeg_free_large(j_common_ptr, void* object, size_t)
{
    if (!object) return;
    BlockHeader* header = static_cast<BlockHeader*>(object) - 1;
    if (header->kind == kFromMap)
        munmap(header->base, header->length);
    else
        std::free(header);
}

}  // extern "C"
