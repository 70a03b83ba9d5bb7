#pragma once

// Running the metafile helper program (helper/metafilemain.cpp) for one request: started, given
// the request, read back, and ended when it has worked the time the file has left. Internal to
// pictures/.

#include "metafileprotocol.h"

#include <QString>

#include <chrono>
#include <optional>

namespace kumi::detail {

// An answer that is a fault, and the one for a file whose time is up.
Metafile failed(PictureFault fault, const QString& error);
Metafile tooSlow();

// The helper's answer, or nothing when the helper could not be started at all. `limit`: the
// processor time it may take (a helper that has not answered a little after that time has
// passed, on a busy machine or waiting on something, is ended too); `work` receives the
// processor time it took.
std::optional<Metafile> inHelper(const QString& program, const MetafileRequest& request,
                                 std::chrono::steady_clock::duration limit,
                                 std::chrono::steady_clock::duration& work);

}  // namespace kumi::detail
