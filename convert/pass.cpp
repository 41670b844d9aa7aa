#include "convert/pass.h"

#include "convert/byte_source.h"
#include "convert/file_error.h"
#include "convert/format.h"
#include "convert/os_file.h"

#include <array>
#include <new>
#include <string_view>
#include <system_error>

namespace tintmill {

namespace {

struct DirectedConversion {
    const PaletteFormat& source;
    const PaletteFormat& destination;
};

// Tried in this order; the first pair that matches runs. Equal tags match none.
const std::array<DirectedConversion, 6> directedConversions{{
    {jascFormat, rawFormat},
    {rawFormat, jascFormat},
    {rawFormat, riffFormat},
    {riffFormat, rawFormat},
    {jascFormat, riffFormat},
    {riffFormat, jascFormat},
}};

const PaletteFormat& formatFor(FormatTag tag) {
    switch (tag) {
    case FormatTag::JASC:
        return jascFormat;
    case FormatTag::MS:
        return riffFormat;
    case FormatTag::SC:
        break;
    }
    return rawFormat;
}

void convertOnce(const DirectedConversion& conversion, const std::filesystem::path& source,
                 const std::filesystem::path& dest, const PassOptions& options) {
    const auto reader = conversion.source.openSource(source);
    const auto writer = conversion.destination.openDestination(dest, options);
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
void convert(const DirectedConversion& conversion, const std::filesystem::path& source,
             const std::filesystem::path& dest, PassOptions options) {
    try {
        convertOnce(conversion, source, dest, options);
    } catch (const std::bad_alloc&) {
        throw ConversionError("Not enough memory to convert " + displayName(source));
    } catch (const std::system_error& error) {
        throw ConversionError("Cannot convert " + displayName(source) + ": " +
                              error.code().message());
    }
}

} // namespace

std::string_view formatTagText(FormatTag tag) {
    switch (tag) {
    case FormatTag::JASC:
        return "JASC";
    case FormatTag::MS:
        return "MS";
    case FormatTag::SC:
        return "SC";
    }
    return {};
}

std::optional<FormatTag> formatTagFromText(std::string_view text) {
    for (const FormatTag tag : {FormatTag::JASC, FormatTag::MS, FormatTag::SC}) {
        if (formatTagText(tag) == text)
            return tag;
    }
    return std::nullopt;
}

void runPass(const std::filesystem::path& source, FormatTag sourceType,
             const std::filesystem::path& dest, FormatTag destType, PassOptions options) {
    for (const DirectedConversion& conversion : directedConversions) {
        if (conversion.source.tag == sourceType && conversion.destination.tag == destType) {
            convert(conversion, source, dest, options);
            return;
        }
    }
}

void rewritePalette(const std::filesystem::path& source, FormatTag sourceType,
                    const std::filesystem::path& dest, FormatTag destType, PassOptions options) {
    convert({formatFor(sourceType), formatFor(destType)}, source, dest, options);
}

std::optional<FormatTag> detectFormat(const std::filesystem::path& file) {
    // Enough to tell a raw palette with a trailer from anything longer.
    constexpr std::size_t rawMin = 768;
    constexpr std::size_t rawMax = 772;
    std::array<char, rawMax + 1> start{};
    std::size_t size = 0;
    {
        ByteSource source(file);
        for (int byte; size < start.size() && (byte = source.next()) != ByteSource::endOfFile;)
            start[size++] = static_cast<char>(byte);
    }
    const std::string_view text(start.data(), size);
    if (text.size() >= 12 && text.starts_with("RIFF") && text.substr(8, 4) == "PAL ")
        return FormatTag::MS;
    constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
    const std::string_view body =
        text.starts_with(byteOrderMark) ? text.substr(byteOrderMark.size()) : text;
    if (body.starts_with("JASC-PAL"))
        return FormatTag::JASC;
    if (size >= rawMin && size <= rawMax)
        return FormatTag::SC;
    return std::nullopt;
}

void syncFolder(const std::filesystem::path& folder) {
    if (const std::error_code error = os::syncFolder(folder.empty() ? "." : folder))
        throwFileError("sync", folder, error);
}

} // namespace tintmill
