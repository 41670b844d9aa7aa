// PNG images built here, chunk by chunk with their checksums and their image data in stored
// (uncompressed) deflate blocks: every colour type, bit depth and interlacing, and damaged.
#pragma once

#include "tintmill/formats.h"
#include "tintmill/types.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tintmill::test {

struct PngSpec {
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    int colourType = 2; // 0 grey, 2 RGB, 3 indexed, 4 grey and alpha, 6 RGBA
    int bitDepth = 8;
    bool interlaced = false;
    // Row by row, each pixel's samples: 1 (an index, or grey), 2 (grey, alpha), 3 or 4.
    std::vector<std::uint16_t> samples;
    std::vector<PaletteEntry> palette; // PLTE, for colour type 3
    std::string transparency;          // tRNS's data; none when empty
    // Chunks written between IHDR and the image data, type and data (gAMA, tEXt...).
    std::vector<std::pair<std::string, std::string>> ancillary;
};

using PngChunks = std::vector<std::pair<std::string, std::string>>;

inline const std::string pngSignature("\x89PNG\r\n\x1a\n", 8);

// A chunk: its length, type, data and CRC.
std::string pngChunk(std::string_view type, std::string_view data);
std::string pngFile(const PngSpec& spec);

// A one-row strip of `side`-pixel cells, cell i holding the samples `cells[i]` (as many as the
// colour type has channels).
PngSpec cellStrip(int colourType, int bitDepth,
                  const std::vector<std::vector<std::uint16_t>>& cells, std::uint32_t side = 2);
std::string pngFile(const PngChunks& chunks);
// The chunks of a well-formed file, in order.
PngChunks pngChunks(std::string_view file);
// A zlib stream of `data` in stored blocks, as image data.
std::string storedZlib(std::string_view data);
// A white image of 1-bit grey, its data stored uncompressed: large images, made quickly.
std::string whiteImage(std::uint32_t width, std::uint32_t height);
// An image of `width` x `height` pixels each of the bytes `pixel` (as the colour type and bit
// depth store one of 8 bits or more), deflated a row at a time: large images, made small.
std::string uniformImage(std::uint32_t width, std::uint32_t height, int colourType, int bitDepth,
                         std::string_view pixel);
// A big-endian 32-bit number, as PNG writes them.
std::string bigEndian32(std::uint32_t value);

// RGB samples of an image whose pixels are `pixels`, row by row.
std::vector<std::uint16_t> rgbSamples(std::span<const PaletteEntry> pixels);
// The strip of `side`-pixel cells that the writer makes of `colours`: indexed, 8 bits.
std::string indexedStrip(std::span<const PaletteEntry> colours, std::uint32_t side);

// The pixels of an image as the codec decodes them (no rule of ours), row by row.
struct DecodedPng {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<PaletteEntry> pixels;
    std::vector<unsigned char> alpha;
};
DecodedPng decodedPng(const std::string& bytes);

// A file as the tests compare it: for PNG, its chunks but the image data as they are, and
// its pixels as the codec decodes them (the compressed form is the codec's own); for the zip
// archives, their members inflated; the bytes
// themselves for every other format.
std::string comparableForm(FormatTag tag, const std::string& bytes);

} // namespace tintmill::test
