/*
 * Reads and writes zip archives held wholly in memory. ZipReader takes in the whole archive up to
 * a size cap and finds the end record by scanning back from the file's end. It checks the central
 * directory against the bytes actually present and keeps one Entry per member. read() then checks
 * a single entry before inflating it and comparing its CRC. zipMembersAtStart walks local headers
 * from the first byte for detection and inflates no more than a few hundred bytes. ZipWriter puts
 * local records in m_bytes and directory records in m_directory, and finish() joins the two under
 * an end record.
 */
#include "formats/zip_archive.h"

#include "input/palette_input.h"
#include "tintmill/types.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace tintmill {

namespace {

// Each signature read little-endian is "PK" followed by two bytes. The sizes are the fixed part of
// each record; the name, extra field and comment lengths come on top of them.
constexpr std::uint32_t localHeaderSignature = 0x04034b50;
constexpr std::uint32_t directoryHeaderSignature = 0x02014b50;
constexpr std::uint32_t endSignature = 0x06054b50;
constexpr std::size_t localHeaderSize = 30;
constexpr std::size_t directoryHeaderSize = 46;
constexpr std::size_t endSize = 22;
constexpr std::size_t mostCommentBytes = 0xFFFF;
constexpr std::uint16_t storedMethod = 0;
constexpr std::uint16_t deflatedMethod = 8;
constexpr std::uint16_t encryptedFlag = 0x0001;
// This flag means the local header's sizes are not given there, because the real sizes follow the
// data.
constexpr std::uint16_t sizesAfterDataFlag = 0x0008;
constexpr std::uint16_t utf8NamesFlag = 0x0800;
// Detection inflates no more of a member than this.
constexpr std::size_t mostStartContent = 256;

// Takes the lowest byte first, so the bytes 50 4B 03 04 give 0x04034B50. The caller must make sure
// that at + byteCount lies within `bytes`.
std::uint32_t littleEndian(std::string_view bytes, std::size_t at, int byteCount) {
    std::uint32_t value = 0;
    for (int i = byteCount - 1; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

// Appends the lowest byte first, so 0x0021 with a byteCount of 2 appends 21 00.
void putLittleEndian(std::string& out, std::uint32_t value, int byteCount) {
    for (int i = 0; i < byteCount; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xff);
}

std::uint32_t crcOf(std::string_view bytes) {
    // crc32 with no data returns the starting value. Each piece then carries the running CRC
    // forward.
    uLong crc = crc32(0, nullptr, 0);
    // zlib takes at most a uInt at a time.
    for (std::size_t done = 0; done < bytes.size();) {
        const auto piece = static_cast<uInt>(
            std::min<std::size_t>(bytes.size() - done, std::numeric_limits<uInt>::max()));
        crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes.data() + done), piece);
        done += piece;
    }
    return static_cast<std::uint32_t>(crc);
}

// Raw deflate data (no zlib header) inflated into exactly `size` bytes: fewer, or data that
// goes on past them, is refused. Nothing beyond `size` is ever set aside.
std::optional<std::string> inflated(std::string_view data, std::size_t size) {
    z_stream stream{};
    // Negative window bits select raw deflate with the largest window. A failed setup is reported
    // as running out of memory.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        throw std::bad_alloc();
    // Both callers bound `size` before calling, so this allocation is already limited.
    std::string out(size, '\0');
    char spare = 0; // one byte past `size`, to tell data that ends there from data that goes on
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(size);
    int status = Z_OK;
    // When `out` is full, inflate is given the single byte `spare`. With size 3 and a stream of 4
    // bytes, the 4th byte lands in spare and total_out becomes 4. The loop then breaks, or it ends
    // with Z_STREAM_END but 4 ≠ 3, and either way the result is refused.
    while (status == Z_OK) {
        if (stream.avail_out == 0) {
            if (stream.total_out > size)
                break;
            stream.next_out = reinterpret_cast<Bytef*>(&spare);
            stream.avail_out = 1;
        }
        status = inflate(&stream, Z_NO_FLUSH);
        // Z_BUF_ERROR means no progress is possible, for example when the input runs out before
        // the stream ends. A data error also leaves the loop, because its status is not Z_OK.
        if (status == Z_BUF_ERROR)
            break;
    }
    const bool whole = status == Z_STREAM_END && stream.total_out == size;
    // The zlib state is freed on every path before returning.
    inflateEnd(&stream);
    if (!whole)
        return std::nullopt;
    return out;
}

std::string entryNamed(std::string_view name) {
    return "the member \"" + std::string(name) + "\"";
}

} // namespace

// An archive with no members is only its end record, so it starts with that record's signature
// instead of a local header's.
bool looksZip(std::string_view start) {
    return start.starts_with(zipSignature) || start.starts_with(emptyZipSignature);
}

std::vector<ZipStartMember> zipMembersAtStart(std::string_view start) {
    std::vector<ZipStartMember> members;
    std::size_t at = 0;
    // `at` never passes start.size(), because the loop breaks before stepping past the data, so
    // this subtraction cannot wrap.
    while (start.size() - at >= localHeaderSize &&
           littleEndian(start, at, 4) == localHeaderSignature) {
        const auto flags = static_cast<std::uint16_t>(littleEndian(start, at + 6, 2));
        const auto method = static_cast<std::uint16_t>(littleEndian(start, at + 8, 2));
        const std::uint32_t compressed = littleEndian(start, at + 18, 4);
        const std::uint32_t size = littleEndian(start, at + 22, 4);
        const std::size_t nameLength = littleEndian(start, at + 26, 2);
        const std::size_t extraLength = littleEndian(start, at + 28, 2);
        const std::size_t dataAt = at + localHeaderSize + nameLength + extraLength;
        // A header whose name or extra field is cut off by the end of `start` yields no member.
        if (dataAt > start.size())
            break;
        ZipStartMember member{std::string(start.substr(at + localHeaderSize, nameLength)), {}};
        // The header's sizes are used only when the data is neither encrypted nor sized after the
        // data.
        const bool sized = (flags & (sizesAfterDataFlag | encryptedFlag)) == 0;
        // Content is taken only when the data lies whole within `start` and declares at most 256
        // bytes. A method other than stored or deflated still lists the member, but without
        // content.
        if (sized && compressed <= start.size() - dataAt && size <= mostStartContent) {
            const std::string_view data = start.substr(dataAt, compressed);
            if (method == storedMethod && compressed == size)
                member.smallContent = std::string(data);
            else if (method == deflatedMethod)
                member.smallContent = inflated(data, size);
        }
        members.push_back(std::move(member));
        // The member is kept, but the next header's position is unknown, so the walk stops.
        if (!sized || compressed > start.size() - dataAt)
            break;
        at = dataAt + compressed;
    }
    return members;
}

ZipReader::ZipReader(PaletteInput& input) {
    const auto size = input.size();
    // A size known in advance is refused before any byte is read. The cap is also checked on every
    // chunk, since the size may be unknown or wrong.
    if (size && *size > maxZipArchiveBytes)
        throw ZipError("the archive is " + std::to_string(*size) + " bytes, more than the " +
                       std::to_string(maxZipArchiveBytes >> 20) +
                       " MiB any palette's archive needs");
    if (size)
        m_bytes.reserve(static_cast<std::size_t>(*size));
    unsigned char buffer[4096];
    for (std::size_t got; (got = input.read(buffer, sizeof buffer)) > 0;) {
        if (m_bytes.size() + got > maxZipArchiveBytes)
            throw ZipError("the archive runs past " + std::to_string(maxZipArchiveBytes >> 20) +
                           " MiB, more than any palette's archive needs");
        m_bytes.append(reinterpret_cast<const char*>(buffer), got);
    }
    readDirectory();
}

ZipReader::ZipReader(std::string bytes) : m_bytes(std::move(bytes)) {
    if (m_bytes.size() > maxZipArchiveBytes)
        throw ZipError("the archive is more than the " + std::to_string(maxZipArchiveBytes >> 20) +
                       " MiB any palette's archive needs");
    readDirectory();
}

void ZipReader::readDirectory() {
    const std::string_view bytes = m_bytes;
    if (bytes.size() < endSize)
        throw ZipError("the archive ends before its directory");
    // The end record is the last thing in the file but for a comment of up to 64 KiB; the
    // last signature whose comment ends exactly at the file's end is it.
    std::optional<std::size_t> end;
    // For a 100,000-byte file the scan starts at 99,978 and goes down to 99,978 − 65,535 = 34,443.
    // For a 100-byte file it goes down to 0.
    const std::size_t lowest =
        bytes.size() - endSize - std::min(bytes.size() - endSize, mostCommentBytes);
    for (std::size_t at = bytes.size() - endSize + 1; at-- > lowest;) {
        if (littleEndian(bytes, at, 4) == endSignature &&
            at + endSize + littleEndian(bytes, at + 20, 2) == bytes.size()) {
            end = at;
            break;
        }
    }
    if (!end)
        throw ZipError("the archive has no end record for its directory");
    const std::uint32_t disk = littleEndian(bytes, *end + 4, 2);
    const std::uint32_t directoryDisk = littleEndian(bytes, *end + 6, 2);
    const std::uint32_t entriesHere = littleEndian(bytes, *end + 8, 2);
    const std::uint32_t entryCount = littleEndian(bytes, *end + 10, 2);
    const std::uint32_t directorySize = littleEndian(bytes, *end + 12, 4);
    const std::uint32_t directoryOffset = littleEndian(bytes, *end + 16, 4);
    // These all-ones values mean the real counts and offsets live in Zip64 records.
    if (entryCount == 0xFFFF || directorySize == 0xFFFFFFFF || directoryOffset == 0xFFFFFFFF)
        throw ZipError("the archive is in the Zip64 form, which no palette's archive needs");
    if (disk != 0 || directoryDisk != 0 || entriesHere != entryCount)
        throw ZipError("the archive is split over several files");
    if (entryCount > maxZipEntries)
        throw ZipError("the archive's directory counts " + std::to_string(entryCount) +
                       " members, more than the " + std::to_string(maxZipEntries) +
                       " any palette's archive holds");
    // The directory must end at or before the end record. The check subtracts rather than adds, so
    // nothing can overflow.
    if (directoryOffset > *end || directorySize > *end - directoryOffset)
        throw ZipError("the archive's directory runs past the end of the file");
    // Each directory header is at least 46 bytes, so a count that its size cannot hold is refused
    // before the loop.
    if (std::uint64_t{entryCount} * directoryHeaderSize > directorySize)
        throw ZipError("the archive's directory counts " + std::to_string(entryCount) +
                       " members, more than its " + std::to_string(directorySize) + " bytes hold");
    // read() later treats this offset as the end of all member data.
    m_directoryOffset = directoryOffset;

    std::size_t at = directoryOffset;
    const std::size_t directoryEnd = std::size_t{directoryOffset} + directorySize;
    m_entries.reserve(entryCount);
    for (std::uint32_t i = 0; i < entryCount; ++i) {
        // `at` never passes directoryEnd, because headerEnd is checked against it, so this
        // subtraction cannot wrap.
        if (directoryEnd - at < directoryHeaderSize ||
            littleEndian(bytes, at, 4) != directoryHeaderSignature)
            throw ZipError("the archive's directory is cut short at its member " +
                           std::to_string(i + 1));
        const std::size_t nameLength = littleEndian(bytes, at + 28, 2);
        const std::size_t extraLength = littleEndian(bytes, at + 30, 2);
        const std::size_t commentLength = littleEndian(bytes, at + 32, 2);
        const std::size_t headerEnd =
            at + directoryHeaderSize + nameLength + extraLength + commentLength;
        if (headerEnd > directoryEnd)
            throw ZipError("the archive's directory is cut short at its member " +
                           std::to_string(i + 1));
        // Fields are taken in Entry's order: method (offset 10), flags (8), CRC (16), compressed
        // size (20), size (24), then the local header offset (42).
        Entry entry{std::string(bytes.substr(at + directoryHeaderSize, nameLength)),
                    static_cast<std::uint16_t>(littleEndian(bytes, at + 10, 2)),
                    static_cast<std::uint16_t>(littleEndian(bytes, at + 8, 2)),
                    littleEndian(bytes, at + 16, 4),
                    littleEndian(bytes, at + 20, 4),
                    littleEndian(bytes, at + 24, 4),
                    littleEndian(bytes, at + 42, 4)};
        if (entry.compressedSize == 0xFFFFFFFF || entry.size == 0xFFFFFFFF ||
            entry.localOffset == 0xFFFFFFFF)
            throw ZipError("the archive is in the Zip64 form, which no palette's archive needs");
        m_entries.push_back(std::move(entry));
        at = headerEnd;
    }
}

const ZipReader::Entry* ZipReader::find(std::string_view name) const {
    // With duplicate names, the first one in directory order wins.
    const auto found = std::ranges::find(m_entries, name, &Entry::name);
    return found == m_entries.end() ? nullptr : &*found;
}

std::string ZipReader::read(const Entry& entry) const {
    const std::string_view bytes = m_bytes;
    const std::string what = entryNamed(entry.name);
    if (entry.flags & encryptedFlag)
        throw ZipError(what + " is encrypted");
    if (entry.method != storedMethod && entry.method != deflatedMethod)
        throw ZipError(what + " is compressed by method " + std::to_string(entry.method) +
                       "; only stored and deflated members are read");
    // Sizes first, so that nothing is set aside for a member that would explode.
    if (entry.size > maxZipMemberBytes)
        throw ZipError(what + " says it holds " + std::to_string(entry.size) +
                       " bytes, more than the " + std::to_string(maxZipMemberBytes >> 20) +
                       " MiB any palette needs");
    // Members up to 1 MiB are exempt. A 10,485,760-byte member needs at least 10,485,760 / 200 =
    // 52,428 compressed bytes.
    if (entry.size > zipRatioFreeBytes && entry.size / maxZipRatio > entry.compressedSize)
        throw ZipError(what + " would inflate " + std::to_string(entry.compressedSize) +
                       " bytes to " + std::to_string(entry.size) +
                       ", more than any palette's file compresses: a zip bomb");
    if (entry.method == storedMethod && entry.compressedSize != entry.size)
        throw ZipError(what + " is stored, but its sizes differ");
    // The whole 30-byte local header must lie before the directory before any of it is read.
    if (entry.localOffset > m_directoryOffset ||
        m_directoryOffset - entry.localOffset < localHeaderSize ||
        littleEndian(bytes, entry.localOffset, 4) != localHeaderSignature)
        throw ZipError(what + " has no local header where the directory says");
    // The data follows the local header's own name and extra lengths, which may differ from the
    // directory's. The sum is 64-bit, so it cannot wrap.
    const std::uint64_t dataAt = entry.localOffset + localHeaderSize +
                                 littleEndian(bytes, entry.localOffset + 26, 2) +
                                 littleEndian(bytes, entry.localOffset + 28, 2);
    // The data must end at or before the directory.
    if (dataAt > m_directoryOffset || entry.compressedSize > m_directoryOffset - dataAt)
        throw ZipError(what + "'s " + std::to_string(entry.compressedSize) +
                       " bytes run past the end of the members");
    const std::string_view data = bytes.substr(dataAt, entry.compressedSize);
    std::optional<std::string> content;
    if (entry.method == storedMethod)
        content = std::string(data);
    else
        content = inflated(data, entry.size);
    if (!content)
        throw ZipError(what + " does not inflate to the " + std::to_string(entry.size) +
                       " bytes it declares");
    // The CRC is taken over the inflated content, as the directory records it.
    if (crcOf(*content) != entry.crc)
        throw ZipError(what + " is damaged: its CRC-32 does not match");
    return std::move(*content);
}

// ZipErrors from the reader and from the checks here are thrown again, prefixed with the input's
// name. A missing member is reported directly as a ConversionError.
std::string paletteMember(PaletteInput& input, std::string_view name, std::uint64_t mostBytes) {
    try {
        const ZipReader archive(input);
        const ZipReader::Entry* entry = archive.find(name);
        if (!entry)
            throw ConversionError(input.name() +
                                  " is a zip archive that holds no palette: it has no " +
                                  std::string(name));
        // This bound on the declared size is checked before read() sets aside any memory.
        if (entry->size > mostBytes)
            throw ZipError(entryNamed(name) + " says it holds " + std::to_string(entry->size) +
                           " bytes, more than the " + std::to_string(mostBytes >> 10) +
                           " KiB any palette needs");
        return archive.read(*entry);
    } catch (const ZipError& error) {
        throw ConversionError(input.name() + ": " + error.what());
    }
}

void ZipWriter::add(std::string_view name, std::string_view content, Method method) {
    std::string data;
    if (method == Method::deflated) {
        z_stream stream{};
        if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8,
                         Z_DEFAULT_STRATEGY) != Z_OK)
            throw std::bad_alloc();
        // deflateBound gives room enough that a single Z_FINISH call completes. Any other outcome
        // is reported as running out of memory.
        data.resize(deflateBound(&stream, static_cast<uLong>(content.size())));
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
        stream.avail_in = static_cast<uInt>(content.size());
        stream.next_out = reinterpret_cast<Bytef*>(data.data());
        stream.avail_out = static_cast<uInt>(data.size());
        const int status = deflate(&stream, Z_FINISH);
        data.resize(stream.total_out);
        deflateEnd(&stream);
        if (status != Z_STREAM_END)
            throw std::bad_alloc();
    } else {
        data = content;
    }
    const std::uint16_t methodNumber = method == Method::deflated ? deflatedMethod : storedMethod;
    // Version 2.0 is needed to extract deflate, and 1.0 to extract stored data.
    const std::uint16_t versionNeeded = method == Method::deflated ? 20 : 10;
    const std::uint32_t crc = crcOf(content);
    // This is where this member's local header begins, recorded in its directory entry.
    const auto offset = static_cast<std::uint32_t>(m_bytes.size());
    // The fields the local header and the directory's entry share.
    std::string common;
    putLittleEndian(common, versionNeeded, 2);
    putLittleEndian(common, utf8NamesFlag, 2);
    putLittleEndian(common, methodNumber, 2);
    putLittleEndian(common, 0, 2);      // time 00:00
    putLittleEndian(common, 0x0021, 2); // date 1980-01-01
    putLittleEndian(common, crc, 4);
    putLittleEndian(common, static_cast<std::uint32_t>(data.size()), 4);
    putLittleEndian(common, static_cast<std::uint32_t>(content.size()), 4);
    putLittleEndian(common, static_cast<std::uint32_t>(name.size()), 2);
    putLittleEndian(common, 0, 2); // no extra field

    putLittleEndian(m_bytes, localHeaderSignature, 4);
    m_bytes += common;
    m_bytes += name;
    m_bytes += data;

    // The directory entry is built now, and finish() appends it after all the members.
    putLittleEndian(m_directory, directoryHeaderSignature, 4);
    putLittleEndian(m_directory, 20, 2); // made by: MS-DOS attributes, version 2.0
    m_directory += common;
    putLittleEndian(m_directory, 0, 2); // no comment
    putLittleEndian(m_directory, 0, 2); // disk 0
    putLittleEndian(m_directory, 0, 2); // internal attributes
    putLittleEndian(m_directory, 0, 4); // external attributes
    putLittleEndian(m_directory, offset, 4);
    m_directory += name;
    ++m_count;
}

std::string ZipWriter::finish() {
    const auto directoryOffset = static_cast<std::uint32_t>(m_bytes.size());
    m_bytes += m_directory;
    // The end record holds disk numbers 0 and 0, the member count for this disk and in total, and
    // the directory's size and offset. With no comment it comes to 22 bytes.
    putLittleEndian(m_bytes, endSignature, 4);
    putLittleEndian(m_bytes, 0, 2);
    putLittleEndian(m_bytes, 0, 2);
    putLittleEndian(m_bytes, m_count, 2);
    putLittleEndian(m_bytes, m_count, 2);
    putLittleEndian(m_bytes, static_cast<std::uint32_t>(m_directory.size()), 4);
    putLittleEndian(m_bytes, directoryOffset, 4);
    putLittleEndian(m_bytes, 0, 2); // no comment
    std::string archive = std::move(m_bytes);
    // A moved-from string is left in an unspecified state, so it is cleared to leave the writer
    // empty and ready for another archive.
    m_bytes.clear();
    m_directory.clear();
    m_count = 0;
    return archive;
}

} // namespace tintmill
