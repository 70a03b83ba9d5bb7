#include "core/settings.h"

#include "core/appstate.h"
#include "platform/files.h"
#include "platform/reading.h"
#include "platform/units.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <QStringList>
#include <cmath>

namespace kumi {

namespace {

const QChar kLabelEnd(0xFF1B);  // full-width semicolon "；"

// Splits the bytes into fields: commas and line ends separate them; a field opening with a double
// quote runs to the next double quote (which may be on a later line), an unquoted one to the next
// comma or line end with leading spaces skipped. Stops after `wanted` fields, so whatever follows
// them is never looked at. The separators are single bytes below 0x40, which no Shift_JIS
// character contains, so the split can come before the decoding.
QList<QByteArray> splitFields(const QByteArray& bytes, int wanted)
{
    QList<QByteArray> fields;
    qsizetype i = 0;
    const qsizetype n = bytes.size();
    auto isLineEnd = [](char c) { return c == '\r' || c == '\n'; };
    while (fields.size() < wanted && i < n) {
        while (i < n && (bytes[i] == ' ' || bytes[i] == '\t')) ++i;
        if (i >= n) break;
        QByteArray field;
        if (bytes[i] == '"') {
            const qsizetype close = bytes.indexOf('"', i + 1);
            const qsizetype end = close < 0 ? n : close;
            field = bytes.mid(i + 1, end - i - 1);
            i = close < 0 ? n : close + 1;
            // Whatever stands between the closing quote and the separator is not part of it.
            while (i < n && bytes[i] != ',' && !isLineEnd(bytes[i])) ++i;
        } else {
            const qsizetype start = i;
            while (i < n && bytes[i] != ',' && !isLineEnd(bytes[i])) ++i;
            field = bytes.mid(start, i - start);
        }
        fields.append(field);
        if (fields.size() == wanted) break;
        if (i < n && bytes[i] == '\r' && i + 1 < n && bytes[i + 1] == '\n') ++i;
        if (i < n) ++i;  // the separator
    }
    return fields;
}

}  // namespace

std::optional<int16_t> parseSettingNumber(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    // Plain decimal only: an optional sign, digits, an optional fraction.
    qsizetype i = 0;
    if (t[0] == QLatin1Char('+') || t[0] == QLatin1Char('-')) ++i;
    bool digits = false;
    bool point = false;
    for (; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            digits = true;
        } else if (c == QLatin1Char('.') && !point) {
            point = true;
        } else {
            return std::nullopt;
        }
    }
    if (!digits) return std::nullopt;
    bool ok = false;
    const double value = t.toDouble(&ok);
    if (!ok) return std::nullopt;
    return toInt16(value);
}

std::optional<LayoutSettings> parseSettings(const QByteArray& bytes)
{
    const QList<QByteArray> rawFields = splitFields(bytes, 5);
    if (rawFields.size() < 5) return std::nullopt;
    LayoutSettings settings;
    for (int k = 0; k < 5; ++k) {
        // Stateless: a field cut in the middle of a two-byte character is an error too.
        QStringDecoder decode("Shift_JIS", QStringConverter::Flag::Stateless);
        const QString field = decode(rawFields[k]);
        if (decode.hasError()) return std::nullopt;
        const qsizetype p = field.indexOf(kLabelEnd) + 1;  // 0 when there is none
        settings.labels[k] = field.left(p);
        const std::optional<int16_t> value = parseSettingNumber(field.mid(p));
        if (!value) return std::nullopt;
        settings.values[k] = *value;
    }
    return settings;
}

QByteArray formatSettings(const LayoutSettings& settings)
{
    QStringList fields;
    for (int k = 0; k < 5; ++k) {
        fields.append(QLatin1Char('"') + settings.labels[k] + QString::number(settings.values[k]) +
                      QLatin1Char('"'));
    }
    QStringEncoder encode("Shift_JIS");
    QByteArray bytes = encode(fields.join(QLatin1Char(',')));
    bytes.append("\r\n");
    return bytes;
}

std::optional<LayoutSettings> readSettingsFile(const QString& path)
{
    // A settings line is short; a huge file is not a settings file.
    const FileBytes file = readRegularFile(path, 64 * 1024);
    if (!file.ok()) return std::nullopt;
    return parseSettings(file.bytes);
}

bool writeSettingsFile(const QString& path, const LayoutSettings& settings, QString* error)
{
    return writeFileAtomically(path, formatSettings(settings), error);
}

LayoutSettings settingsOf(const AppState& state)
{
    LayoutSettings s;
    s.values = {state.topMargin, state.columnGap, state.rowGap, state.captionOffsetX,
                state.captionOffsetY};
    s.labels = state.settingLabels;
    return s;
}

void applySettings(AppState& state, const LayoutSettings& settings)
{
    state.topMargin = settings.values[0];
    state.columnGap = settings.values[1];
    state.rowGap = settings.values[2];
    state.captionOffsetX = settings.values[3];
    state.captionOffsetY = settings.values[4];
    state.settingLabels = settings.labels;
}

}  // namespace kumi
