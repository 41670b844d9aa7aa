// A palette image, as people download and keep them: a strip or grid of square colour cells,
// read as the cells one sees; any other image as its PLTE, or as its distinct colours.
// Written as a strip of square cells, one a colour, indexed (colour type 3) up to 256 colours.
#include "formats/format.h"
#include "input/png_image.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <string>
#include <unordered_set>
#include <vector>

namespace tintmill {

namespace {

constexpr std::string_view signature{"\x89PNG\r\n\x1a\n", 8};

// Larger than any palette image, and small enough that a row costs little; an image beyond
// it (a decompression bomb's) is refused from its header.
constexpr std::uint64_t maxPixels = 16384 * 16384;
// A strip of the longest palette in the largest cells is that wide (or tall).
constexpr std::uint64_t maxSide = std::uint64_t{maxPaletteColours} * maxCellSize;
// An interlaced image is decoded whole: 16 MiB of pixels at most.
constexpr std::uint64_t maxInterlacedPixels = 2048 * 2048;
// A grid of several rows is a palette up to this many cells; beyond, its cells are the blocks
// of a scaled-up picture.
constexpr std::size_t maxGridCells = std::min<std::size_t>(256, maxPaletteColours);
// A picture's distinct colours make a palette up to this many; beyond, it would take a
// quantiser to choose among them.
constexpr std::size_t maxPictureColours = std::min<std::size_t>(256, maxPaletteColours);
// An indexed image holds at most this many colours.
constexpr std::size_t maxIndexedColours = 256;

bool looksPng(const FileStart& start) {
    return start.bytes.starts_with(signature);
}

std::string dimensions(std::uint64_t width, std::uint64_t height) {
    return std::to_string(width) + " x " + std::to_string(height);
}

// The largest k for which the image is a grid of uniform k x k cells, found row by row: for
// each k that divides both sides, a row that starts a band of cells must be uniform in runs
// of k, and every other row must repeat the one above it.
class GridFinder {
public:
    GridFinder(std::uint32_t width, std::uint32_t height) : m_width(width), m_height(height) {
        const std::uint32_t common = std::gcd(width, height);
        for (std::uint32_t k = common; k >= 1; --k) {
            if (common % k != 0)
                continue;
            const std::uint64_t across = width / k;
            const std::uint64_t down = height / k;
            m_sizes.push_back({.side = k,
                               .cellCount = across * down,
                               .keepsCells = across * down <= maxGridCells ||
                                             (down == 1 && across <= maxPaletteColours)});
        }
    }

    void addRow(std::span<const PngPixel> row, std::uint32_t y, bool sameAsAbove) {
        for (CellSize& size : m_sizes) {
            if (!size.uniform || size.side == 1)
                continue;
            if (y % size.side != 0) {
                size.uniform = sameAsAbove;
                continue;
            }
            // A row like the one above is uniform in the runs that one was.
            if (sameAsAbove)
                continue;
            for (std::uint32_t x = 0; x < m_width && size.uniform; ++x)
                size.uniform = row[x] == row[x - x % size.side];
        }
        for (CellSize& size : m_sizes) {
            if (size.uniform && size.keepsCells && y % size.side == 0) {
                for (std::uint32_t x = 0; x < m_width; x += size.side)
                    size.cells.push_back(row[x]);
            }
        }
    }

    // The cells of the largest uniform size, when they make a palette: one row, or few.
    // Sets `count` to the number of cells of a single row too long to keep.
    std::optional<std::vector<PngPixel>> palette(std::uint64_t& count) {
        const auto found = std::ranges::find_if(m_sizes, &CellSize::uniform);
        count = found->cellCount;
        if (found->cellCount > maxGridCells && m_height / found->side > 1)
            return std::nullopt;
        return std::move(found->cells);
    }

private:
    struct CellSize {
        std::uint32_t side;
        std::uint64_t cellCount;
        bool keepsCells; // only a palette's few are kept
        bool uniform = true;
        std::vector<PngPixel> cells{}; // in reading order
    };

    std::uint32_t m_width;
    std::uint32_t m_height;
    std::vector<CellSize> m_sizes; // largest first
};

// The colours of an image in the order they first appear; past a palette's worth, only
// counted (in a set of every 24-bit colour, 2 MiB).
class DistinctColours {
public:
    void addRow(std::span<const PngPixel> row) {
        for (const PngPixel& pixel : row) {
            const std::uint32_t key =
                (std::uint32_t{pixel.red} << 16) | (std::uint32_t{pixel.green} << 8) | pixel.blue;
            if (m_count > 0 && key == m_lastKey)
                continue;
            m_lastKey = key;
            if (m_all.empty()) {
                if (!m_seen.insert(key).second)
                    continue;
                ++m_count;
                if (m_count <= maxPictureColours) {
                    m_first.push_back(pixel);
                    continue;
                }
                m_all.assign(std::size_t{1} << 24, false);
                for (const std::uint32_t seen : m_seen)
                    m_all[seen] = true;
                m_seen.clear();
            } else if (!m_all[key]) {
                m_all[key] = true;
                ++m_count;
            }
        }
    }

    std::uint64_t count() const { return m_count; }
    std::vector<PngPixel>& colours() { return m_first; }

private:
    std::uint64_t m_count = 0;
    std::uint32_t m_lastKey = 0;
    std::vector<PngPixel> m_first;
    std::unordered_set<std::uint32_t> m_seen;
    std::vector<bool> m_all;
};

void checkSize(PaletteInput& input, const PngHeader& header) {
    if (header.width > maxSide || header.height > maxSide ||
        std::uint64_t{header.width} * header.height > maxPixels)
        throw ConversionError(input.name() + " is an image of " +
                              dimensions(header.width, header.height) + " pixels; at most " +
                              std::to_string(maxPixels) + " pixels (16384 x 16384), " +
                              std::to_string(maxSide) + " a side, can be read");
    if (header.interlaced && std::uint64_t{header.width} * header.height > maxInterlacedPixels)
        throw ConversionError(input.name() + " is an interlaced image of " +
                              dimensions(header.width, header.height) +
                              " pixels; interlaced images are read up to " +
                              std::to_string(maxInterlacedPixels) + " pixels");
}

// The image's palette by the reading rule: a grid's cells, else an indexed image's PLTE,
// else its distinct colours.
std::vector<PngPixel> imagePalette(PaletteInput& input) {
    const std::unique_ptr<PngDecoder> decoder = openPng(input);
    const PngHeader& header = decoder->header();
    checkSize(input, header);
    decoder->start();
    const bool indexed = header.colourType == PngColourType::indexed;
    GridFinder grid(header.width, header.height);
    DistinctColours distinct;
    std::vector<PngPixel> row(header.width);
    std::vector<PngPixel> above(header.width);
    for (std::uint32_t y = 0; y < header.height; ++y) {
        decoder->nextRow(row);
        const bool sameAsAbove =
            y > 0 && std::memcmp(row.data(), above.data(), row.size() * sizeof(PngPixel)) == 0;
        grid.addRow(row, y, sameAsAbove);
        if (!indexed && !sameAsAbove)
            distinct.addRow(row);
        std::swap(row, above);
    }
    decoder->finish();

    std::uint64_t cellCount = 0;
    if (auto cells = grid.palette(cellCount)) {
        if (cellCount > maxPaletteColours)
            throw ConversionError(input.name() + ": a strip of " + tooManyColours(cellCount));
        return std::move(*cells);
    }
    if (indexed)
        return decoder->palette();
    if (distinct.count() > maxPictureColours)
        throw ConversionError(input.name() + ": the image is no grid of colour cells, and it has " +
                              std::to_string(distinct.count()) + " colours; a picture is read " +
                              "up to " + std::to_string(maxPictureColours) + " colours");
    return std::move(distinct.colours());
}

PaletteColours readPngPalette(PaletteInput& input) {
    std::vector<PngPixel> pixels;
    try {
        pixels = imagePalette(input);
    } catch (const PngError& error) {
        throw ConversionError(input.name() + ": " + error.what());
    }
    PaletteColours colours;
    colours.reserve(pixels.size());
    std::size_t transparent = 0;
    for (const PngPixel& pixel : pixels) {
        colours.push_back({pixel.red, pixel.green, pixel.blue});
        transparent += pixel.alpha == 0;
    }
    if (transparent > 0)
        input.note(input.name() + ": " + std::to_string(transparent) + " of its " +
                   std::to_string(colours.size()) +
                   " colours are transparent in the image; they are read as stored");
    return colours;
}

std::string pngStrip(const PaletteColours& colours, const WriteOptions& options) {
    const std::uint32_t side = options.cellSize;
    if (side < minCellSize || side > maxCellSize)
        throw ConversionError("a cell of " + std::to_string(side) + " pixels cannot be written; " +
                              std::to_string(minCellSize) + " to " + std::to_string(maxCellSize) +
                              " can");
    const auto width = static_cast<std::uint32_t>(colours.size() * side);
    if (colours.size() > maxIndexedColours) {
        return pngBytes({.width = width,
                         .height = side,
                         .palette = {},
                         .row = [&](std::uint32_t, std::span<unsigned char> row) {
                             for (std::uint32_t x = 0; x < width; ++x) {
                                 const PaletteEntry& colour = colours[x / side];
                                 row[3 * x] = colour.red;
                                 row[3 * x + 1] = colour.green;
                                 row[3 * x + 2] = colour.blue;
                             }
                         }});
    }
    std::vector<PngPixel> palette;
    for (const PaletteEntry& colour : colours)
        palette.push_back({colour.red, colour.green, colour.blue});
    return pngBytes({.width = width,
                     .height = side,
                     .palette = palette,
                     .row = [&](std::uint32_t, std::span<unsigned char> row) {
                         for (std::uint32_t x = 0; x < width; ++x)
                             row[x] = static_cast<unsigned char>(x / side);
                     }});
}

std::string writePngPalette(const PaletteColours& colours, const WriteOptions& options) {
    try {
        return pngStrip(colours, options);
    } catch (const PngError& error) {
        throw ConversionError(std::string("the PNG image cannot be written: ") + error.what());
    }
}

} // namespace

extern const PaletteFormat pngFormat;
constinit const PaletteFormat pngFormat = makePaletteFormat(
    {.tag = FormatTag::PNG, .tagText = "PNG", .name = "png", .title = "PNG", .extension = ".png"},
    {looksPng, "the PNG signature at its start", nullptr, readPngPalette, writePngPalette, false});

} // namespace tintmill
