#pragma once

// Windows metafiles are drawn by libwmf in a helper program of our own, one process a call, ended
// when the file's time is up: a record whose cost cannot be known before libwmf runs it, a hang
// or a crash inside libwmf then costs the program nothing. Without the helper they are drawn in
// this process, within the same bounds as far as they can be kept there.

#include <QString>

namespace kumi {

inline constexpr char kMetafileHelperName[] = "kumishashin-metafile";

// Names the helper for programs that do not lie beside it (the tests and benchmarks of the build
// tree). Otherwise it is looked for beside the running program, then in ../lib/kumishashin.
void setMetafileHelper(const QString& program);
// The helper program in use; empty when there is none and metafiles are drawn in this process.
QString metafileHelper();

}  // namespace kumi
