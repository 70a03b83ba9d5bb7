#pragma once

// Writers that take a picture a band of rows at a time, so a picture far larger than what fits
// in memory is written without ever being held whole: the JPEG converter's encoder (libjpeg-turbo)
// and PNG (libpng). Both write to a device (the temporary file of writeFileAtomically).

#include <QImage>
#include <QString>
#include <memory>

class QIODevice;

namespace kumi {

class BandWriter {
public:
    virtual ~BandWriter() = default;
    // Starts a picture of `width` x `height` pixels at `dotsPerInch` (kept in the file so the
    // picture prints at its size). False on failure (see error()).
    virtual bool start(QIODevice& device, int width, int height, int dotsPerInch) = 0;
    // The next rows, top to bottom: `band` is `width` pixels wide, Format_RGB32.
    virtual bool writeRows(const QImage& band) = 0;
    // Ends the picture once every row has been written.
    virtual bool finish() = 0;
    QString error() const { return error_; }

protected:
    QString error_;
};

// `quality` in percent, 1 to 100.
std::unique_ptr<BandWriter> makeJpegBandWriter(int quality);
std::unique_ptr<BandWriter> makePngBandWriter();

}  // namespace kumi
