#include "file_kind.h"

#include "formats/json_text.h"
#include "formats/zip_archive.h"
#include "input/text_lines.h"
#include "input/xml_document.h"

#include <array>
#include <cstdint>

namespace tintmill {

namespace {

struct Signature {
    std::size_t offset;
    std::string_view bytes;
    std::string_view kind;
};

using namespace std::string_view_literals;

// Files that users have at hand beside their palettes, by the bytes they begin with. Each
// signature is long enough, or odd enough, that no text and no palette begins so.
constexpr std::array signatures{
    Signature{0, "\x89PNG\r\n\x1a\n"sv, "a PNG picture"},
    Signature{0, "\xff\xd8\xff"sv, "a JPEG picture"},
    Signature{0, "GIF87a"sv, "a GIF picture"},
    Signature{0, "GIF89a"sv, "a GIF picture"},
    Signature{0, "II*\0"sv, "a TIFF picture"},
    Signature{0, "MM\0*"sv, "a TIFF picture"},
    Signature{0, "8BPS"sv, "a Photoshop document"},
    Signature{0, "gimp xcf"sv, "a GIMP picture (XCF)"},
    Signature{0, "\0\0\0\x0cjP  \r\n\x87\n"sv, "a JPEG 2000 picture"},
    Signature{8, "WEBP"sv, "a WebP picture"},
    Signature{8, "WAVE"sv, "a WAV sound"},
    Signature{8, "AVI "sv, "an AVI video"},
    Signature{4, "ftypavif"sv, "an AVIF picture"},
    Signature{4, "ftypheic"sv, "a HEIC picture"},
    Signature{4, "ftyp"sv, "a video or picture of the MP4 family"},
    Signature{0, "ID3\x03\0"sv, "an MP3 sound"},
    Signature{0, "ID3\x04\0"sv, "an MP3 sound"},
    Signature{0, "OggS"sv, "an Ogg sound or video"},
    Signature{0, "fLaC"sv, "a FLAC sound"},
    Signature{0, "%PDF-"sv, "a PDF document"},
    Signature{0, "{\\rtf"sv, "an RTF document"},
    Signature{0, "\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1"sv, "an old Microsoft Office document"},
    Signature{0, "SQLite format 3\0"sv, "an SQLite database"},
    Signature{0, "\x1f\x8b"sv, "a gzip-compressed file"},
    Signature{0,
              "\xfd"
              "7zXZ\0"sv,
              "an xz-compressed file"},
    Signature{0, "\x28\xb5\x2f\xfd"sv, "a zstd-compressed file"},
    Signature{0, "7z\xbc\xaf\x27\x1c"sv, "a 7-Zip archive"},
    Signature{0, "Rar!\x1a\x07"sv, "a RAR archive"},
    Signature{257, "ustar"sv, "a tar archive"},
    Signature{0,
              "\x7f"
              "ELF"sv,
              "a Linux program or library (ELF)"},
    Signature{0, "\xcf\xfa\xed\xfe"sv, "a macOS program or library (Mach-O)"},
    Signature{0, "\xce\xfa\xed\xfe"sv, "a macOS program or library (Mach-O)"},
    Signature{0, "\0asm"sv, "a WebAssembly module"},
};

std::uint32_t littleEndian(std::string_view bytes, std::size_t offset, int count) {
    std::uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value =
            value << 8 | static_cast<unsigned char>(bytes[offset + static_cast<std::size_t>(i)]);
    return value;
}

// "MZ", and where its header says, "PE" and two zeros: a Windows program or library. A start
// too short to show the PE header is taken on its MZ header's size fields.
std::optional<std::string_view> windowsProgram(std::string_view bytes) {
    if (!bytes.starts_with("MZ") || bytes.size() < 64)
        return std::nullopt;
    const std::uint32_t pe = littleEndian(bytes, 0x3c, 4);
    // The offset is the file's word: compared without adding to it, which could wrap.
    if (pe <= bytes.size() && bytes.size() - pe >= 4 && bytes.substr(pe, 4) == "PE\0\0"sv)
        return "a Windows program or library (PE)";
    return std::nullopt;
}

// "BM", the reserved zeros and a known size of its info header: a BMP picture.
bool isBmp(std::string_view bytes) {
    if (bytes.size() < 18 || !bytes.starts_with("BM") || littleEndian(bytes, 6, 4) != 0)
        return false;
    const std::uint32_t header = littleEndian(bytes, 14, 4);
    return header == 12 || header == 40 || header == 52 || header == 56 || header == 64 ||
           header == 108 || header == 124;
}

// Aseprite's sprites share the extension .ase with Adobe's swatches: its magic number 0xA5E0
// after the file's size, and a first frame's magic number 0xF1FA after the 128-byte header.
bool isAsepriteSprite(std::string_view bytes) {
    return bytes.size() >= 134 && littleEndian(bytes, 4, 2) == 0xa5e0 &&
           littleEndian(bytes, 132, 2) == 0xf1fa;
}

// The first line of text that says something: neither blank nor a comment of INI files.
std::string_view firstLine(std::string_view text) {
    while (!text.empty()) {
        const std::size_t end = text.find_first_of("\r\n");
        const std::string_view line = trimmed(text.substr(0, end));
        if (!line.empty() && !line.starts_with(';') && !line.starts_with('#'))
            return line;
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return {};
}

// Settings in sections, "[General]" and "Name=Breeze": a KDE colour scheme when a section is
// KDE's colours ("[Colors:Window]", "[ColorEffects:Disabled]").
std::optional<std::string_view> iniKind(std::string_view text) {
    const std::string_view first = firstLine(text);
    if (!first.starts_with('[') || !first.ends_with(']') || first.size() < 3)
        return std::nullopt;
    for (const std::string_view kde : {"[Colors:"sv, "[ColorEffects:"sv}) {
        for (std::size_t at = text.find(kde); at != std::string_view::npos;
             at = text.find(kde, at + 1)) {
            if (at == 0 || text[at - 1] == '\n' || text[at - 1] == '\r')
                return "a KDE colour scheme";
        }
    }
    return "an INI file of settings";
}

} // namespace

std::optional<std::string_view> fileKind(const FileStart& start) {
    const std::string_view bytes = start.bytes;
    for (const Signature& signature : signatures) {
        if (bytes.size() >= signature.offset + signature.bytes.size() &&
            bytes.substr(signature.offset, signature.bytes.size()) == signature.bytes)
            return signature.kind;
    }
    if (const auto program = windowsProgram(bytes))
        return program;
    // "BZh", the block size 1 to 9, and the first block's magic number.
    if (bytes.size() >= 10 && bytes.starts_with("BZh") && bytes[3] >= '1' && bytes[3] <= '9' &&
        bytes.substr(4, 6) == "1AY&SY")
        return "a bzip2-compressed file";
    if (isBmp(bytes))
        return "a BMP picture";
    if (isAsepriteSprite(bytes))
        return "an Aseprite sprite";
    if (looksZip(bytes))
        return "a zip archive";
    // XML and JSON are told by their syntax, even on a single line.
    if (const XmlStart xml = xmlStart(start.text); xml.isXml) {
        if (xml.hasRoot && xml.localName == "svg")
            return "an SVG picture";
        if (xml.hasRoot && xml.localName == "html")
            return "a web page (HTML)";
        return "an XML file";
    }
    if (looksLikeJson(start.text))
        return "a JSON file";
    if (!start.isText)
        return std::nullopt;
    if (withoutLeadingSpace(start.text).starts_with("#!"))
        return "a script";
    return iniKind(start.text);
}

} // namespace tintmill
