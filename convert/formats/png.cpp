// A palette image, as people download and keep them: a strip or grid of square colour cells,
// read as the cells one sees, with their alpha; any other image as its PLTE, or as its
// distinct colours. Written as a strip (or a grid of rows) of square cells, one a colour,
// indexed (colour type 3, tRNS for alpha) up to 256 colours.
#include "formats/format.h"
#include "input/png_image.h"
#include "tintmill/file_error.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <string>
#include <unordered_set>
#include <vector>

namespace tintmill {

namespace {

constexpr std::string_view signature{"\x89PNG\r\n\x1a\n", 8};

// Larger than any palette image. Windows' codec decodes an image whole, at up to 8 bytes a
// pixel: at this many it holds 128 MiB. Every system reads as far, so that they agree.
constexpr std::uint64_t maxPixels = 4096 * 4096;
// A strip of the longest palette in cells of 15 pixels is that wide (or tall): Windows' codec
// reads no side longer than 1000000 pixels (libpng's default bound, under Wine).
constexpr std::uint64_t maxSide = std::uint64_t{maxPaletteColours} * 15;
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
    // Sets `count` to the number of cells of a single row too long to keep, and `columns`
    // to a grid's cells a row (0 for one row, a strip).
    std::optional<std::vector<PngPixel>> palette(std::uint64_t& count, unsigned& columns) {
        const auto found = std::ranges::find_if(m_sizes, &CellSize::uniform);
        count = found->cellCount;
        const std::uint32_t across = m_width / found->side;
        const bool rows = m_height / found->side > 1;
        if (found->cellCount > maxGridCells && rows)
            return std::nullopt;
        columns = rows ? across : 0;
        std::vector<PngPixel>& cells = found->cells;
        if (rows)
            dropEmptyCells(cells, across);
        return std::move(cells);
    }

    // A grid's last row is filled up with empty cells: fully transparent, alike, and unlike
    // the palette's last colour (a whole row of them when that colour is transparent).
    static void dropEmptyCells(std::vector<PngPixel>& cells, std::uint32_t across) {
        const PngPixel empty = cells.back();
        if (empty.alpha != 0)
            return;
        const std::size_t rowStart = cells.size() - across;
        std::size_t end = cells.size();
        while (end > rowStart && cells[end - 1] == empty)
            --end;
        cells.resize(end);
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
                              std::to_string(maxPixels) + " pixels (4096 x 4096), " +
                              std::to_string(maxSide) + " a side, can be read");
    if (header.interlaced && std::uint64_t{header.width} * header.height > maxInterlacedPixels)
        throw ConversionError(input.name() + " is an interlaced image of " +
                              dimensions(header.width, header.height) +
                              " pixels; interlaced images are read up to " +
                              std::to_string(maxInterlacedPixels) + " pixels");
}

// The image's palette by the reading rule: a grid's cells (and its columns), else an indexed
// image's PLTE, else its distinct colours.
std::vector<PngPixel> imagePalette(PaletteInput& input) {
    PngReading image(input);
    const PngHeader header = image.header();
    checkSize(input, header);
    PngDecoder& decoder = image.decode();
    const bool indexed = header.colourType == PngColourType::indexed;
    GridFinder grid(header.width, header.height);
    DistinctColours distinct;
    std::vector<PngPixel> row(header.width);
    std::vector<PngPixel> above(header.width);
    for (std::uint32_t y = 0; y < header.height; ++y) {
        decoder.nextRow(row);
        const bool sameAsAbove =
            y > 0 && std::memcmp(row.data(), above.data(), row.size() * sizeof(PngPixel)) == 0;
        grid.addRow(row, y, sameAsAbove);
        if (!indexed && !sameAsAbove)
            distinct.addRow(row);
        std::swap(row, above);
    }

    std::uint64_t cellCount = 0;
    if (auto cells = grid.palette(cellCount, input.extras().columns)) {
        if (cellCount > maxPaletteColours)
            throw ConversionError(input.name() + ": a strip of " + tooManyColours(cellCount));
        return std::move(*cells);
    }
    if (indexed)
        return image.palette();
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
        input.setAlpha(colours.size(), pixel.alpha);
        colours.push_back({pixel.red, pixel.green, pixel.blue});
        transparent += pixel.alpha == 0;
    }
    if (transparent > 0)
        input.note(input.name() + ": " + std::to_string(transparent) + " of its " +
                   std::to_string(colours.size()) +
                   " colours are transparent in the image; they are read as stored");
    return colours;
}

// The cells written: `across` a row, `down` rows, those past the palette's colours empty.
struct CellLayout {
    std::size_t across;
    std::size_t down;
    PngPixel empty;
};

// A strip, or with `columns` (fewer than the colours) rows of that many, the last filled up
// with empty cells that the reader leaves out (GridFinder::dropEmptyCells): transparent and
// unlike the last colour. A full grid whose last colour is transparent gets a row of them,
// so that its last colour is not taken for one.
CellLayout cellLayout(const std::vector<PngPixel>& palette, unsigned columns) {
    const std::size_t count = palette.size();
    if (columns == 0 || columns >= count)
        return {.across = count, .down = 1, .empty = {}};
    const PngPixel last = palette.back();
    CellLayout layout{.across = columns,
                      .down = (count + columns - 1) / columns,
                      .empty = last == PngPixel{0, 0, 0, 0} ? PngPixel{255, 255, 255, 0}
                                                            : PngPixel{0, 0, 0, 0}};
    if (count % columns == 0 && last.alpha == 0)
        ++layout.down;
    return layout;
}

std::string pngCells(const PaletteColours& colours, const WriteOptions& options) {
    const std::uint32_t side = options.cellSize;
    if (side < minCellSize || side > maxCellSize)
        throw ConversionError("a cell of " + std::to_string(side) + " pixels cannot be written; " +
                              std::to_string(minCellSize) + " to " + std::to_string(maxCellSize) +
                              " can");
    const PaletteExtras none;
    const PaletteExtras& extras = options.extras ? *options.extras : none;
    std::vector<PngPixel> palette;
    palette.reserve(colours.size() + 1);
    for (std::size_t i = 0; i < colours.size(); ++i)
        palette.push_back({colours[i].red, colours[i].green, colours[i].blue, extras.alphaOf(i)});
    const CellLayout layout = cellLayout(palette, options.columns);
    const std::size_t cellCount = layout.across * layout.down;
    if (layout.down > 1 && cellCount > maxGridCells && options.note)
        options.note(quotedText(options.name) + " is written as a grid of " +
                     std::to_string(cellCount) + " cells in " + std::to_string(layout.down) +
                     " rows; more than " + std::to_string(maxGridCells) +
                     " cells in several rows are read back as a picture, not as a palette");
    const auto width = static_cast<std::uint32_t>(layout.across * side);
    const auto height = static_cast<std::uint32_t>(layout.down * side);
    // Longer than a side is read, it could not be written on every system either.
    if (width > maxSide || height > maxSide)
        throw ConversionError("an image of " + dimensions(width, height) +
                              " pixels cannot be written; at most " + std::to_string(maxSide) +
                              " pixels a side can");
    if (std::uint64_t{width} * height > maxPixels && options.note)
        options.note(quotedText(options.name) + " is written as an image of " +
                     dimensions(width, height) + " pixels; images of more than " +
                     std::to_string(maxPixels) + " pixels are not read back");
    // The colour (or, for an indexed image, the index) of the cell at (x, y).
    const auto cellAt = [&](std::uint32_t x, std::uint32_t y) {
        const std::size_t cell = (y / side) * layout.across + x / side;
        return std::min(cell, colours.size());
    };
    if (cellCount > colours.size())
        palette.push_back(layout.empty);
    if (palette.size() > maxIndexedColours) {
        const bool alpha =
            std::ranges::any_of(palette, [](const PngPixel& p) { return p.alpha != 255; });
        const std::size_t pixelSize = alpha ? 4 : 3;
        return pngBytes({.width = width,
                         .height = height,
                         .palette = {},
                         .alpha = alpha,
                         .row = [&](std::uint32_t y, std::span<unsigned char> row) {
                             for (std::uint32_t x = 0; x < width; ++x) {
                                 const PngPixel& colour = palette[cellAt(x, y)];
                                 unsigned char* pixel = &row[pixelSize * x];
                                 pixel[0] = colour.red;
                                 pixel[1] = colour.green;
                                 pixel[2] = colour.blue;
                                 if (alpha)
                                     pixel[3] = colour.alpha;
                             }
                         }});
    }
    return pngBytes({.width = width,
                     .height = height,
                     .palette = palette,
                     .row = [&](std::uint32_t y, std::span<unsigned char> row) {
                         for (std::uint32_t x = 0; x < width; ++x)
                             row[x] = static_cast<unsigned char>(cellAt(x, y));
                     }});
}

std::string writePngPalette(const PaletteColours& colours, const WriteOptions& options) {
    try {
        return pngCells(colours, options);
    } catch (const PngError& error) {
        throw ConversionError(std::string("the PNG image cannot be written: ") + error.what());
    }
}

} // namespace

extern const PaletteFormat pngFormat;
constinit const PaletteFormat pngFormat = makePaletteFormat(
    {.tag = FormatTag::PNG,
     .tagText = "PNG",
     .name = "png",
     .title = "PNG",
     .extension = ".png",
     .keeps = {.columns = true, .alpha = true},
     .binary = true},
    {looksPng, "the PNG signature at its start", nullptr, readPngPalette, writePngPalette, false});

} // namespace tintmill
