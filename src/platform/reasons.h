#pragma once

#include <QString>
#include <optional>

namespace kumi {

// The reasons the system gives for a failed file operation, in short Japanese texts for the
// messages that show them: one table of the errno values a person meets (a read-only place, a
// full disk, no permission, a name that is missing or too long, a used-up quota...).

// The text for `errnum`; the system's own text for a value outside the table.
QString systemReason(int errnum);

// The Japanese text for a reason the system or Qt's file classes gave in their own words (the
// English of the C library, or the words of the language in use); nothing when it is none of
// the table's.
std::optional<QString> knownSystemReason(const QString& text);

// The reason to show: the Japanese text for a system reason, any other text as it is.
QString shownReason(const QString& text);

}  // namespace kumi
