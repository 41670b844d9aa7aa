/*
 * Builds PNG files for tests without the code under test. pngFile(spec) frames each chunk with
 * pngChunk, and its image data comes from imageData and scanline, packed for the bit depth and
 * wrapped by storedZlib in stored deflate blocks. whiteImage and uniformImage make large images
 * quickly, the second deflating one repeated row through zlib. pngChunks splits a file back into
 * chunks. comparableForm uses it, with the codec's own decoding through decodedPng, so tests
 * compare PNGs by their pixels rather than by their compressed bytes.
 */
#include "support/png_files.h"

#include "input/png_image.h"
#include "support/zip_files.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <zlib.h>

namespace tintmill::test {

namespace {

// The checksum that ends each PNG chunk, taken over its type and data; the 256-entry table is
// built once, on the first call, and each byte then costs one lookup.
std::uint32_t crc32(std::string_view bytes) {
    static const auto table = [] {
        std::array<std::uint32_t, 256> values{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
            values[n] = c;
        }
        return values;
    }();
    std::uint32_t c = 0xffffffffu;
    for (const char byte : bytes)
        c = table[(c ^ static_cast<unsigned char>(byte)) & 0xff] ^ (c >> 8);
    return c ^ 0xffffffffu;
}

} // namespace

// The Adler-32 sums a and b are taken over all of data first, since the stream ends with them.
// Data is then cut into stored blocks of at most 65535 bytes, each headed by a final-block flag
// byte, its length in two little-endian bytes and the length's complement. For 70000 bytes that is
// a block of 65535 bytes (flag 0) and one of 4465 (flag 1).
std::string storedZlib(std::string_view data) {
    std::string out = "\x78\x01";
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    for (const char byte : data) {
        a = (a + static_cast<unsigned char>(byte)) % 65521;
        b = (b + a) % 65521;
    }
    std::size_t pos = 0;
    // A do-while, so empty data still gets one final block of length 0 and the stream stays valid.
    do {
        const std::size_t size = std::min<std::size_t>(65535, data.size() - pos);
        const bool last = pos + size == data.size();
        out += static_cast<char>(last ? 1 : 0);
        out += static_cast<char>(size & 0xff);
        out += static_cast<char>(size >> 8);
        out += static_cast<char>(~size & 0xff);
        out += static_cast<char>((~size >> 8) & 0xff);
        out.append(data.substr(pos, size));
        pos += size;
    } while (pos < data.size());
    return out + bigEndian32((b << 16) | a);
}

namespace {

// Samples per pixel for each PNG colour type; any other type throws std::logic_error.
int channelsOf(int colourType) {
    switch (colourType) {
    case 0:
    case 3:
        return 1;
    case 4:
        return 2;
    case 2:
        return 3;
    case 6:
        return 4;
    }
    throw std::logic_error("no such colour type");
}

// One scanline (filter type 0) of the pixels at x = first, first + step... of row y.
std::string scanline(const PngSpec& spec, std::uint32_t y, std::uint32_t first,
                     std::uint32_t step) {
    const int channels = channelsOf(spec.colourType);
    std::string line(1, '\0');
    unsigned bits = 0;
    int bitCount = 0;
    for (std::uint32_t x = first; x < spec.width; x += step) {
        for (int c = 0; c < channels; ++c) {
            const std::uint16_t sample =
                spec.samples.at((static_cast<std::size_t>(y) * spec.width + x) * channels + c);
            if (spec.bitDepth == 16) {
                line += static_cast<char>(sample >> 8);
                line += static_cast<char>(sample & 0xff);
            } else if (spec.bitDepth == 8) {
                line += static_cast<char>(sample);
            } else {
                // Below 8 bits, samples are packed most significant first, and a byte is written
                // each time 8 bits are gathered.
                bits = (bits << spec.bitDepth) | sample;
                bitCount += spec.bitDepth;
                if (bitCount == 8) {
                    line += static_cast<char>(bits);
                    bits = 0;
                    bitCount = 0;
                }
            }
        }
    }
    // A row ending mid-byte is padded with zero bits on the right: three 1-bit samples 1, 0, 1
    // give 10100000.
    if (bitCount > 0)
        line += static_cast<char>(bits << (8 - bitCount));
    return line;
}

// Without interlacing, the rows in order; with it, the seven Adam7 passes one after another, each
// pass taking every dx-th pixel from x of every dy-th row from y.
std::string imageData(const PngSpec& spec) {
    std::string data;
    if (!spec.interlaced) {
        for (std::uint32_t y = 0; y < spec.height; ++y)
            data += scanline(spec, y, 0, 1);
        return data;
    }
    struct Pass {
        std::uint32_t x, y, dx, dy;
    };
    constexpr Pass passes[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                               {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    for (const Pass& pass : passes) {
        // A pass whose start row is past the height adds nothing through its loop, so a 3-by-1
        // image gets scanlines only from the first, fourth and sixth passes.
        if (pass.x >= spec.width)
            continue; // an empty pass has no scanlines
        for (std::uint32_t y = pass.y; y < spec.height; y += pass.dy)
            data += scanline(spec, y, pass.x, pass.dx);
    }
    return data;
}

} // namespace

// Each row is filter byte 0 and then (width + 7) / 8 bytes of all ones: width 10 gives 2 bytes a
// row, with its six padding bits set as well.
std::string whiteImage(std::uint32_t width, std::uint32_t height) {
    std::string rows;
    for (std::uint32_t y = 0; y < height; ++y) {
        rows += '\0'; // no filter
        rows.append((width + 7) / 8, '\xff');
    }
    std::string ihdr = bigEndian32(width) + bigEndian32(height);
    ihdr += std::string("\x01\0\0\0\0", 5); // grey, 1 bit
    return pngFile(PngChunks{{"IHDR", ihdr}, {"IDAT", storedZlib(rows)}, {"IEND", ""}});
}

// Every row is the same (filter byte 0, then width copies of pixel), so one row buffer is fed to
// zlib once per row instead of building the whole image; pixel must hold exactly one pixel's
// bytes.
std::string uniformImage(std::uint32_t width, std::uint32_t height, int colourType, int bitDepth,
                         std::string_view pixel) {
    std::string ihdr = bigEndian32(width) + bigEndian32(height);
    ihdr += static_cast<char>(bitDepth);
    ihdr += static_cast<char>(colourType);
    ihdr += std::string(3, '\0');
    std::string row(1, '\0'); // no filter
    for (std::uint32_t x = 0; x < width; ++x)
        row += pixel;
    z_stream stream{};
    deflateInit(&stream, Z_BEST_COMPRESSION);
    std::string data;
    std::array<unsigned char, 1 << 16> out{};
    // Runs height + 1 times; the last pass feeds no input with Z_FINISH to end the stream.
    for (std::uint32_t y = 0; y <= height; ++y) {
        stream.next_in = reinterpret_cast<Bytef*>(row.data());
        stream.avail_in = y < height ? static_cast<uInt>(row.size()) : 0;
        const int flush = y < height ? Z_NO_FLUSH : Z_FINISH;
        // Drains output in 64 KiB pieces until a call leaves room in out, which shows deflate has
        // consumed this step's input.
        do {
            stream.next_out = out.data();
            stream.avail_out = static_cast<uInt>(out.size());
            deflate(&stream, flush);
            data.append(reinterpret_cast<const char*>(out.data()), out.size() - stream.avail_out);
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    return pngFile(PngChunks{{"IHDR", ihdr}, {"IDAT", data}, {"IEND", ""}});
}

// Most significant byte first: 258 gives 00 00 01 02.
std::string bigEndian32(std::uint32_t value) {
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
            static_cast<char>(value >> 8), static_cast<char>(value)};
}

std::string pngChunk(std::string_view type, std::string_view data) {
    std::string typed(type);
    typed.append(data);
    // The length counts only the data, while the CRC covers type and data.
    return bigEndian32(static_cast<std::uint32_t>(data.size())) + typed + bigEndian32(crc32(typed));
}

std::string pngFile(const PngChunks& chunks) {
    std::string file = pngSignature;
    for (const auto& [type, data] : chunks)
        file += pngChunk(type, data);
    return file;
}

// Chunk order: IHDR, the ancillary chunks, PLTE only for a non-empty palette, tRNS only for
// non-empty transparency, one IDAT holding all image data, then IEND.
std::string pngFile(const PngSpec& spec) {
    std::string header = bigEndian32(spec.width) + bigEndian32(spec.height);
    header += static_cast<char>(spec.bitDepth);
    header += static_cast<char>(spec.colourType);
    header += std::string(2, '\0');
    header += static_cast<char>(spec.interlaced ? 1 : 0);
    PngChunks chunks{{"IHDR", header}};
    chunks.insert(chunks.end(), spec.ancillary.begin(), spec.ancillary.end());
    if (!spec.palette.empty()) {
        std::string plte;
        for (const PaletteEntry& e : spec.palette)
            plte +=
                {static_cast<char>(e.red), static_cast<char>(e.green), static_cast<char>(e.blue)};
        chunks.emplace_back("PLTE", plte);
    }
    if (!spec.transparency.empty())
        chunks.emplace_back("tRNS", spec.transparency);
    chunks.emplace_back("IDAT", storedZlib(imageData(spec)));
    chunks.emplace_back("IEND", "");
    return pngFile(chunks);
}

// Each chunk has 12 bytes of length, type and CRC around its data. CRCs are not checked. A length
// running past the end throws std::logic_error, as do leftover bytes too few for a chunk.
PngChunks pngChunks(std::string_view file) {
    if (!file.starts_with(pngSignature))
        throw std::logic_error("no PNG signature");
    PngChunks chunks;
    std::size_t pos = pngSignature.size();
    while (pos + 12 <= file.size()) {
        std::uint32_t size = 0;
        for (int i = 0; i < 4; ++i)
            size = (size << 8) | static_cast<unsigned char>(file[pos + i]);
        if (pos + 12 + size > file.size())
            throw std::logic_error("a chunk runs past the end");
        chunks.emplace_back(std::string(file.substr(pos + 4, 4)),
                            std::string(file.substr(pos + 8, size)));
        pos += 12 + size;
    }
    if (pos != file.size())
        throw std::logic_error("bytes after the last chunk");
    return chunks;
}

std::vector<std::uint16_t> rgbSamples(std::span<const PaletteEntry> pixels) {
    std::vector<std::uint16_t> samples;
    for (const PaletteEntry& p : pixels)
        samples.insert(samples.end(), {p.red, p.green, p.blue});
    return samples;
}

// Three colours with side 2 give a 6-by-2 image whose rows each hold indices 0 0 1 1 2 2, at the
// spec's default 8-bit depth.
std::string indexedStrip(std::span<const PaletteEntry> colours, std::uint32_t side) {
    PngSpec spec;
    spec.width = static_cast<std::uint32_t>(colours.size()) * side;
    spec.height = side;
    spec.colourType = 3;
    spec.palette.assign(colours.begin(), colours.end());
    for (std::uint32_t y = 0; y < spec.height; ++y) {
        for (std::uint32_t x = 0; x < spec.width; ++x)
            spec.samples.push_back(static_cast<std::uint16_t>(x / side));
    }
    return pngFile(spec);
}

DecodedPng decodedPng(const std::string& bytes) {
    const PaletteSource source{"image.png", bytes}; // outlives the input, which views its bytes
    PaletteInput input(source);
    PngReading reading(input);
    PngDecoder& decoder = reading.decode();
    DecodedPng image;
    image.width = reading.header().width;
    image.height = reading.header().height;
    // One nextRow per row, in order; pixels and alpha grow in step, so index i of each is the same
    // pixel.
    std::vector<os::PngPixel> row(image.width);
    for (std::uint32_t y = 0; y < image.height; ++y) {
        decoder.nextRow(row);
        for (const os::PngPixel& p : row) {
            image.pixels.push_back({p.red, p.green, p.blue});
            image.alpha.push_back(p.alpha);
        }
    }
    return image;
}

std::string comparableForm(FormatTag tag, const std::string& bytes) {
    if (tag == FormatTag::KPL || tag == FormatTag::SWATCHES)
        return comparableZip(bytes);
    if (tag != FormatTag::PNG || !bytes.starts_with(pngSignature))
        return bytes;
    std::string form;
    bool pixelsShown = false;
    // Other chunks are rebuilt by pngChunk, which recomputes their CRC. The first IDAT becomes
    // "pixels:" and four RGBA bytes per decoded pixel, and later IDATs add nothing. Files that
    // differ only in compression, or in how their data is split among IDATs, therefore compare
    // equal.
    for (const auto& [type, data] : pngChunks(bytes)) {
        if (type != "IDAT") {
            form += pngChunk(type, data);
            continue;
        }
        if (pixelsShown)
            continue;
        pixelsShown = true;
        const DecodedPng image = decodedPng(bytes);
        form += "pixels:";
        for (std::size_t i = 0; i < image.pixels.size(); ++i) {
            const PaletteEntry& p = image.pixels[i];
            form += {static_cast<char>(p.red), static_cast<char>(p.green),
                     static_cast<char>(p.blue), static_cast<char>(image.alpha[i])};
        }
    }
    return form;
}

// A single row of cells, side pixels wide and side rows high; every pixel of cell i repeats
// cells[i], so each inner vector must hold one sample per channel.
PngSpec cellStrip(int colourType, int bitDepth,
                  const std::vector<std::vector<std::uint16_t>>& cells, std::uint32_t side) {
    PngSpec spec;
    spec.colourType = colourType;
    spec.bitDepth = bitDepth;
    spec.width = static_cast<std::uint32_t>(cells.size()) * side;
    spec.height = side;
    for (std::uint32_t y = 0; y < side; ++y) {
        for (std::uint32_t x = 0; x < spec.width; ++x)
            spec.samples.insert(spec.samples.end(), cells[x / side].begin(), cells[x / side].end());
    }
    return spec;
}

} // namespace tintmill::test
