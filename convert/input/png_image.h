// PNG images as the format reads and writes them: the system's codec (os/png_codec.h) fed from
// a palette's input. Internal.
#pragma once

#ifndef TINTMILL_CONVERT_INTERNALS
#error "internal to the conversion library; programs include its headers in tintmill/"
#endif

#include "input/palette_input.h"
#include "os/png_codec.h"

#include <memory>

namespace tintmill {

using os::PngColourType;
using os::PngDecoder;
using os::PngError;
using os::PngHeader;
using os::PngImage;
using os::PngPixel;

// The image `input` holds, opened and read up to its header. Throws PngError, or what
// reading the input throws.
inline std::unique_ptr<PngDecoder> openPng(PaletteInput& input) {
    return os::pngDecoder(
        [&input](unsigned char* into, std::size_t size) { return input.read(into, size); });
}

inline std::string pngBytes(const PngImage& image) {
    return os::encodePng(image);
}

} // namespace tintmill
