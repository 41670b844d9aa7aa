// Zip archives, as Krita, Procreate and SwatchBooker keep their palettes: our own bounded
// reading of the central directory (a table of offsets), and zlib for inflating and deflating.
// Internal.
//
// Nothing an archive says is believed before it is checked against the bytes there are: the
// directory must lie within the file, each member's data within the file and before the
// directory, and a member's inflated size is bounded, as is its ratio to its compressed size,
// before any memory is set aside for it; inflating stops at the size the directory declares.
#pragma once

#ifndef TINTMILL_CONVERT_INTERNALS
#error "internal to the conversion library; programs include its headers in tintmill/"
#endif

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tintmill {

class PaletteInput;

// The largest archive read: far beyond any palette's, and little enough to hold.
inline constexpr std::uint64_t maxZipArchiveBytes = 64 << 20;
// The largest member inflated: the XML of the longest palette fits many times.
inline constexpr std::uint64_t maxZipMemberBytes = 32 << 20;
// Past this many bytes, a member may inflate to at most this many times its compressed size.
// Text deflates to a tenth or so; only a member made to explode (a zip bomb) gets near
// deflate's limit of about 1000.
inline constexpr std::uint64_t maxZipRatio = 200;
inline constexpr std::uint64_t zipRatioFreeBytes = 1 << 20;
// A palette's archive holds a handful of members.
inline constexpr std::size_t maxZipEntries = 1024;

// Why an archive cannot be read, as a user reads it, without the file's name.
class ZipError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr std::string_view zipSignature{"PK\x03\x04", 4};
inline constexpr std::string_view emptyZipSignature{"PK\x05\x06", 4};

// Whether bytes starting so are a zip archive's.
bool looksZip(std::string_view start);

// A member whose local header lies within the first bytes of an archive, as detection sees it.
struct ZipStartMember {
    std::string name;
    // The member's content where it is whole within those bytes and small (stored, or
    // deflated and inflated here up to a few hundred bytes); nullopt otherwise.
    std::optional<std::string> smallContent;
};

// The members whose local headers follow one another from the archive's first byte within
// `start`, in order; stops at the first that does not fit or says no size.
std::vector<ZipStartMember> zipMembersAtStart(std::string_view start);

class ZipReader {
public:
    // Reads the whole archive from `input` (at most maxZipArchiveBytes) and its central
    // directory; throws ZipError.
    explicit ZipReader(PaletteInput& input);
    // The same for an archive in memory.
    explicit ZipReader(std::string bytes);

    struct Entry {
        std::string name;
        std::uint16_t method;
        std::uint16_t flags;
        std::uint32_t crc;
        std::uint64_t compressedSize;
        std::uint64_t size;
        std::uint64_t localOffset;
    };

    const std::vector<Entry>& entries() const { return m_entries; }
    // The first entry named exactly `name`, or null.
    const Entry* find(std::string_view name) const;
    // The member's content, checked against its size and CRC; throws ZipError.
    std::string read(const Entry& entry) const;

private:
    void readDirectory();

    std::string m_bytes;
    std::vector<Entry> m_entries;
    std::uint64_t m_directoryOffset = 0;
};

// The member `name` of the archive that `input` holds, read whole: at most `mostBytes`. Its
// problems are thrown as ConversionError naming the file; an archive without the member is
// "a zip archive that holds no palette".
std::string paletteMember(PaletteInput& input, std::string_view name,
                          std::uint64_t mostBytes = maxZipMemberBytes);

// Writes an archive in memory: each member's local header, its data, then the central
// directory. Times are all 1980-01-01 00:00, so the same palette gives the same bytes.
class ZipWriter {
public:
    enum class Method { stored, deflated };

    void add(std::string_view name, std::string_view content, Method method);
    // The archive; the writer is left empty.
    std::string finish();

private:
    std::string m_bytes;
    std::string m_directory;
    std::uint16_t m_count = 0;
};

} // namespace tintmill
