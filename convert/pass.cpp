#include "tintmill/pass.h"

#include "formats/format.h"
#include "guarded.h"
#include "input/byte_source.h"
#include "tintmill/file_error.h"

#include <algorithm>
#include <array>
#include <new>
#include <system_error>

namespace tintmill {

namespace {

// "JASC-PAL, RIFF and raw": the formats the pass converts, as the table names them.
std::string passFormatTitles() {
    const auto tags = desktopFormats();
    std::string titles;
    for (std::size_t i = 0; i < tags.size(); ++i) {
        titles += i == 0 ? "" : i + 1 == tags.size() ? " and " : ", ";
        titles += formatInfo(tags[i]).title;
    }
    return titles;
}

void convertOnce(const PaletteFormat& from, const std::filesystem::path& source,
                 const PaletteFormat& to, const std::filesystem::path& dest, PassOptions options) {
    // The command line's other formats are converted whole (convertPalette).
    for (const PaletteFormat* format : {&from, &to}) {
        if (!format->openSource || !format->openDestination)
            throw ConversionError("the pass converts " + passFormatTitles() + " palettes, not " +
                                  std::string(format->info.title));
    }
    const auto reader = from.openSource(source);
    const auto writer = to.openDestination(dest, options);
    writer->writeHeader();
    reader->skipHeader();
    for (int i = 0; i < paletteEntryCount; ++i) {
        const PaletteEntry entry = reader->readEntry(i);
        writer->writeEntry(i, entry);
    }
    reader->close();
    writer->close();
}

// Whatever a hostile file or a failing system does, only a ConversionError leaves the pass.
void convert(const std::filesystem::path& source, FormatTag sourceType,
             const std::filesystem::path& dest, FormatTag destType, PassOptions options) {
    guarded(source, [&] {
        convertOnce(paletteFormat(sourceType), source, paletteFormat(destType), dest, options);
    });
}

} // namespace

void runPass(const std::filesystem::path& source, FormatTag sourceType,
             const std::filesystem::path& dest, FormatTag destType, PassOptions options) {
    // Equal types are nothing to convert: no file is opened, created or touched.
    if (sourceType != destType)
        convert(source, sourceType, dest, destType, options);
}

void rewritePalette(const std::filesystem::path& source, FormatTag sourceType,
                    const std::filesystem::path& dest, FormatTag destType, PassOptions options) {
    convert(source, sourceType, dest, destType, options);
}

} // namespace tintmill
