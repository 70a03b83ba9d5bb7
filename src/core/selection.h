#pragma once

#include <QString>
#include <optional>

namespace kumi {

class Context;

// The selected picture. A double-click on a cell writes its number into the caption of
// Form1.Label2 and a removal or a clear empties it; every change of that caption is copied into
// indexn2 (onSelectionLabelChanged, its change handler).

void onSelectionLabelChanged(Context& ctx, const QString& caption);

// The number of the selected picture, 1 to AppState::kMaxCells, read from indexn2; empty when
// nothing is selected or the text names no picture. Every command that acts on the selected
// picture reads it here; whether a cell still stands under it is the command's to check.
std::optional<int> selectedPictureNumber(const Context& ctx);

}  // namespace kumi
