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
    std::string bytes; // at most previewReadLimit
    bool whole = false;
};

// The start of a regular file; nothing when it cannot be opened or read, or is no longer a
// regular file.
std::optional<FirstBytes> readStart(const fs::path& file) {
    std::error_code error;
    os::FileKind kind = os::FileKind::regular;
    const auto handle = os::openForReading(file, kind, error);
    if (!handle)
        return std::nullopt;
    // One byte more than is kept, to know whether the file goes on.
    std::string buffer(previewReadLimit + 1, '\0');
    std::size_t size = 0;
    while (size < buffer.size()) {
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
    start.whole = size <= previewReadLimit;
    buffer.resize(start.whole ? size : previewReadLimit);
    start.bytes = std::move(buffer);
    return start;
}

std::string colourCount(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " colour" : " colours");
}

PalettePreview notAPalette(const std::string& reason) {
    return {{}, "Not a palette: " + reason};
}

// "JASC-PAL", "RIFF palette", "GIMP palette": the format as a caption names it.
std::string formatName(FormatTag format) {
    std::string name(formatInfo(format).title);
    if (format != FormatTag::JASC)
        name += " palette";
    name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    return name;
}

// "JASC-PAL, 16 colours", "RIFF palette, 256 colours", "768 bytes of RGB"; a format the
// desktop program does not convert says who does: "GIMP palette, 32 colours
// (tintmill-convert converts it)".
std::string captionOf(const ReadResult& read) {
    constexpr std::string_view otherProgram = " (tintmill-convert converts it)";
    if (read.format == FormatTag::SC) {
        // Content never tells a 6-bit VGA palette from a dark raw one; say it may be one.
        return read.mayBeVga ? "768 bytes of RGB, none above 63: perhaps a VGA palette" +
                                   std::string(otherProgram)
                             : "768 bytes of RGB";
    }
    std::string caption = formatName(read.format) + ", " + colourCount(read.colours.size());
    if (std::ranges::find(desktopFormats(), read.format) == desktopFormats().end())
        caption += otherProgram;
    return caption;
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
// reader; `name` is the file's name in messages.
PalettePreview contentPreview(const fs::path& name, const FirstBytes& start) {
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
    auto outcome = readAs(name, *format, start.bytes);
    if (!start.whole) {
        // Only the start was read, and any failure may be its end. A reading that stopped
        // before that end gives the same colours whatever follows; one that went on to it
        // sees a difference in what is added.
        const bool stoppedBefore = std::holds_alternative<ReadResult>(outcome) &&
                                   sameOutcome(outcome, readAs(name, *format, start.bytes + "x")) &&
                                   sameOutcome(outcome, readAs(name, *format, start.bytes + "\nx"));
        if (!stoppedBefore)
            return {{}, formatName(*format) + " over 16 KB, too long to preview"};
    }
    if (const auto* message = std::get_if<std::string>(&outcome))
        return notAPalette(*message);
    auto& read = std::get<ReadResult>(outcome);
    read.mayBeVga = mayBeVga;
    std::string caption = captionOf(read);
    return {std::move(read.colours), std::move(caption)};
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
    const auto start = readStart(file);
    if (!start)
        return std::nullopt; // gone, or replaced by something else, since it was looked up
    // Messages name the file as the panel beside its list would: by its name alone.
    return contentPreview(file.filename(), *start);
}

ConversionPreview previewConversion(const std::filesystem::path& source, FormatTag sourceType) {
    // The conversion's own words for what it refuses to open.
    switch (kindOf(source)) {
    case Kind::folder:
        return {{}, displayName(source) + " is a folder, not a palette file"};
    case Kind::other:
        return {{}, displayName(source) + " is not a regular file"};
    case Kind::regular: {
        // The binary readers stop after 768 or 1048 bytes; a text can go on and on.
        std::error_code error;
        if (sourceType == FormatTag::JASC && fs::file_size(source, error) > previewReadLimit &&
            !error)
            return {{}, displayName(source) + " is over 16 KB, too long to preview"};
        break;
    }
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
