// The command line's tolerant JASC-PAL reader against the desktop program's: any file that
// begins with the standard 21-character header and that the desktop reader reads must give
// the same 256 colours through the tolerant reader. The input is what follows the header;
// read alone, by content, it must fail with nothing but a ConversionError.
#include "fuzz_support.h"
#include "tintmill/palette.h"

#include <cstdio>
#include <optional>
#include <string>

using namespace tintmill;
using namespace tintmill::fuzzing;

namespace {

// The tolerant reader refuses a line beyond this by design, so that no line is read to its
// end; such files are left out of the comparison.
constexpr std::size_t maxLine = 1024;

bool hasLongLine(const std::string& text) {
    std::size_t length = 0;
    for (const char c : text) {
        length = c == '\r' || c == '\n' ? 0 : length + 1;
        if (length > maxLine)
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    const fs::path source = folder() / "source.pal";

    writeFile(source, body);
    try {
        readPalette({source, std::nullopt}, std::nullopt);
    } catch (const ConversionError&) {
    } catch (...) {
        check(false, "only a ConversionError leaves the tolerant readers");
    }

    const std::string file = std::string(jascHeader) + body;
    if (hasLongLine(file)) {
        fs::remove(source);
        return 0;
    }
    writeFile(source, file);
    const fs::path dest = folder() / "desktop.pal";
    bool desktopRead = true;
    try {
        runPass(source, FormatTag::JASC, dest, FormatTag::SC);
    } catch (const ConversionError&) {
        desktopRead = false;
    }
    if (desktopRead) {
        const std::string desktop = readFile(dest);
        PaletteColours tolerant;
        try {
            tolerant = readPalette({source, std::nullopt}, FormatTag::JASC).colours;
        } catch (const ConversionError& error) {
            std::fprintf(stderr, "tolerant reader: %s\n", error.what());
            check(false, "the tolerant reader reads what the desktop reader reads");
        }
        check(tolerant.size() == 256, "256 colours, as the header says");
        std::string bytes;
        for (const PaletteEntry& e : tolerant)
            bytes +=
                {static_cast<char>(e.red), static_cast<char>(e.green), static_cast<char>(e.blue)};
        check(bytes == desktop, "the same colours as the desktop reader");
        fs::remove(dest);
    }
    fs::remove(source);
    return 0;
}
