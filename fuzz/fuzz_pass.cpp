// The pass over arbitrary bytes in every direction: the first byte picks the pair of
// formats (equal pairs included) and whether the destination exists beforehand; the rest
// is the source file.
#include "fuzz_support.h"

using namespace tintmill;
using namespace tintmill::fuzzing;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const auto tags = desktopFormats();
    const std::size_t count = tags.size();
    const FormatTag from = tags[data[0] % count];
    const FormatTag to = tags[data[0] / count % count];
    const bool existingDestination = data[0] / (count * count) % 2 == 1;
    const fs::path source = folder() / "source.pal";
    writeInput(source, data + 1, size - 1);
    convertAndCheck(source, from, to, existingDestination);
    fs::remove(source);
    return 0;
}
