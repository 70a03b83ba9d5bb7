#include "printing/pdftext.h"

#include <QGlyphRun>
#include <QRawFont>
#include <QRegularExpression>
#include <QTextLayout>
#include <algorithm>

namespace kumi {

namespace {

// Characters whose glyph may also be drawn for a code point below them in the fonts the sheets
// use: everything past ASCII (ASCII letters, digits and signs are their glyphs' lowest codes).
bool mayHaveLowerTwin(char16_t c)
{
    return c >= 0x80 && !QChar::isSurrogate(c);
}

QString fontKey(const QFont& font)
{
    return font.family() + QLatin1Char('/') + QString::number(font.weight()) + QLatin1Char('/') +
           QString::number(int(font.style()));
}

// The map's codes are four hex digits; written back in the case they were found in.
void putHex(QString& text, qsizetype at, char16_t code)
{
    const bool upper = text.mid(at, 4) != text.mid(at, 4).toLower();
    QString hex = QStringLiteral("%1").arg(uint(code), 4, 16, QLatin1Char('0'));
    if (upper) hex = hex.toUpper();
    text.replace(at, 4, hex);
}

}  // namespace

const PdfTypedText::FontCodes& PdfTypedText::codesOf(const QRawFont& font)
{
    const QString key = font.familyName() + QLatin1Char('/') + font.styleName() + QLatin1Char('/') +
                        QString::number(font.weight());
    for (const FontCodes& f : fonts_)
        if (f.key == key) return f;
    // The writer's map is built from every code point of the Basic Multilingual Plane, in order,
    // the first one drawn with a glyph naming it.
    FontCodes codes{key, std::vector<quint32>(0x10000, 0)};
    QList<QChar> chars;
    chars.reserve(0x10000);
    for (uint c = 1; c < 0x10000; ++c)
        if (!QChar::isSurrogate(c)) chars.append(QChar(char16_t(c)));
    int count = int(chars.size());
    QList<quint32> glyphs(count);
    if (font.glyphIndexesForChars(chars.constData(), count, glyphs.data(), &count))
        for (int i = 0; i < count && i < chars.size(); ++i)
            codes.glyphs[chars[i].unicode()] = glyphs[i];
    fonts_.push_back(std::move(codes));
    return fonts_.back();
}

void PdfTypedText::learn(char16_t chosen, char16_t typed)
{
    if (ambiguous_.contains(chosen)) return;
    const auto it = typed_.constFind(chosen);
    if (it == typed_.cend()) {
        typed_.insert(chosen, typed);
    } else if (*it != typed) {
        // One glyph typed as two characters: the map can name only one, and names none.
        typed_.remove(chosen);
        ambiguous_.insert(chosen);
    }
}

void PdfTypedText::add(const QString& text, const QFont& font)
{
    const QString described = fontKey(font) + QLatin1Char('/');
    QString fresh;
    for (const QChar c : text)
        if (mayHaveLowerTwin(c.unicode()) && !seen_.contains(described + c)) {
            seen_.insert(described + c);
            fresh += c;
        }
    if (fresh.isEmpty()) return;
    // The fonts the text is drawn in: the font asked for and those Qt falls back on.
    QTextLayout layout(fresh, font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid()) line.setLineWidth(1e6);
    layout.endLayout();
    for (const QGlyphRun& run : layout.glyphRuns()) {
        const QRawFont raw = run.rawFont();
        if (!raw.isValid()) continue;
        const FontCodes& codes = codesOf(raw);
        for (const QChar c : fresh) {
            quint32 glyph = 0;
            int one = 1;
            if (!raw.glyphIndexesForChars(&c, 1, &glyph, &one) || glyph == 0) continue;
            const auto first = std::find(codes.glyphs.begin(), codes.glyphs.end(), glyph);
            const auto lowest = char16_t(first - codes.glyphs.begin());
            if (lowest < c.unicode()) learn(lowest, c.unicode());
        }
    }
}

QByteArray PdfTypedText::corrected(const QByteArray& map) const
{
    if (typed_.isEmpty()) return map;
    // "<first> <last> <code>" and "<first> <last> [<code> <code> ...]" of the map's ranges.
    static const QRegularExpression range(QStringLiteral(
        "<([0-9a-fA-F]{4})>\\s*<([0-9a-fA-F]{4})>\\s*(<[0-9a-fA-F]{4}>|\\[[^\\]]*\\])"));
    static const QRegularExpression code(QStringLiteral("<([0-9a-fA-F]{4})>"));
    QString text = QString::fromLatin1(map);
    auto fix = [&](qsizetype at) {
        const char16_t found = char16_t(QStringView(text).mid(at, 4).toUInt(nullptr, 16));
        const auto it = typed_.constFind(found);
        if (it != typed_.cend()) putHex(text, at, *it);
    };
    for (QRegularExpressionMatchIterator i = range.globalMatch(text); i.hasNext();) {
        const QRegularExpressionMatch m = i.next();
        const uint first = m.captured(1).toUInt(nullptr, 16);
        const uint last = m.captured(2).toUInt(nullptr, 16);
        if (m.captured(3).startsWith(QLatin1Char('['))) {
            for (QRegularExpressionMatchIterator c = code.globalMatch(text, m.capturedStart(3));
                 c.hasNext();) {
                const QRegularExpressionMatch one = c.next();
                if (one.capturedEnd() > m.capturedEnd(3)) break;
                fix(one.capturedStart(1));
            }
        } else if (first == last) {
            fix(m.capturedStart(3) + 1);
        }
        // A linear range (glyphs first..last drawing consecutive codes) cannot be changed in
        // place; the writer makes one only of ten or more glyphs in code order.
    }
    return text.toLatin1();
}

PdfTextDevice::PdfTextDevice(QIODevice& out, const PdfTypedText& text) : out_(out), text_(text)
{
    open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

qint64 PdfTextDevice::writeData(const char* data, qint64 length)
{
    static const QByteArray mapStart("/CIDInit /ProcSet findresource begin");
    // A map is passed on whole once its end is seen; a map that never ends, or grows past any
    // real one, is passed on as it is.
    constexpr qsizetype kLongestMap = 16 << 20;
    const QByteArrayView chunk(data, length);
    if (pending_.isEmpty() && !chunk.startsWith(mapStart))
        return out_.write(data, length) == length ? length : -1;
    pending_.append(chunk);
    if (!pending_.contains("endcmap") && pending_.size() < kLongestMap) return length;
    const QByteArray map = text_.corrected(pending_);
    pending_.clear();
    return out_.write(map) == map.size() ? length : -1;
}

bool PdfTextDevice::finish()
{
    if (pending_.isEmpty()) return true;
    const QByteArray rest = std::exchange(pending_, {});
    return out_.write(rest) == rest.size();
}

}  // namespace kumi
