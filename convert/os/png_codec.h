// Decoding and encoding PNG images through the system's codec (libspng on Linux, the Windows
// Imaging Component on Windows); what the image means as a palette is the format's, not
// this. Internal.
#pragma once

#ifndef TINTMILL_CONVERT_INTERNALS
#error "internal to the conversion library; programs include its headers in tintmill/"
#endif

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace tintmill::os {

// A pixel as decoded: 8 bits a channel, whatever the image stores.
struct PngPixel {
    unsigned char red = 0;
    unsigned char green = 0;
    unsigned char blue = 0;
    unsigned char alpha = 255;

    friend bool operator==(const PngPixel&, const PngPixel&) = default;
};

enum class PngColourType : std::uint8_t { grey = 0, rgb = 2, indexed = 3, greyAlpha = 4, rgba = 6 };

struct PngHeader {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int bitDepth = 8;
    PngColourType colourType = PngColourType::rgb;
    bool interlaced = false;
};

// Why an image cannot be decoded or encoded, as a user reads it, without the file's name:
// "its data is damaged (a chunk's checksum is wrong)".
class PngError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The image as its codec is given it, after the chunks have been walked and checked
// (input/png_image.cpp): the signature, IHDR, PLTE and tRNS where they apply, every IDAT and
// IEND, each as the file holds it; no other chunk.
class PngStream {
public:
    virtual ~PngStream() = default;
    // Fills `into` with the next bytes; returns how many it gave, fewer only at the end.
    // Throws PngError, or what reading the file throws.
    virtual std::size_t read(unsigned char* into, std::size_t size) = 0;
    // Back to its first byte, for a codec that reads some of it again.
    virtual void restart() = 0;
    // Its length, from the signature to the end of IEND.
    virtual std::uint64_t size() const = 0;
};

// What the walk of the chunks found: the header, and the transparency that applies.
struct PngFacts {
    PngHeader header;
    // An indexed image's PLTE, with tRNS's alpha; empty for the other types.
    std::vector<PngPixel> palette;
    // tRNS's data, where it stands in its place and fits the image; empty for none.
    std::string transparency;
};

// An image's pixels read row by row from the top.
class PngDecoder {
public:
    virtual ~PngDecoder() = default;
    // Begins decoding the pixels. An interlaced image is decoded whole here (its rows come in
    // passes), so its caller bounds its size first.
    virtual void start() = 0;
    // The next row, `header.width` pixels; 16-bit values rounded to the nearest of 8; an index
    // past the palette black and opaque.
    virtual void nextRow(std::span<PngPixel> row) = 0;
};

// Opens the image of `stream`, which `facts` tell of. Throws PngError.
std::unique_ptr<PngDecoder> pngDecoder(PngStream& stream, const PngFacts& facts);

// The pixels of one row of indices, `depth` bits each, packed from the high bits as PNG
// stores them, looked up in `colours` (every index's colour).
inline void lookUpIndices(const unsigned char* packed, int depth,
                          const std::array<PngPixel, 256>& colours, std::span<PngPixel> row) {
    const unsigned perByte = 8 / static_cast<unsigned>(depth);
    const unsigned mask = (1u << depth) - 1;
    for (std::size_t x = 0; x < row.size(); ++x) {
        const unsigned shift = 8 - static_cast<unsigned>(depth) * (1 + x % perByte);
        row[x] = colours[(packed[x / perByte] >> shift) & mask];
    }
}

// Every index's colour: the palette's, and past it black and opaque, as on every system.
inline std::array<PngPixel, 256> indexColours(const std::vector<PngPixel>& palette) {
    std::array<PngPixel, 256> colours{};
    std::copy_n(palette.begin(), std::min<std::size_t>(palette.size(), 256), colours.begin());
    return colours;
}

// What an encoder writes: a colour type 3 image of 8-bit indices into `palette`, or (for
// `palette` empty) an RGB image, 3 bytes a pixel, or with `alpha` an RGBA one, 4 bytes.
struct PngImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // At most 256 entries; their alpha goes into tRNS, up to the last entry not opaque.
    std::span<const PngPixel> palette;
    bool alpha = false; // for an image without a palette
    // Fills row `y` (width bytes for an indexed image, 3 or 4 * width for RGB or RGBA).
    std::function<void(std::uint32_t y, std::span<unsigned char> row)> row;
};

// How many of `palette`'s entries tRNS lists: up to the last that is not opaque, none when
// all are.
inline std::size_t transparencyLength(std::span<const PngPixel> palette) {
    std::size_t length = palette.size();
    while (length > 0 && palette[length - 1].alpha == 255)
        --length;
    return length;
}

// The file's bytes: IHDR, PLTE and tRNS (for an indexed image, tRNS when an entry is not
// opaque), IDAT and IEND, no other chunk. Throws PngError.
std::string encodePng(const PngImage& image);

} // namespace tintmill::os
