// Arbitrary bytes as a JASC-PAL source, converted to each other format. A successful
// conversion must also survive the way back unchanged.
#include "fuzz_support.h"

using namespace tintmill;
using namespace tintmill::fuzzing;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path source = folder() / "source.pal";
    writeInput(source, data, size);
    for (const FormatTag to : desktopFormats()) {
        if (to == FormatTag::JASC)
            continue;
        const fs::path dest = folder() / "dest.pal";
        if (!convertAndCheck(source, FormatTag::JASC, to))
            continue;
        // Read what a success wrote, as JASC-PAL and back: the same palette must come out.
        runPass(source, FormatTag::JASC, dest, to);
        const fs::path text = folder() / "text.pal";
        const fs::path again = folder() / "again.pal";
        runPass(dest, to, text, FormatTag::JASC);
        runPass(text, FormatTag::JASC, again, to);
        check(readFile(again) == readFile(dest), "a read palette converts back unchanged");
        fs::remove(dest);
        fs::remove(text);
        fs::remove(again);
    }
    fs::remove(source);
    return 0;
}
