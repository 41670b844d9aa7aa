// Zip archives built and taken apart here, independently of the library's own zip code (zlib
// only deflates and inflates): the sample files of the formats kept in zip archives.
#pragma once

#include "tintmill/formats.h"
#include "tintmill/types.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tintmill::test {

struct ZipMember {
    std::string name;
    std::string content;
    bool deflated = false;
};

// An archive of `members` in order: local headers, data, central directory, end record.
std::string zipArchive(const std::vector<ZipMember>& members);

// The members of an archive as its local headers give them, in order, contents inflated;
// throws std::runtime_error for what it cannot take apart.
std::vector<ZipMember> zipMembers(const std::string& archive);

// A zip bomb: one member `name` of `zeros` zero bytes deflated (some 1000 to a byte), declaring
// itself `declared` bytes long; built a piece at a time, never holding the zeros.
std::string zipBomb(const std::string& name, std::uint64_t zeros, std::uint32_t declared);

// The sample files: a Krita colour set (version 2.0, RGB), a Procreate palette (HSB), a
// SwatchBooker book (RGB materials in a book), each of `colours` in order.
std::string kplFile(std::span<const PaletteEntry> colours);
std::string swatchesFile(std::span<const PaletteEntry> colours);
std::string sbzFile(std::span<const PaletteEntry> colours);

// A zip archive's members as text (each its name, method and content); other bytes as they are.
std::string comparableZip(const std::string& bytes);

} // namespace tintmill::test
