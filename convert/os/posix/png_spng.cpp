// PNG images through libspng, fed the chunks that input/png_image.cpp walked and checked, and
// never given a path.
#include "os/png_codec.h"

#include <spng.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <type_traits>
#include <utility>

namespace tintmill::os {

namespace {

// No ancillary chunk but tRNS reaches libspng; bounded all the same, as libspng keeps them.
constexpr std::size_t maxChunkSize = 4 << 20;
// The second limit caps all chunk data libspng keeps at once: 16 MiB, room for four chunks of the
// largest size allowed.
constexpr std::size_t maxChunkCache = 16 << 20;

// Turns a libspng error code into the reason a file cannot be read. Out of memory is thrown as
// std::bad_alloc rather than worded, and any code not listed still names libspng's own text.
std::string problemOf(int error) {
    switch (error) {
    case SPNG_IO_EOF:
    case SPNG_EOF:
        return "it ends before its image does; the file is cut short";
    case SPNG_ESIGNATURE:
        return "it does not start with the PNG signature";
    case SPNG_EIHDR_SIZE:
    case SPNG_EWIDTH:
    case SPNG_EHEIGHT:
    case SPNG_EBIT_DEPTH:
    case SPNG_ECOLOR_TYPE:
    case SPNG_ECOMPRESSION_METHOD:
    case SPNG_EFILTER_METHOD:
    case SPNG_EINTERLACE_METHOD:
        return "its header (IHDR) is invalid; the file is damaged";
    case SPNG_ECHUNK_CRC:
        return "a chunk's checksum is wrong; the file is damaged";
    case SPNG_ECHUNK_POS:
    case SPNG_ENOIHDR:
    case SPNG_ENOPLTE:
    case SPNG_EDUP_PLTE:
    case SPNG_ETRNS_NO_PLTE:
        return "its chunks are out of order; the file is damaged";
    case SPNG_EIDAT_TOO_SHORT: // every chunk is whole: its data is too short
    case SPNG_EIDAT_STREAM:
    case SPNG_EZLIB:
    case SPNG_EFILTER:
        return "its image data is damaged";
    case SPNG_ECHUNK_LIMITS:
        // maxChunkSize is 4 << 20 = 4194304 bytes, and shifting it right by 20 gives 4, so the
        // text reads "larger than 4 MiB".
        return "a chunk is larger than " + std::to_string(maxChunkSize >> 20) +
               " MiB, more than any palette image's";
    case SPNG_EMEM:
        throw std::bad_alloc();
    default:
        return std::string("it is damaged (") + spng_strerror(error) + ")";
    }
}

// Frees the context on every path out, including the exceptions check() throws partway through
// decoding or encoding.
struct ContextDeleter {
    void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};
using Context = std::unique_ptr<spng_ctx, ContextDeleter>;

// A context libspng could not make is reported as std::bad_alloc, so callers never hold a null
// Context.
Context newContext(int flags) {
    Context ctx(spng_ctx_new(flags));
    if (!ctx)
        throw std::bad_alloc();
    return ctx;
}

// Scales 0..65535 to 0..255, rounding to nearest by adding about half the divisor. For example,
// 32768 gives (8355840 + 32767) / 65535 = 128, and 65535 gives exactly 255.
unsigned char eightBits(std::uint16_t value) {
    return static_cast<unsigned char>((value * 255u + 32767u) / 65535u);
}

// nextRow decodes 8-bit RGBA straight into the caller's pixels, which relies on a pixel being
// exactly four bytes in RGBA order.
static_assert(sizeof(PngPixel) == 4 && std::is_trivially_copyable_v<PngPixel>,
              "a pixel is decoded as four bytes, RGBA");

// The calls run in order: construct, then start(), then nextRow() once for each row from the top.
// Each libspng call may pull bytes through readBytes, and a failure in the stream surfaces in the
// next check().
class SpngDecoder final : public PngDecoder {
public:
    SpngDecoder(PngStream& stream, const PngFacts& facts)
        : m_stream(stream), m_header(facts.header), m_colours(indexColours(facts.palette)),
          m_ctx(newContext(0)) {
        spng_set_chunk_limits(m_ctx.get(), maxChunkSize, maxChunkCache);
        check(spng_set_png_stream(m_ctx.get(), readBytes, this));
        spng_ihdr ihdr{};
        // Asking for the header makes libspng read and check the signature and IHDR now, so a
        // damaged start fails in the constructor. The header used later is the one in facts.
        check(spng_get_ihdr(m_ctx.get(), &ihdr));
    }

    void start() override {
        m_wide = m_header.bitDepth == 16;
        m_indexed = m_header.colourType == PngColourType::indexed;
        // Indices are looked up here, every one as on every system (libspng makes an index
        // past the palette transparent); and its conversion of each pixel costs more than the
        // rest of reading a palette strip.
        const int format = m_indexed ? SPNG_FMT_PNG : m_wide ? SPNG_FMT_RGBA16 : SPNG_FMT_RGBA8;
        const std::size_t pixelSize = m_wide ? 8 : 4;
        // Indexed rows stay packed, rounded up to whole bytes: width 5 at 2 bits gives (10 + 7) /
        // 8 = 2 bytes. RGBA rows take 4 or 8 bytes per pixel.
        m_rowBytes = m_indexed ? (std::size_t{m_header.width} * m_header.bitDepth + 7) / 8
                               : pixelSize * m_header.width;
        // An interlaced image is decoded whole here, and nextRow then only steps through m_image
        // by m_rowBytes.
        if (m_header.interlaced) {
            // Adam7 hands out each row in pieces over seven passes: the whole image it is.
            std::size_t size = 0;
            check(spng_decoded_image_size(m_ctx.get(), format, &size));
            m_image.resize(size);
            // Indexed images skip SPNG_DECODE_TRNS: their transparency comes through m_colours
            // when indices are looked up.
            check(spng_decode_image(m_ctx.get(), m_image.data(), size, format,
                                    m_indexed ? 0 : SPNG_DECODE_TRNS));
        } else if (m_indexed) {
            // Indices looked up here, every one as on every system; and libspng's conversion
            // of each pixel costs more than the rest of reading a palette strip.
            check(
                spng_decode_image(m_ctx.get(), nullptr, 0, SPNG_FMT_PNG, SPNG_DECODE_PROGRESSIVE));
            // Holds one packed row of indices, decoded afresh by each nextRow.
            m_image.resize(m_rowBytes);
        } else {
            if (m_wide)
                m_image.resize(m_rowBytes); // 8-bit rows are decoded into the caller's
            check(spng_decode_image(m_ctx.get(), nullptr, 0, format,
                                    SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE));
        }
    }

    void nextRow(std::span<PngPixel> row) override {
        // Starts at m_image; only the interlaced case moves it, to row m_row.
        const unsigned char* bytes = m_image.data();
        if (m_header.interlaced) {
            bytes += m_rowBytes * m_row++;
        } else if (m_indexed) {
            decodeRow(m_image.data(), m_rowBytes);
        } else if (!m_wide) {
            // 8-bit RGBA is a row of pixels as they are laid out.
            decodeRow(row.data(), m_rowBytes);
            // Nothing is left to convert, as libspng wrote the pixels in place.
            return;
        } else {
            decodeRow(m_image.data(), m_rowBytes);
        }
        // Indices are turned into colours through m_colours, packed at bitDepth bits each.
        if (m_indexed) {
            lookUpIndices(bytes, m_header.bitDepth, m_colours, row);
            return;
        }
        for (PngPixel& pixel : row) {
            if (m_wide) {
                std::uint16_t channels[4];
                // memcpy reads the four 16-bit channels without assuming m_image is aligned for
                // std::uint16_t.
                std::memcpy(channels, bytes, sizeof channels);
                pixel = {eightBits(channels[0]), eightBits(channels[1]), eightBits(channels[2]),
                         eightBits(channels[3])};
                bytes += sizeof channels;
            } else {
                pixel = {bytes[0], bytes[1], bytes[2], bytes[3]};
                bytes += 4;
            }
        }
    }

private:
    // spng_decode_row returns SPNG_EOI for the last row; that counts as success, and any other
    // code goes through check().
    void decodeRow(void* into, std::size_t size) {
        const int result = spng_decode_row(m_ctx.get(), into, size);
        if (result != SPNG_EOI)
            check(result);
    }

    static int readBytes(spng_ctx*, void* user, void* into, std::size_t length) {
        auto* self = static_cast<SpngDecoder*>(user);
        // Nothing may be thrown through libspng: the failure waits for check().
        try {
            const std::size_t got = self->m_stream.read(static_cast<unsigned char*>(into), length);
            // A short read becomes SPNG_IO_EOF, which problemOf words as a file cut short.
            return got == length ? 0 : SPNG_IO_EOF;
        } catch (...) {
            self->m_readFailure = std::current_exception();
            return SPNG_IO_ERROR;
        }
    }

    // A stored stream failure is rethrown before the libspng code it caused (SPNG_IO_ERROR), so
    // the caller sees the original exception. Exchanging it for null means it is thrown only once.
    void check(int result) {
        if (m_readFailure)
            std::rethrow_exception(std::exchange(m_readFailure, nullptr));
        if (result != 0)
            throw PngError(problemOf(result));
    }

    PngStream& m_stream;
    std::exception_ptr m_readFailure;
    PngHeader m_header;
    std::array<PngPixel, 256> m_colours; // of each index, for an indexed image
    Context m_ctx;
    bool m_wide = false;
    bool m_indexed = false;
    std::size_t m_rowBytes = 0;         // as decoded
    std::uint32_t m_row = 0;            // of an interlaced image
    std::vector<unsigned char> m_image; // one row, or the whole of an interlaced image
};

} // namespace

std::unique_ptr<PngDecoder> pngDecoder(PngStream& stream, const PngFacts& facts) {
    return std::make_unique<SpngDecoder>(stream, facts);
}

// Encodes 8-bit, non-interlaced PNG into memory. A non-empty palette makes the image indexed;
// otherwise the image's alpha flag chooses RGBA or RGB.
std::string encodePng(const PngImage& image) {
    const Context ctx = newContext(SPNG_CTX_ENCODER);
    // SPNG_EOI is accepted because spng_encode_row returns it after the last row.
    const auto check = [](int result) {
        if (result != 0 && result != SPNG_EOI)
            throw PngError("it cannot be encoded (" + std::string(spng_strerror(result)) + ")");
    };
    const bool indexed = !image.palette.empty();
    const std::uint8_t colourType = indexed       ? SPNG_COLOR_TYPE_INDEXED
                                    : image.alpha ? SPNG_COLOR_TYPE_TRUECOLOR_ALPHA
                                                  : SPNG_COLOR_TYPE_TRUECOLOR;
    check(spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1));
    spng_ihdr ihdr{.width = image.width,
                   .height = image.height,
                   .bit_depth = 8,
                   .color_type = colourType,
                   .compression_method = 0,
                   .filter_method = 0,
                   .interlace_method = 0};
    check(spng_set_ihdr(ctx.get(), &ihdr));
    if (indexed) {
        spng_plte plte{};
        plte.n_entries = static_cast<std::uint32_t>(image.palette.size());
        for (std::size_t i = 0; i < image.palette.size(); ++i) {
            const PngPixel& colour = image.palette[i];
            // PLTE holds no alpha, so 255 goes here and the real alpha goes into tRNS below.
            plte.entries[i] = {colour.red, colour.green, colour.blue, 255};
        }
        check(spng_set_plte(ctx.get(), &plte));
        // Only the first `listed` entries get a tRNS value; under the PNG rules, palette entries
        // past the end of tRNS are opaque.
        if (const std::size_t listed = transparencyLength(image.palette); listed > 0) {
            spng_trns trns{};
            trns.n_type3_entries = static_cast<std::uint32_t>(listed);
            for (std::size_t i = 0; i < listed; ++i)
                trns.type3_alpha[i] = image.palette[i].alpha;
            check(spng_set_trns(ctx.get(), &trns));
        }
    }
    // Progressive encoding takes the rows one at a time below; SPNG_ENCODE_FINALIZE closes the
    // file after the last row.
    check(spng_encode_image(ctx.get(), nullptr, 0, SPNG_FMT_PNG,
                            SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE));
    const std::size_t pixelSize = indexed ? 1 : image.alpha ? 4 : 3;
    // One row of pixels: a width of 100 takes 100 bytes when indexed, 400 with alpha and 300
    // without.
    std::vector<unsigned char> row(static_cast<std::size_t>(image.width) * pixelSize);
    for (std::uint32_t y = 0; y < image.height; ++y) {
        image.row(y, row);
        check(spng_encode_row(ctx.get(), row.data(), row.size()));
    }
    std::size_t size = 0;
    int error = 0;
    // The encoded buffer belongs to the caller, so it is released with std::free however this
    // function ends.
    const std::unique_ptr<void, decltype(&std::free)> buffer(
        spng_get_png_buffer(ctx.get(), &size, &error), &std::free);
    // The error is checked first, so a failure from libspng is worded before a null buffer is
    // reported in general terms.
    check(error);
    if (!buffer)
        throw PngError("it cannot be encoded");
    return {static_cast<const char*>(buffer.get()), size};
}

} // namespace tintmill::os
