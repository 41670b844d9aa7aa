// The pass over arbitrary bytes in every direction: the first byte picks the pair of
// formats (equal pairs included), the rest is the source file.
#include "fuzz_support.h"

using namespace tintmill;
using namespace tintmill::fuzzing;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    constexpr FormatTag tags[] = {FormatTag::JASC, FormatTag::MS, FormatTag::SC};
    const FormatTag from = tags[data[0] % 3];
    const FormatTag to = tags[data[0] / 3 % 3];
    const fs::path source = folder() / "source.pal";
    writeInput(source, data + 1, size - 1);
    convertAndCheck(source, from, to);
    fs::remove(source);
    return 0;
}
