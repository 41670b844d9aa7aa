// PNG images as the format reads and writes them: every chunk walked and checked here, the
// same on every system, before the system's codec (os/png_codec.h) decodes what passed.
// Internal.
#pragma once

#ifndef TINTMILL_CONVERT_INTERNALS
#error "internal to the conversion library; programs include its headers in tintmill/"
#endif

#include "input/palette_input.h"
#include "os/png_codec.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tintmill {

using os::PngColourType;
using os::PngDecoder;
using os::PngError;
using os::PngHeader;
using os::PngImage;
using os::PngPixel;

// Far larger than any palette image's file, and a bound on what is read of any: a longer
// file (or one that never ends) is refused at its size, or at the chunk that crosses it.
inline constexpr std::uint64_t maxPngFileSize = std::uint64_t{256} << 20;

class PngChunkWalk;

// An image read from `input`: its header on opening, then its chunks checked to the end
// (lengths, checksums of the critical ones, their order), then its pixels from the codec.
// Ancillary chunks are skipped by their length, whatever their number or checksum; the
// codec never sees them.
class PngReading {
public:
    // Reads the signature and IHDR. Throws PngError, or what reading the input throws.
    explicit PngReading(PaletteInput& input);
    ~PngReading();
    PngReading(const PngReading&) = delete;
    PngReading& operator=(const PngReading&) = delete;

    const PngHeader& header() const;
    // Walks the rest of the file, then opens the codec on the chunks that passed and starts
    // decoding; the rows follow from the returned decoder.
    PngDecoder& decode();
    // An indexed image's PLTE with tRNS's alpha; empty for the other types. After decode().
    const std::vector<PngPixel>& palette() const;

private:
    std::unique_ptr<PngChunkWalk> m_walk;
    std::unique_ptr<PngDecoder> m_decoder;
};

inline std::string pngBytes(const PngImage& image) {
    return os::encodePng(image);
}

} // namespace tintmill
