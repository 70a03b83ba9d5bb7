#pragma once

#include <QByteArray>
#include <QFont>
#include <QHash>
#include <QIODevice>
#include <QSet>
#include <QString>
#include <vector>

class QRawFont;

namespace kumi {

// The text a PDF carries for copying and searching is told, for every glyph of an embedded font,
// by the font's map back to characters (the PDF's ToUnicode map). Qt's PDF writer takes for a
// glyph the lowest code point the font draws with it, and Japanese fonts draw a kanji and its
// radical with one glyph: 日 (U+65E5) and ⽇ (U+2F47), 長 and ⻑ (U+2ED1), so "日本" would copy as
// "⽇本". PdfTypedText learns, from the texts drawn and their fonts, which character each such
// glyph was typed as, and puts it back into the maps.
class PdfTypedText {
public:
    // `text` is drawn in `font` (and in the fonts Qt falls back on for characters it lacks).
    void add(const QString& text, const QFont& font);

    // A ToUnicode map of the writer with each code it chose for a typed character put back to
    // that character. Every code keeps its four hex digits, so the map keeps its length. A run of
    // ten or more glyphs the writer mapped as one range is left as it is.
    QByteArray corrected(const QByteArray& map) const;

    bool isEmpty() const { return typed_.isEmpty(); }

private:
    struct FontCodes {
        QString key;
        std::vector<quint32> glyphs;  // the glyph of every code point of the BMP (0: none)
    };
    const FontCodes& codesOf(const QRawFont& font);
    void learn(char16_t chosen, char16_t typed);

    std::vector<FontCodes> fonts_;
    QHash<char16_t, char16_t> typed_;  // the writer's code -> the character typed
    QSet<char16_t> ambiguous_;         // codes two typed characters would claim
    QSet<QString> seen_;               // font description + character, already learnt
};

// A device that passes a PDF written by Qt on to `out` with its ToUnicode maps corrected by
// `text`. The maps keep their length, so the file's table of object offsets stays right.
class PdfTextDevice final : public QIODevice {
public:
    PdfTextDevice(QIODevice& out, const PdfTypedText& text);
    bool isSequential() const override { return true; }
    // Passes on what is held back (a map not ended); false when `out` refused it.
    bool finish();

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 length) override;

private:
    QIODevice& out_;
    const PdfTypedText& text_;
    QByteArray pending_;  // a map begun and not ended yet
};

}  // namespace kumi
