#include "tintmill/preview.h"

#include "formats/format.h"
#include "os/os_file.h"
#include "tintmill/file_error.h"
#include "tintmill/palette.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <system_error>
#include <variant>

namespace tintmill {

namespace {

namespace fs = std::filesystem;

enum class Kind { regular, folder, other, missing };

// Looked up before anything is opened: opening a FIFO or a device, even without waiting on
// it, can wake a writer or start a device.
Kind kindOf(const fs::path& file) {
    std::error_code error;
    const fs::file_status status = fs::status(file, error);
    if (error || !fs::exists(status))
        return Kind::missing;
    if (fs::is_regular_file(status))
        return Kind::regular;
    return fs::is_directory(status) ? Kind::folder : Kind::other;
}

struct FirstBytes {
    std::string bytes; // at most the limit it was read with
    bool whole = false;
};

// The start of a regular file, up to `limit` bytes; nothing when it cannot be opened or read,
// or is no longer a regular file.
std::optional<FirstBytes> readStart(const fs::path& file, std::size_t limit) {
    std::error_code error;
    os::FileKind kind = os::FileKind::regular;
    const auto handle = os::openForReading(file, kind, error);
    if (!handle)
        return std::nullopt;
    // One byte more than is kept, to know whether the file goes on. A long read grows its
    // buffer as the file goes on, so that a small file costs little.
    std::string buffer(std::min<std::size_t>(limit + 1, previewReadLimit + 1), '\0');
    std::size_t size = 0;
    for (;;) {
        if (size == buffer.size()) {
            if (buffer.size() == limit + 1)
                break;
            buffer.resize(std::min(buffer.size() * 4, limit + 1));
        }
        const std::size_t got =
            os::readSome(*handle, reinterpret_cast<unsigned char*>(buffer.data()) + size,
                         buffer.size() - size, error);
        if (error) {
            os::closeQuietly(*handle);
            return std::nullopt;
        }
        if (got == 0)
            break;
        size += got;
    }
    os::closeQuietly(*handle);
    FirstBytes start;
    start.whole = size <= limit;
    buffer.resize(start.whole ? size : limit);
    start.bytes = std::move(buffer);
    return start;
}

std::string colourCount(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " colour" : " colours");
}

// A caption without colours.
PalettePreview captionOnly(std::string caption) {
    PalettePreview preview;
    preview.caption = std::move(caption);
    return preview;
}

PalettePreview notAPalette(const std::string& reason) {
    return captionOnly("Not a palette: " + reason);
}

// "JASC-PAL", "RIFF palette", "GIMP palette": the format as a caption names it.
std::string formatName(FormatTag format) {
    std::string name(formatInfo(format).title);
    if (format != FormatTag::JASC)
        name += " palette";
    name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    return name;
}

struct PngSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The size in a PNG file's header, which its first chunk holds.
std::optional<PngSize> pngSize(std::string_view bytes) {
    if (bytes.size() < 24 || bytes.substr(12, 4) != "IHDR")
        return std::nullopt;
    const auto bigEndian = [bytes](std::size_t at) {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < 4; ++i)
            value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
        return value;
    };
    return PngSize{bigEndian(16), bigEndian(20)};
}

// "a PNG picture of 640 x 480 pixels", or "a PNG picture" when its header does not say.
std::string pngPicture(std::string_view bytes) {
    const auto size = pngSize(bytes);
    if (!size)
        return "a PNG picture";
    return "a PNG picture of " + std::to_string(size->width) + " x " +
           std::to_string(size->height) + " pixels";
}

// "JASC-PAL, 16 colours", "RIFF palette, 256 colours", "768 bytes of RGB", "GIMP palette,
// 32 colours"; a PNG file, which may hold any picture, is called one.
std::string captionOf(const ReadResult& read, std::string_view bytes) {
    if (read.format == FormatTag::SC) {
        // Content never tells a 6-bit VGA palette from a dark raw one; say it may be one.
        return read.mayBeVga ? "768 bytes of RGB, none above 63: perhaps a VGA palette"
                             : "768 bytes of RGB";
    }
    if (read.format == FormatTag::PNG) {
        std::string picture = pngPicture(bytes);
        picture[0] = 'A';
        return picture + ", " + colourCount(read.colours.size());
    }
    return formatName(read.format) + ", " + colourCount(read.colours.size());
}

// Whether the streaming pass of `format` reads `colours` from `file`: 256 of them, the same.
bool passReadsTheSame(const fs::path& file, FormatTag format,
                      const std::vector<PaletteEntry>& colours) {
    if (std::ranges::find(desktopFormats(), format) == desktopFormats().end() ||
        colours.size() != paletteEntryCount)
        return false;
    return previewConversion(file, format).colours == colours;
}

// What the command line's reader makes of `bytes`, or the sentence it fails with.
std::variant<ReadResult, std::string> readAs(const fs::path& name, FormatTag format,
                                             std::string bytes) {
    try {
        return readPalette({.path = name, .bytes = std::move(bytes)}, format);
    } catch (const ConversionError& error) {
        return std::string(error.what());
    }
}

bool sameOutcome(const std::variant<ReadResult, std::string>& a,
                 const std::variant<ReadResult, std::string>& b) {
    if (a.index() != b.index())
        return false;
    if (const auto* message = std::get_if<std::string>(&a))
        return *message == std::get<std::string>(b);
    return std::get<ReadResult>(a).colours == std::get<ReadResult>(b).colours;
}

// The format of `start`, found as the command line finds it, read by the command line's
// reader; `name` is the file's name in messages. `file` is read on when a palette format
// goes on beyond `start`.
PalettePreview contentPreview(const fs::path& file, const fs::path& name, FirstBytes start) {
    if (start.bytes.empty())
        return notAPalette("the file is empty");
    bool mayBeVga = false;
    std::optional<FormatTag> format;
    try {
        format = detectPaletteFormat({.path = name, .bytes = start.bytes}, &mayBeVga);
    } catch (const ConversionError& error) {
        return notAPalette(error.what());
    }
    if (!format) {
        // What it is instead, where its first bytes tell: "a JPEG picture".
        if (const auto kind = sourceKind({.path = name, .bytes = start.bytes}))
            return notAPalette("it is " + *kind);
        const std::size_t size = start.bytes.size();
        return notAPalette(start.whole ? "no palette format fits its " + std::to_string(size) +
                                             (size == 1 ? " byte" : " bytes")
                                       : "no palette format starts so");
    }
    if (*format == FormatTag::PNG) {
        // A photo is no palette image; decoding it would only hold up the next preview.
        const auto size = pngSize(start.bytes);
        if (size && std::uint64_t{size->width} * size->height > previewPixelLimit) {
            std::string picture = pngPicture(start.bytes);
            picture[0] = 'A';
            return captionOnly(picture + ", too large to preview as a palette");
        }
    }
    if (!start.whole) {
        // The format goes on: read as much of it as the command line would.
        auto longer = readStart(file, previewLongReadLimit);
        if (!longer)
            return notAPalette("the file cannot be read");
        start = std::move(*longer);
    }
    auto outcome = readAs(name, *format, start.bytes);
    if (!start.whole) {
        // Only the start was read, and any failure may be its end. A reading that stopped
        // before that end gives the same colours whatever follows; one that went on to it
        // sees a difference in what is added.
        const bool stoppedBefore = std::holds_alternative<ReadResult>(outcome) &&
                                   sameOutcome(outcome, readAs(name, *format, start.bytes + "x")) &&
                                   sameOutcome(outcome, readAs(name, *format, start.bytes + "\nx"));
        if (!stoppedBefore)
            return captionOnly(formatName(*format) + " over " +
                               std::to_string(previewLongReadLimit >> 20) +
                               " MB, too long to preview");
    }
    if (const auto* message = std::get_if<std::string>(&outcome)) {
        if (*format == FormatTag::PNG)
            return notAPalette(pngPicture(start.bytes) + "; " + *message);
        return notAPalette(*message);
    }
    auto& read = std::get<ReadResult>(outcome);
    read.mayBeVga = mayBeVga;
    PalettePreview preview;
    preview.caption = captionOf(read, start.bytes);
    preview.format = read.format;
    preview.passReadsTheSame = passReadsTheSame(file, read.format, read.colours);
    preview.mayBeVga = mayBeVga;
    preview.colours = std::move(read.colours);
    return preview;
}

} // namespace

std::optional<PalettePreview> previewPalette(const std::filesystem::path& file) {
    switch (kindOf(file)) {
    case Kind::regular:
        break;
    case Kind::other:
        return notAPalette("not a regular file");
    case Kind::folder:
    case Kind::missing:
        return std::nullopt;
    }
    auto start = readStart(file, previewReadLimit);
    if (!start)
        return std::nullopt; // gone, or replaced by something else, since it was looked up
    // Messages name the file as the panel beside its list would: by its name alone.
    return contentPreview(file, file.filename(), std::move(*start));
}

ConversionPreview previewConversion(const std::filesystem::path& source, FormatTag sourceType) {
    // The conversion's own words for what it refuses to open.
    switch (kindOf(source)) {
    case Kind::folder:
        return {{}, displayName(source) + " is a folder, not a palette file"};
    case Kind::other:
        return {{}, displayName(source) + " is not a regular file"};
    case Kind::regular:
    case Kind::missing:
        break; // the reader says what a conversion would
    }
    ConversionPreview preview;
    try {
        const auto reader = paletteFormat(sourceType).openSource(source);
        reader->skipHeader();
        for (int i = 0; i < paletteEntryCount; ++i)
            preview.colours.push_back(reader->readEntry(i));
        reader->close();
    } catch (const std::exception& error) {
        return {{}, error.what()};
    }
    return preview;
}

} // namespace tintmill
