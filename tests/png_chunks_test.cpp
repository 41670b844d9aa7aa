// Palette images as their chunks make them, the same on every system: ancillary chunks skipped
// by their length whatever their number, size or checksum; critical ones checked (checksum,
// order); indices past the palette; and the limits on the file and the image, with large
// files made sparse or deflated here.
#include "support/palette_files.h"
#include "tintmill/palette.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <fstream>
#include <optional>

namespace tintmill {
namespace {

using test::PngChunks;
using test::PngSpec;

ReadResult readImage(const std::string& bytes) {
    return readPalette({"p.png", bytes}, std::nullopt);
}

const PaletteColours two{{1, 2, 3}, {4, 5, 6}};

// A strip of two cells, indexed: IHDR, PLTE, IDAT, IEND.
PngChunks stripChunks() {
    PngSpec spec = test::cellStrip(3, 8, {{0}, {1}}, 4);
    spec.palette = two;
    return test::pngChunks(test::pngFile(spec));
}

// The strip's chunks with `extra` put in before chunk `at`.
std::string withChunks(std::size_t at, const PngChunks& extra) {
    PngChunks chunks = stripChunks();
    chunks.insert(chunks.begin() + static_cast<std::ptrdiff_t>(at), extra.begin(), extra.end());
    return test::pngFile(chunks);
}

PngChunks repeatedChunk(const std::string& type, const std::string& data, std::size_t count) {
    return PngChunks(count, {type, data});
}

// The file with the checksum of its chunk `index` (counted from 0 after the signature) wrong.
std::string withBadChecksum(std::string file, std::size_t index) {
    const auto lengthAt = [&](std::size_t pos) {
        std::size_t length = 0;
        for (std::size_t i = 0; i < 4; ++i)
            length = (length << 8) | static_cast<unsigned char>(file[pos + i]);
        return length;
    };
    std::size_t pos = 8;
    for (std::size_t i = 0; i < index; ++i)
        pos += 12 + lengthAt(pos);
    file[pos + 8 + lengthAt(pos)] ^= 1;
    return file;
}

// A zTXt that inflates to `size` bytes of zeros, kept deflated.
std::string compressedTextBomb(std::size_t size) {
    z_stream stream{};
    deflateInit(&stream, Z_BEST_COMPRESSION);
    std::string data("Comment\0\0", 9);
    const std::string zeros(1 << 20, '\0');
    std::string out(1 << 16, '\0');
    for (std::size_t left = size;;) {
        const std::size_t part = std::min(left, zeros.size());
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
        stream.avail_in = static_cast<uInt>(part);
        left -= part;
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        do {
            stream.next_out = reinterpret_cast<Bytef*>(out.data());
            stream.avail_out = static_cast<uInt>(out.size());
            deflate(&stream, flush);
            data.append(out.data(), out.size() - stream.avail_out);
        } while (stream.avail_out == 0);
        if (left == 0)
            break;
    }
    deflateEnd(&stream);
    return data;
}

struct Case {
    const char* name;
    std::string bytes;
    // The failure, or empty for a file read as the strip's two colours with `transparent` of
    // them transparent.
    std::string failure;
    std::size_t transparent = 0;
};

void expectOutcomes(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.failure.empty()) {
            EXPECT_EQ(test::failureOf([&] { readImage(c.bytes); }), c.failure);
            continue;
        }
        ReadResult read;
        ASSERT_NO_THROW(read = readImage(c.bytes));
        EXPECT_EQ(read.colours, two);
        EXPECT_EQ(read.notes.size(), c.transparent == 0 ? 0u : 1u);
    }
}

TEST(PngChunks, AncillaryChunksAreSkippedWhateverTheirNumberSizeOrChecksum) {
    const std::string text("Comment\0made here", 17);
    std::string badText = withChunks(1, {{"tEXt", text}});
    badText = withBadChecksum(badText, 1);
    std::string badAfterData = withChunks(3, {{"zzZz", "odd"}});
    badAfterData = withBadChecksum(badAfterData, 3);
    expectOutcomes({
        {"1,001 tEXt chunks", withChunks(1, repeatedChunk("tEXt", text, 1001)), ""},
        {"200,000 small tEXt chunks", withChunks(1, repeatedChunk("tEXt", "a\0b", 200000)), ""},
        {"6 tEXt chunks of 3 MiB",
         withChunks(1, repeatedChunk("tEXt", "Comment" + std::string(3 << 20, '\0'), 6)), ""},
        {"a zTXt bomb of 64 MiB", withChunks(1, {{"zTXt", compressedTextBomb(64 << 20)}}), ""},
        {"a tEXt chunk with a wrong checksum", badText, ""},
        {"an unknown ancillary chunk after the image data, its checksum wrong", badAfterData, ""},
        {"ancillary chunks everywhere", withChunks(3, {{"tEXt", text}, {"iTXt", "k\0\0\0\0\0x"}}),
         ""},
        {"bytes after IEND", test::pngFile(stripChunks()) + "trailing", ""},
    });
}

// tRNS applies where PNG puts it: after PLTE, before the image data, no longer than PLTE, its
// checksum right. Anywhere else it is skipped, as any misplaced ancillary chunk.
TEST(PngChunks, TransparencyAppliesOnlyInItsPlace) {
    const std::string trns("\xff\x00", 2);
    std::string badTrns = withChunks(2, {{"tRNS", trns}});
    badTrns = withBadChecksum(badTrns, 2);
    expectOutcomes({
        {"tRNS in its place", withChunks(2, {{"tRNS", trns}}), "", 1},
        {"tRNS after the image data", withChunks(3, {{"tRNS", trns}}), ""},
        {"tRNS before PLTE", withChunks(1, {{"tRNS", trns}}), ""},
        {"tRNS longer than PLTE", withChunks(2, {{"tRNS", std::string("\0\0\0", 3)}}), ""},
        {"tRNS with a wrong checksum", badTrns, ""},
        {"a second tRNS", withChunks(2, {{"tRNS", trns}, {"tRNS", std::string(2, '\0')}}), "", 1},
    });
}

TEST(PngChunks, CriticalChunksAreCheckedAlike) {
    const std::string good = test::pngFile(stripChunks());
    const PngChunks chunks = stripChunks();
    PngChunks split = chunks;
    split[2].second = chunks[2].second.substr(0, 5);
    split.insert(split.begin() + 3, {"IDAT", chunks[2].second.substr(5)});
    PngChunks interrupted = split;
    interrupted.insert(interrupted.begin() + 3, {"tEXt", "a\0b"});
    PngChunks shortData = chunks;
    PngSpec oneCell = test::cellStrip(3, 8, {{0}}, 4);
    oneCell.palette = two;
    shortData[2] = test::pngChunks(test::pngFile(oneCell))[2]; // a zlib stream of fewer rows
    std::string zeros = good.substr(0, 8 + 25) + std::string(64, '\0');
    std::string hugeLength = good.substr(0, 8 + 25) + std::string("\x80\0\0\0IDAT", 8);
    const std::string checksum = "p.png: a chunk's checksum is wrong; the file is damaged";
    const std::string order = "p.png: its chunks are out of order; the file is damaged";
    expectOutcomes({
        {"IDAT in two chunks", test::pngFile(split), ""},
        {"IHDR's checksum wrong", withBadChecksum(good, 0), checksum},
        {"PLTE's checksum wrong", withBadChecksum(good, 1), checksum},
        {"IDAT's checksum wrong", withBadChecksum(good, 2), checksum},
        {"IEND's checksum wrong", withBadChecksum(good, 3), checksum},
        {"an unknown critical chunk", withChunks(2, {{"ABCD", "x"}}),
         "p.png: it holds a chunk ABCD it cannot be read without"},
        {"zeros where a chunk starts", zeros, "p.png: it is damaged (a chunk's type is invalid)"},
        {"a chunk of 2 GiB", hugeLength, "p.png: it is damaged (a chunk's length is invalid)"},
        {"a chunk longer than the file", good.substr(0, 8 + 25) + std::string("\0\0\1\0IDAT", 8),
         "p.png: it ends before its image does; the file is cut short"},
        {"IDAT interrupted by a tEXt", test::pngFile(interrupted), order},
        {"a second IHDR", withChunks(1, {chunks[0]}), order},
        {"a second PLTE", withChunks(2, {chunks[1]}), order},
        {"image data shorter than the image", test::pngFile(shortData),
         "p.png: its image data is damaged"},
    });
    PngChunks grey = test::pngChunks(test::pngFile(test::cellStrip(0, 8, {{0}, {9}}, 2)));
    grey.insert(grey.begin() + 1, {"PLTE", std::string(3, '\0')});
    EXPECT_EQ(test::failureOf([&] { readImage(test::pngFile(grey)); }), order);
}

// An index past the palette is black and opaque, at every bit depth, interlaced or not.
TEST(PngChunks, IndicesPastThePaletteAreBlack) {
    const PaletteEntry red{255, 0, 0};
    for (const int depth : {1, 2, 4, 8}) {
        for (const bool interlaced : {false, true}) {
            SCOPED_TRACE(std::to_string(depth) + (interlaced ? " bits, interlaced" : " bits"));
            const auto past = static_cast<std::uint16_t>((1 << depth) - 1);
            PngSpec spec = test::cellStrip(3, depth, {{0}, {past}, {0}}, 3);
            spec.palette = {red};
            spec.interlaced = interlaced;
            spec.transparency = std::string(1, '\x80');
            const ReadResult read = readImage(test::pngFile(spec));
            EXPECT_EQ(read.colours, (PaletteColours{red, {0, 0, 0}, red}));
            EXPECT_EQ(read.extras.alpha, (std::vector<unsigned char>{128, 255, 128}));
        }
    }
}

// `head`, then `holeSize` bytes of a hole (zeros that take no disk space), then `tail`.
bool writeSparse(const std::filesystem::path& path, const std::string& head,
                 std::uintmax_t holeSize, const std::string& tail) {
    test::writeFile(path, head);
    std::error_code error;
    std::filesystem::resize_file(path, head.size() + holeSize, error);
    if (error)
        return false;
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << tail;
    return static_cast<bool>(out);
}

// A file of `size` bytes: the strip, with one unknown ancillary chunk of zeros after PLTE.
bool writeLongStrip(const std::filesystem::path& path, std::uintmax_t size) {
    const PngChunks chunks = stripChunks();
    const std::string head = test::pngFile(PngChunks{chunks[0], chunks[1]});
    const std::string tail = test::pngFile(PngChunks{chunks[2], chunks[3]}).substr(8);
    const std::uintmax_t length = size - head.size() - tail.size() - 12;
    return writeSparse(path, head + test::bigEndian32(static_cast<std::uint32_t>(length)) + "faTs",
                       length, std::string(4, '\0') + tail);
}

TEST(PngLimits, TheFileIsReadUpTo256MiB) {
    test::ScratchFolder folder;
    struct Sized {
        const char* name;
        std::uintmax_t size;
        std::string outcome;
    };
    const std::string tooLarge = "p.png: it is larger than 256 MiB, more than any palette image";
    const Sized cases[] = {
        {"250 MiB of ancillary chunks", std::uintmax_t{250} << 20, "read"},
        {"256 MiB in all", std::uintmax_t{256} << 20, "read"},
        {"a byte more", (std::uintmax_t{256} << 20) + 1, tooLarge},
        {"300 MiB of ancillary chunks", std::uintmax_t{300} << 20, tooLarge},
    };
    for (const Sized& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeLongStrip(folder / "p.png", c.size));
        ASSERT_EQ(std::filesystem::file_size(folder / "p.png"), c.size);
        std::string outcome = "read";
        try {
            EXPECT_EQ(readPalette({folder / "p.png", std::nullopt}, std::nullopt).colours, two);
        } catch (const ConversionError& error) {
            outcome = error.what();
        }
        EXPECT_EQ(outcome, c.outcome);
    }
}

// A file of 1 TiB that starts as a PNG, its bulk a hole: refused at once, from its size.
TEST(PngLimits, ASparseFileOf1TiBIsRefusedAtOnce) {
    test::ScratchFolder folder;
    const std::string start = test::pngFile(PngChunks{stripChunks()[0]});
    if (!writeSparse(folder / "p.png", start, std::uintmax_t{1} << 40, ""))
        GTEST_SKIP() << "this system makes no file of 1 TiB, even a sparse one";
    EXPECT_EQ(test::failureOf([&] {
                  readPalette({folder / "p.png", std::nullopt}, std::nullopt);
              }),
              "p.png: it is larger than 256 MiB, more than any palette image");
}

// Images up to 4096 x 4096 pixels, and up to 983025 a side (the longest palette's strip in
// cells of 15), whatever their pixels; larger ones are refused from their header.
TEST(PngLimits, TheLargestImagesAreReadAndLargerOnesRefused) {
    const std::string rgb("\xff\x80\x00", 3);
    const std::string rgba16("\xff\xff\x80\x80\0\0\xff\xff", 8);
    struct Image {
        const char* name;
        std::string bytes;
        std::size_t colours; // read, all of one colour; or 0
        std::string failure;
    };
    const std::string limit = " pixels; at most 16777216 pixels (4096 x 4096), 983025 a side, "
                              "can be read";
    const Image cases[] = {
        {"4096 x 4096, RGB", test::uniformImage(4096, 4096, 2, 8, rgb), 1, ""},
        {"4096 x 4096, 16-bit RGBA", test::uniformImage(4096, 4096, 6, 16, rgba16), 1, ""},
        {"the widest strip, RGB", test::uniformImage(983025, 15, 2, 8, rgb), 65535, ""},
        {"the widest strip, 16-bit RGBA", test::uniformImage(983025, 15, 6, 16, rgba16), 65535, ""},
        // A column of more than 256 cells is a picture's: its one colour.
        {"the tallest image, RGB", test::uniformImage(15, 983025, 2, 8, rgb), 1, ""},
        {"4097 x 4096", test::uniformImage(4097, 4096, 2, 8, rgb), 0,
         "p.png is an image of 4097 x 4096" + limit},
        {"16384 x 16384, RGB", test::uniformImage(16384, 16384, 2, 8, rgb), 0,
         "p.png is an image of 16384 x 16384" + limit},
        {"16384 x 16384, 1-bit grey", test::whiteImage(16384, 16384), 0,
         "p.png is an image of 16384 x 16384" + limit},
        {"wider than the widest strip", test::uniformImage(983026, 1, 2, 8, rgb), 0,
         "p.png is an image of 983026 x 1" + limit},
    };
    for (const Image& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.failure.empty()) {
            EXPECT_EQ(test::failureOf([&] { readImage(c.bytes); }), c.failure);
            continue;
        }
        const ReadResult read = readImage(c.bytes);
        ASSERT_EQ(read.colours.size(), c.colours);
        EXPECT_EQ(read.colours.front(), (PaletteEntry{255, 128, 0}));
        EXPECT_EQ(read.colours.back(), (PaletteEntry{255, 128, 0}));
    }
}

// A strip of more pixels than images are read is written and said to be so; one longer than a
// side is read is not written, on any system.
TEST(PngLimits, AStripWrittenTooLargeToReadIsSaid) {
    struct Written {
        unsigned count;
        unsigned cellSize;
        std::string note;    // none for a strip that is read back
        std::string failure; // for one not written
    };
    const Written cases[] = {
        {4096, 64, "", ""},
        {4097, 64,
         "\"wide\" is written as an image of 262208 x 64 pixels; images of more than 16777216 "
         "pixels are not read back",
         ""},
        {65535, 16, "",
         "an image of 1048560 x 16 pixels cannot be written; at most 983025 pixels a side can"},
    };
    for (const Written& c : cases) {
        SCOPED_TRACE(c.count);
        PaletteColours colours(c.count);
        for (unsigned n = 0; n < c.count; ++n)
            colours[n] = {static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8), 1};
        std::vector<std::string> notes;
        std::string written;
        const std::string failure = test::failureOf([&] {
            written = paletteBytes(
                colours, FormatTag::PNG,
                {.name = "wide", .cellSize = c.cellSize, .note = [&](const std::string& note) {
                     notes.push_back(note);
                 }});
        });
        if (!c.failure.empty()) {
            EXPECT_EQ(failure, c.failure);
            continue;
        }
        EXPECT_EQ(failure, "no failure");
        if (c.note.empty()) {
            EXPECT_TRUE(notes.empty());
            EXPECT_EQ(readImage(written).colours, colours);
        } else {
            EXPECT_EQ(notes, std::vector<std::string>{c.note});
        }
    }
}

} // namespace
} // namespace tintmill
