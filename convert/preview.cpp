#include "tintmill/preview.h"

#include "format.h"
#include "os_file.h"
#include "tintmill/file_error.h"

#include <cstdint>
#include <string_view>
#include <system_error>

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

struct FileStart {
    std::string bytes; // at most previewReadLimit
    bool whole = false;
};

// The start of a regular file; nothing when it cannot be opened or read, or is no longer a
// regular file.
std::optional<FileStart> readStart(const fs::path& file) {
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
    FileStart start;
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

std::string_view trimmed(std::string_view text) {
    constexpr std::string_view blanks = " \t";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// A whole number of at most three digits, up to `max`.
std::optional<int> smallNumber(std::string_view text, int max) {
    if (text.empty() || text.size() > 3)
        return std::nullopt;
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value <= max ? std::optional(value) : std::nullopt;
}

// Lines ended by CR LF, LF or a lone CR, as palettes from many programs have them.
class Lines {
public:
    explicit Lines(std::string_view text) : m_rest(text) {}

    std::optional<std::string_view> next() {
        if (m_rest.empty())
            return std::nullopt;
        ++m_number;
        const auto end = m_rest.find_first_of("\r\n");
        const std::string_view line = m_rest.substr(0, end);
        if (end == std::string_view::npos) {
            m_rest = {};
        } else {
            const bool crlf = m_rest.substr(end, 2) == "\r\n";
            m_rest.remove_prefix(end + (crlf ? 2 : 1));
        }
        return line;
    }
    int number() const { return m_number; }

private:
    std::string_view m_rest;
    int m_number = 0;
};

// The header's count is honoured here, unlike in the conversion: this says what the file
// holds, however it will be converted.
PalettePreview jascPreview(std::string_view body, bool whole) {
    Lines lines(body);
    lines.next(); // "JASC-PAL"
    lines.next(); // the version, "0100"
    const auto countLine = lines.next();
    const std::string ends = whole ? "the file ends" : "the file goes on beyond 16 KB";
    if (!countLine)
        return notAPalette(ends + " inside its header");
    const auto count = smallNumber(trimmed(*countLine), paletteEntryCount);
    if (!count || *count == 0)
        return notAPalette("line 3: " + quotedText(*countLine) + " is no colour count of 1 to 256");

    PalettePreview preview;
    while (preview.colours.size() < static_cast<std::size_t>(*count)) {
        const auto line = lines.next();
        // Where the read stopped inside the file, its last line may be cut.
        if (!line || (!whole && line->data() + line->size() == body.data() + body.size()))
            return notAPalette(ends + " after " + std::to_string(preview.colours.size()) + " of " +
                               colourCount(*count));
        // Three numbers, and perhaps a fourth (alpha) that some programs add.
        std::optional<int> values[4];
        int fields = 0;
        std::string_view rest = trimmed(*line);
        while (!rest.empty() && fields < 5) {
            const auto end = rest.find_first_of(" \t");
            if (fields < 4)
                values[fields] = smallNumber(rest.substr(0, end), 255);
            ++fields;
            rest = trimmed(end == std::string_view::npos ? std::string_view() : rest.substr(end));
        }
        if ((fields != 3 && fields != 4) || !values[0] || !values[1] || !values[2] ||
            (fields == 4 && !values[3]))
            return notAPalette("line " + std::to_string(lines.number()) +
                               ": expected three numbers 0-255, found " + quotedText(*line));
        preview.colours.push_back({static_cast<unsigned char>(*values[0]),
                                   static_cast<unsigned char>(*values[1]),
                                   static_cast<unsigned char>(*values[2])});
    }
    preview.caption = "JASC-PAL, " + colourCount(preview.colours.size());
    return preview;
}

std::uint32_t littleEndian(std::string_view bytes, std::size_t offset, int byteCount) {
    std::uint32_t value = 0;
    for (int i = 0; i < byteCount; ++i)
        value |= std::uint32_t(static_cast<unsigned char>(bytes[offset + i])) << (8 * i);
    return value;
}

// The colours of the "data" chunk, wherever it lies, with the count it gives.
PalettePreview riffPreview(std::string_view bytes, bool whole) {
    const std::string beyond = whole ? "the file ends" : "the file goes on beyond 16 KB";
    std::uint64_t at = 12;
    while (at + 8 <= bytes.size()) {
        const std::uint32_t size = littleEndian(bytes, at + 4, 4);
        if (bytes.substr(at, 4) != "data") {
            at += 8 + std::uint64_t(size) + (size & 1); // chunks are padded to an even size
            continue;
        }
        if (at + 12 > bytes.size())
            return notAPalette(beyond + " inside its data chunk");
        const std::uint32_t count = littleEndian(bytes, at + 10, 2);
        if (count == 0 || count > paletteEntryCount)
            return notAPalette("a RIFF palette of " + colourCount(count) +
                               "; 1 to 256 can be shown");
        const std::uint64_t first = at + 12;
        if (first + 4 * count > bytes.size())
            return notAPalette(beyond + " before its " + colourCount(count));
        PalettePreview preview;
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::size_t entry = first + 4 * i;
            preview.colours.push_back({static_cast<unsigned char>(bytes[entry]),
                                       static_cast<unsigned char>(bytes[entry + 1]),
                                       static_cast<unsigned char>(bytes[entry + 2])});
        }
        preview.caption = "RIFF palette, " + colourCount(count);
        return preview;
    }
    return notAPalette(whole ? "a RIFF palette without a data chunk"
                             : "a RIFF palette without a data chunk in its first 16 KB");
}

// As detectFormat tells the formats apart: RIFF, then JASC-PAL, then the size of raw RGB.
PalettePreview contentPreview(const FileStart& start) {
    const std::string_view bytes = start.bytes;
    if (bytes.size() >= 12 && bytes.starts_with("RIFF") && bytes.substr(8, 4) == "PAL ")
        return riffPreview(bytes, start.whole);
    constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
    const std::string_view body =
        bytes.starts_with(byteOrderMark) ? bytes.substr(byteOrderMark.size()) : bytes;
    if (body.starts_with("JASC-PAL"))
        return jascPreview(body, start.whole);
    constexpr std::size_t rawSize = 3 * paletteEntryCount;
    if (start.whole && bytes.size() >= rawSize && bytes.size() <= rawSize + 4) {
        PalettePreview preview;
        for (std::size_t i = 0; i < rawSize; i += 3)
            preview.colours.push_back({static_cast<unsigned char>(bytes[i]),
                                       static_cast<unsigned char>(bytes[i + 1]),
                                       static_cast<unsigned char>(bytes[i + 2])});
        preview.caption = "768 bytes of RGB";
        return preview;
    }
    if (bytes.empty())
        return notAPalette("the file is empty");
    const std::string size =
        start.whole ? std::to_string(bytes.size()) + (bytes.size() == 1 ? " byte" : " bytes")
                    : "over 16 KB";
    return notAPalette("neither JASC-PAL nor RIFF, and " + size + " rather than 768 bytes of RGB");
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
    return contentPreview(*start);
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
