#pragma once

namespace kumi {

// Pictures come and go in the hundreds (a sheet's cells, the viewer's pictures, their decoding
// buffers). Left to itself the C library keeps what they freed for later and the program stays
// as big as its largest sheet. Called once at start: every block of 128 KiB or more, that is
// every picture buffer but the smallest cells, gets memory of its own that goes back to the
// system the moment it is freed.
void returnLargeBlocksWhenFreed();

// Hands memory that is free but still held (smaller blocks, on every thread's heap) back to the
// system; after the sheet lost many cells at once.
void releaseFreedMemory();

}  // namespace kumi
