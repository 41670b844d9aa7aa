/*
 * Builds and takes apart zip archives by hand for tests, with zlib used only for raw deflate and
 * inflate and, in zipBomb, for its running CRC. zipArchive writes each member's local header and
 * data, and builds a matching central-directory entry from the same 26-byte run of fields; an end
 * record follows the directory. zipMembers walks the local headers until the four bytes at its
 * position are not a local header's signature. zipBomb takes zipArchive's layout for an empty
 * stored member and patches its method, CRC and sizes. The palette builders render colours as XML
 * or JSON and pack them with zipArchive.
 */
#include "support/zip_files.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace tintmill::test {

namespace {

// `value` little-endian in `byteCount` bytes; bytes past its four are zero.
void put(std::string& out, std::uint32_t value, int byteCount) {
    // Bytes past the fourth are padding, so put(out, 0, 10) appends ten zero bytes. put(out,
    // 0x0403, 2) appends 03 04.
    for (int i = 0; i < byteCount; ++i)
        out += static_cast<char>(i < 4 ? (value >> (8 * i)) & 0xff : 0);
}

// Builds the value from the last byte down, so the bytes 50 4B 03 04 read as 0x04034b50. A read
// that would pass the end throws instead of reading out of range.
std::uint32_t get(const std::string& bytes, std::size_t at, int byteCount) {
    if (at + static_cast<std::size_t>(byteCount) > bytes.size())
        throw std::runtime_error("the archive ends inside a header");
    std::uint32_t value = 0;
    for (int i = byteCount - 1; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

// CRC-32 bit by bit (the reflected polynomial 0xEDB88320), not zlib's table.
std::uint32_t crc32Of(const std::string& bytes) {
    // Uses the standard start value and final inversion, so the result equals zlib's crc32 for the
    // same bytes. The expression 0 - (crc & 1) is all ones when the low bit is set and zero
    // otherwise, so the polynomial is XORed in only then.
    std::uint32_t crc = 0xFFFFFFFF;
    for (const char c : bytes) {
        crc ^= static_cast<unsigned char>(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

std::string deflated(const std::string& content) {
    z_stream stream{};
    // Negative window bits give raw deflate with no zlib header or trailer, which is what zip
    // method 8 holds. A single Z_FINISH call can finish because the output is sized by
    // deflateBound.
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&stream, static_cast<uLong>(content.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
    stream.avail_in = static_cast<uInt>(content.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    if (deflate(&stream, Z_FINISH) != Z_STREAM_END)
        throw std::runtime_error("deflate failed");
    // total_out is the real compressed length, so this trims the slack left by the bound.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// The output is exactly `size` bytes. Data that inflates to more fills the buffer without reaching
// Z_STREAM_END, and data that inflates to less leaves total_out short. Either case throws.
std::string inflated(const std::string& data, std::size_t size) {
    z_stream stream{};
    inflateInit2(&stream, -MAX_WBITS);
    std::string out(size, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int status = inflate(&stream, Z_FINISH);
    inflateEnd(&stream);
    if (status != Z_STREAM_END || stream.total_out != size)
        throw std::runtime_error("a member does not inflate to its size");
    return out;
}

// Scales a channel to 0..1 with six significant digits: 128 gives 0.501961, 255 gives 1, and 0
// gives 0.
std::string unit(unsigned char value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value / 255.0);
    return text;
}

} // namespace

std::string zipArchive(const std::vector<ZipMember>& members) {
    std::string bytes;
    std::string directory;
    for (const ZipMember& member : members) {
        const std::string data = member.deflated ? deflated(member.content) : member.content;
        std::string common;
        // Fields: version needed (2.0 for deflate, 1.0 for stored), flags, method, zero time and
        // date, the CRC of the uncompressed content, the compressed size, the uncompressed size,
        // the name length and the extra length.
        put(common, member.deflated ? 20 : 10, 2);
        put(common, 0, 2);
        put(common, member.deflated ? 8 : 0, 2);
        put(common, 0, 4); // time and date
        put(common, crc32Of(member.content), 4);
        put(common, static_cast<std::uint32_t>(data.size()), 4);
        put(common, static_cast<std::uint32_t>(member.content.size()), 4);
        put(common, static_cast<std::uint32_t>(member.name.size()), 2);
        put(common, 0, 2);
        // The offset is taken before this member is appended, so the directory entry points at its
        // local header.
        const auto offset = static_cast<std::uint32_t>(bytes.size());
        bytes += "PK\x03\x04" + common + member.name + data;
        directory += "PK\x01\x02";
        put(directory, 20, 2);
        directory += common;
        // Ten zero bytes stand for the comment length, disk number, internal attributes and
        // external attributes.
        put(directory, 0, 2 + 2 + 2 + 4);
        put(directory, offset, 4);
        directory += member.name;
    }
    // The end record holds both disk numbers as zero, the entry count twice, the directory's size
    // and its offset, and a zero comment length.
    const auto directoryOffset = static_cast<std::uint32_t>(bytes.size());
    bytes += directory + "PK\x05\x06";
    put(bytes, 0, 4);
    put(bytes, static_cast<std::uint32_t>(members.size()), 2);
    put(bytes, static_cast<std::uint32_t>(members.size()), 2);
    put(bytes, static_cast<std::uint32_t>(directory.size()), 4);
    put(bytes, directoryOffset, 4);
    put(bytes, 0, 2);
    return bytes;
}

// The same 64 KiB zero block is fed over and over. For 150000 zeros the pieces are 65536, 65536
// and 18928, and only the last is sent with Z_FINISH. Zero zeros gives one empty Z_FINISH call.
std::string zipBomb(const std::string& name, std::uint64_t zeros, std::uint32_t declared) {
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    const std::string block(1 << 16, '\0');
    std::string data;
    char out[1 << 14];
    // The CRC is taken over the real zeros, so it matches the content even when `declared` does
    // not.
    uLong crc = crc32(0, nullptr, 0);
    for (std::uint64_t left = zeros;;) {
        const auto piece = static_cast<uInt>(std::min<std::uint64_t>(left, block.size()));
        left -= piece;
        crc = crc32(crc, reinterpret_cast<const Bytef*>(block.data()), piece);
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(block.data()));
        stream.avail_in = piece;
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        int status = Z_OK;
        do {
            stream.next_out = reinterpret_cast<Bytef*>(out);
            stream.avail_out = sizeof out;
            status = deflate(&stream, flush);
            data.append(out, sizeof out - stream.avail_out);
        } while (stream.avail_out == 0);
        if (status == Z_STREAM_END)
            break;
    }
    deflateEnd(&stream);
    // The member as zipArchive would write it, its sizes and CRC then set by hand.
    std::string archive = zipArchive({{name, ""}});
    // The empty stored member has a 30-byte header, its name and no data, so the central directory
    // starts right there.
    const std::size_t directoryAt = 30 + name.size();
    std::string local = archive.substr(0, directoryAt);
    std::string directory = archive.substr(directoryAt);
    const auto set = [](std::string& header, std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            header[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xff);
    };
    for (std::string* header : {&local, &directory}) {
        // Offsets within a local header: method at 8, CRC at 14, compressed size at 18,
        // uncompressed size at 22. The central entry has its 2-byte "made by" field first, which
        // shifts each of these by 2.
        const std::size_t fields = header == &local ? 0 : 2; // the directory's "made by"
        (*header)[fields + 8] = 8;                           // deflated
        set(*header, fields + 14, static_cast<std::uint32_t>(crc));
        set(*header, fields + 18, static_cast<std::uint32_t>(data.size()));
        set(*header, fields + 22, declared);
    }
    // The end record is the last 22 bytes, and its directory offset sits at 16. It must move past
    // the inserted data.
    const std::size_t endAt = directory.size() - 22;
    set(directory, endAt + 16, static_cast<std::uint32_t>(local.size() + data.size()));
    return local + data + directory;
}

std::vector<ZipMember> zipMembers(const std::string& archive) {
    std::vector<ZipMember> members;
    std::size_t at = 0;
    // The central directory's signature ends the loop. The sizes come from the local header, and
    // the extra field is skipped by its length.
    while (get(archive, at, 4) == 0x04034b50) {
        const std::uint32_t method = get(archive, at + 8, 2);
        const std::uint32_t crc = get(archive, at + 14, 4);
        const std::uint32_t compressed = get(archive, at + 18, 4);
        const std::uint32_t size = get(archive, at + 22, 4);
        const std::size_t nameLength = get(archive, at + 26, 2);
        const std::size_t extraLength = get(archive, at + 28, 2);
        const std::size_t dataAt = at + 30 + nameLength + extraLength;
        if (dataAt + compressed > archive.size())
            throw std::runtime_error("a member runs past the archive");
        const std::string data = archive.substr(dataAt, compressed);
        ZipMember member{archive.substr(at + 30, nameLength),
                         method == 8 ? inflated(data, size) : data, method == 8};
        if (crc32Of(member.content) != crc)
            throw std::runtime_error("a member's CRC-32 does not match");
        members.push_back(std::move(member));
        at = dataAt + compressed;
    }
    return members;
}

std::string kplFile(std::span<const PaletteEntry> colours) {
    // Rows round up, so 17 colours give 2 rows. Colour i sits at row i/16, column i%16, with id
    // i+1.
    const std::size_t rows = (colours.size() + 15) / 16;
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ColorSet version=\"2.0\" "
                      "name=\"sample\" comment=\"\" columns=\"16\" rows=\"" +
                      std::to_string(rows) + "\" readonly=\"false\">\n";
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const PaletteEntry& c = colours[i];
        xml +=
            " <ColorSetEntry name=\"\" id=\"" + std::to_string(i + 1) +
            "\" spot=\"false\" bitdepth=\"U8\">\n  <RGB space=\"sRGB-elle-V2-srgbtrc.icc\" r=\"" +
            unit(c.red) + "\" g=\"" + unit(c.green) + "\" b=\"" + unit(c.blue) +
            "\"/>\n  <Position row=\"" + std::to_string(i / 16) + "\" column=\"" +
            std::to_string(i % 16) + "\"/>\n </ColorSetEntry>\n";
    }
    xml += "</ColorSet>\n";
    // The mimetype member keeps the default of deflated false, so it is stored, and it comes
    // first.
    return zipArchive(
        {{"mimetype", "krita/x-colorset"},
         {"colorset.xml", xml, true},
         {"profiles.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Profiles/>\n", true}});
}

std::string swatchesFile(std::span<const PaletteEntry> colours) {
    std::string json = "[{\"swatches\":[";
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const PaletteEntry& c = colours[i];
        const double r = c.red, g = c.green, b = c.blue;
        // Hue is counted in sixths of a turn and then scaled to 0..1. For 255,128,0 it is
        // 128/255/6, about 0.0837. For 255,0,128 it is -0.502/6 + 1, about 0.916. Greys get hue 0,
        // and black gets saturation 0 through the most > 0 guard.
        const double most = std::max({r, g, b}), least = std::min({r, g, b});
        double hue = 0;
        if (most > least) {
            if (most == r)
                hue = (g - b) / (most - least);
            else if (most == g)
                hue = 2 + (b - r) / (most - least);
            else
                hue = 4 + (r - g) / (most - least);
            hue = hue < 0 ? hue / 6 + 1 : hue / 6;
        }
        char swatch[200];
        std::snprintf(swatch, sizeof swatch,
                      "%s{\"brightness\":%.9g,\"components\":[0,0,0],\"alpha\":1,"
                      "\"saturation\":%.9g,\"hue\":%.9g,\"colorSpace\":0}",
                      i ? "," : "", most / 255, most > 0 ? (most - least) / most : 0.0, hue);
        json += swatch;
    }
    json += "],\"name\":\"sample\"}]";
    return zipArchive({{"Swatches.json", json, true}});
}

std::string sbzFile(std::span<const PaletteEntry> colours) {
    std::string materials;
    std::string book;
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const PaletteEntry& c = colours[i];
        // Each material's identifier "c<i>" is what the book's swatch refers to, so the book lists
        // the colours in order.
        const std::string id = "c" + std::to_string(i);
        materials += "<color usage=\"\"><metadata><dc:identifier>" + id +
                     "</dc:identifier></metadata><values model=\"RGB\">" + unit(c.red) + " " +
                     unit(c.green) + " " + unit(c.blue) + "</values></color>\n";
        book += "<swatch material=\"" + id + "\"/>\n";
    }
    const std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SwatchBook version=\"0.7\" "
        "xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n<metadata><dc:format>application/"
        "swatchbook</dc:format></metadata>\n<materials>\n" +
        materials + "</materials>\n<book>\n" + book + "</book>\n</SwatchBook>\n";
    return zipArchive({{"swatchbook.xml", xml, true}});
}

// Anything that does not start with a local header is returned unchanged, empty input included.
// Members are listed with their inflated content, so archives whose compressed bytes differ but
// whose members match compare equal.
std::string comparableZip(const std::string& bytes) {
    if (!bytes.starts_with("PK\x03\x04"))
        return bytes;
    std::string form;
    for (const ZipMember& member : zipMembers(bytes))
        form += member.name + (member.deflated ? " (deflated):\n" : " (stored):\n") +
                member.content + "\n";
    return form;
}

} // namespace tintmill::test
