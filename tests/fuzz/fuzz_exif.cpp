// libFuzzer target for the EXIF reader (pictures/exif.h): every block a file could hold.
//   cmake --preset fuzz && cmake --build --preset fuzz
//   build/fuzz/tests/fuzz/fuzz_exif -max_total_time=600 build/fuzz/exif-corpus
// Built only with clang (-fsanitize=fuzzer), with the address and undefined-behaviour sanitizers.

#include "pictures/exif.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const kumi::detail::ExifFacts facts = kumi::detail::readExif(data, size);
    if (facts.orientation < 1 || facts.orientation > 8) std::abort();
    if (facts.interoperability.size() > 4) std::abort();
    kumi::detail::tiffFirstDirectoryHas(
        QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)), 0xC612);
    return 0;
}
