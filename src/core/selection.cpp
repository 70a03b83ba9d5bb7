#include "core/selection.h"

#include "core/context.h"

namespace kumi {

void onSelectionLabelChanged(Context& ctx, const QString& caption)
{
    ctx.state.indexn2 = caption;
}

std::optional<int> selectedPictureNumber(const Context& ctx)
{
    bool ok = false;
    const int n = ctx.state.indexn2.trimmed().toInt(&ok);
    if (!ok || n < 1 || n > AppState::kMaxCells) return std::nullopt;
    return n;
}

}  // namespace kumi
