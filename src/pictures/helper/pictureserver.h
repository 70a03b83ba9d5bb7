#pragma once

// The picture helper's side of pictures/pictureprotocol.h: opens the files the program passes,
// one at a time, and answers with their header's facts and their pixels.

#include <sys/resource.h>

namespace kumi::helper {

// Answers the program on `socket` until the program closes it; the process's exit status.
int servePictures(int socket);

// Lowers the soft limit of `resource` to `value` (or raises it, within the hard limit).
void limit(int resource, rlim_t value);

}  // namespace kumi::helper
