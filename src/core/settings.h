#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>

namespace kumi {

struct AppState;

// The five layout settings with the labels they carry in bsize01.INI: one line of five quoted
// fields "label；value" in Shift_JIS, ended by CR LF. Labels are never interpreted, only carried
// through: reading and writing a file reproduces it byte for byte.
struct LayoutSettings {
    // topMargin, columnGap, rowGap, captionOffsetX, captionOffsetY, in this order.
    std::array<int16_t, 5> values{};
    std::array<QString, 5> labels;

    bool operator==(const LayoutSettings&) const = default;
};

inline const QString kSettingsFileName = QStringLiteral("bsize01.INI");

// A number as the settings file and the dialog hold it: spaces around it allowed, a fraction
// rounded half to even, the result within -32768 to 32767.
std::optional<int16_t> parseSettingNumber(const QString& text);

// Empty when the bytes do not hold five good fields.
std::optional<LayoutSettings> parseSettings(const QByteArray& bytes);
QByteArray formatSettings(const LayoutSettings& settings);

std::optional<LayoutSettings> readSettingsFile(const QString& path);
// Replaces the file only when the whole line was written; a failure leaves the old file intact.
bool writeSettingsFile(const QString& path, const LayoutSettings& settings,
                       QString* error = nullptr);

LayoutSettings settingsOf(const AppState& state);
void applySettings(AppState& state, const LayoutSettings& settings);

}  // namespace kumi
