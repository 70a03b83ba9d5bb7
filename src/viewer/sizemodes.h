#pragma once

#include <QString>

namespace kumi {

class Context;

// "１枚拡大" (Form1.Command8): opens the picture selected on the sheet in the viewer, sized by
// the current size mode.
void openSelectedPicture(Context& ctx);

// The size-mode menu shows11(index), 0 to 5.
void chooseSizeMode(Context& ctx, int index);

// The remarks menu m731(index): 0 no labels, 1 every label, 2 the number label only.
void chooseRemarks(Context& ctx, int index);

inline const QString kViewerCaption = QStringLiteral("１画像拡大表示");
// Number label prefixes: written by the open command, the size modes and the slide show, and by
// a step of the viewer. Both are five characters long before the number.
inline const QString kOpenedNumberPrefix = QStringLiteral("  N0. ");
inline const QString kSteppedNumberPrefix = QStringLiteral("  NO.");

}  // namespace kumi
