#include "tintmill/palette.h"

#include "byte_source.h"
#include "format.h"
#include "palette_input.h"
#include "replacement_file.h"
#include "tintmill/file_error.h"
#include "tintmill/text_paths.h"

#include <algorithm>
#include <array>
#include <new>
#include <system_error>

namespace tintmill {

namespace {

// The first bytes of a source, for telling its format by content.
class StartOfSource {
public:
    explicit StartOfSource(const PaletteSource& source) {
        std::size_t size = 0;
        if (source.bytes) {
            size = std::min(source.bytes->size(), m_bytes.size());
            std::copy_n(source.bytes->begin(), size, m_bytes.begin());
        } else {
            ByteSource file(source.path);
            for (int byte; size < m_bytes.size() && (byte = file.next()) != ByteSource::endOfFile;)
                m_bytes[size++] = static_cast<char>(byte);
        }
        m_start = {.bytes = {m_bytes.data(), std::min(size, FileStart::maxLength)},
                   .whole = size <= FileStart::maxLength};
    }
    const FileStart& start() const { return m_start; }

private:
    std::array<char, FileStart::maxLength + 1> m_bytes{};
    FileStart m_start;
};

std::optional<FormatTag> formatOf(const FileStart& start) {
    for (const FormatTag tag : allFormats()) {
        if (paletteFormat(tag).matches(start))
            return tag;
    }
    return std::nullopt;
}

// Taken for raw, though every value is at most 63, as a 6-bit VGA palette's are.
bool mayBeVga(const FileStart& start, FormatTag detected) {
    constexpr std::size_t tableSize = 3 * maxPaletteColours;
    return detected == FormatTag::SC && start.bytes.size() >= tableSize &&
           std::ranges::all_of(start.bytes.substr(0, tableSize),
                               [](char c) { return static_cast<unsigned char>(c) <= 63; });
}

// "p.pal does not look like RIFF (RIFF at its start and PAL at offset 8); it looks like
// JASC-PAL"
[[noreturn]] void failNotLike(const PaletteSource& source, const PaletteFormat& named,
                              const FileStart& start) {
    std::string message = displayName(source.path) + " does not look like " +
                          std::string(named.info.title) + " (" + std::string(named.looksLike) +
                          "); ";
    if (const auto other = formatOf(start)) {
        message += "it looks like " + std::string(formatInfo(*other).title);
    } else {
        message += "it looks like no palette format (" +
                   (start.whole ? std::to_string(start.bytes.size()) + " bytes"
                                : "more than " + std::to_string(FileStart::maxLength) + " bytes") +
                   ")";
    }
    throw ConversionError(message);
}

// Whatever a hostile file or a failing system does, only a ConversionError leaves.
template <typename Run> auto guarded(const std::filesystem::path& source, Run run) {
    try {
        return run();
    } catch (const std::bad_alloc&) {
        throw ConversionError("Not enough memory to convert " + displayName(source));
    } catch (const std::system_error& error) {
        throw ConversionError("Cannot convert " + displayName(source) + ": " +
                              error.code().message());
    }
}

} // namespace

std::optional<FormatTag> detectPaletteFormat(const PaletteSource& source, bool* vga) {
    return guarded(source.path, [&] {
        const StartOfSource start(source);
        const auto tag = formatOf(start.start());
        if (vga)
            *vga = tag && mayBeVga(start.start(), *tag);
        return tag;
    });
}

ReadResult readPalette(const PaletteSource& source, std::optional<FormatTag> from) {
    return guarded(source.path, [&] {
        const StartOfSource start(source);
        ReadResult result{};
        if (from) {
            const PaletteFormat& named = paletteFormat(*from);
            if (!(named.fits ? named.fits : named.matches)(start.start()))
                failNotLike(source, named, start.start());
            result.format = *from;
        } else {
            const auto detected = formatOf(start.start());
            if (!detected)
                throw ConversionError(displayName(source.path) + " looks like no palette format");
            result.format = *detected;
            result.mayBeVga = mayBeVga(start.start(), *detected);
        }
        PaletteInput input(source);
        result.colours = paletteFormat(result.format).readPalette(input);
        return result;
    });
}

std::string paletteBytes(const PaletteColours& colours, FormatTag to, std::string_view name) {
    return paletteFormat(to).writePalette(colours, name);
}

std::size_t coloursWritten(FormatTag to, std::size_t count) {
    return paletteFormat(to).fixedSize ? maxPaletteColours : count;
}

ConversionReport convertPalette(const PaletteSource& source, std::optional<FormatTag> from,
                                const std::filesystem::path& dest, FormatTag to,
                                PassOptions options) {
    const ReadResult read = readPalette(source, from);
    guarded(source.path, [&] {
        const std::string bytes = paletteBytes(read.colours, to, utf8(dest.stem()));
        ReplacementFile file(dest, options);
        file.write(bytes);
        file.commit();
    });
    return {.from = read.format,
            .coloursRead = read.colours.size(),
            .coloursWritten = coloursWritten(to, read.colours.size()),
            .mayBeVga = read.mayBeVga};
}

} // namespace tintmill
