// Decoding and encoding PNG images through the system's codec (libspng on Linux, the Windows
// Imaging Component on Windows); what the image means as a palette is the format's, not
// this. Internal.
#pragma once

#ifndef TINTMILL_CONVERT_INTERNALS
#error "internal to the conversion library; programs include its headers in tintmill/"
#endif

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

// Fills `into` with the file's next bytes; returns how many it gave, fewer only at the end.
// May throw: the decoder lets whatever it throws through.
using PngRead = std::function<std::size_t(unsigned char* into, std::size_t size)>;

// An image read from its signature to its end, row by row from the top.
class PngDecoder {
public:
    virtual ~PngDecoder() = default;
    // The header, read on opening; nothing of the image is allocated before start().
    virtual const PngHeader& header() const = 0;
    // Begins decoding the pixels: after this, the palette and the rows. An interlaced image is
    // decoded whole here (its rows come in passes), so its caller bounds its size first.
    virtual void start() = 0;
    // An indexed image's palette (PLTE), with tRNS's alpha; empty for the other types.
    virtual std::vector<PngPixel> palette() = 0;
    // The next row, `header().width` pixels; 16-bit values rounded to the nearest of 8.
    virtual void nextRow(std::span<PngPixel> row) = 0;
    // Reads the chunks after the image, to its end; a damaged one fails.
    virtual void finish() = 0;
};

// Opens the image that `read` gives and reads up to its header. Throws PngError.
std::unique_ptr<PngDecoder> pngDecoder(PngRead read);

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
