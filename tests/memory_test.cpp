// A conversion needs the same small amount of memory whatever the source holds: a field of
// many megabytes is read as it streams past, never held. Every allocation of this program
// is counted, so that anything that grows with the input shows.
#include "support/palette_files.h"
#include "tintmill/palette.h"
#include "tintmill/pass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <malloc.h>
#include <new>
#include <optional>
#include <string>

using namespace std::string_literals;

namespace {

std::size_t liveBytes = 0;
std::size_t peakBytes = 0;

// What the C library set aside for a block, the same when it is allocated and freed.
std::size_t blockSize(void* block) {
#ifdef _WIN32
    return _msize(block);
#else
    return malloc_usable_size(block);
#endif
}

} // namespace

[[gnu::noinline]] void* operator new(std::size_t size) {
    void* block = std::malloc(size == 0 ? 1 : size);
    if (!block)
        throw std::bad_alloc();
    liveBytes += blockSize(block);
    peakBytes = std::max(peakBytes, liveBytes);
    return block;
}

[[gnu::noinline]] void operator delete(void* block) noexcept {
    if (!block)
        return;
    liveBytes -= blockSize(block);
    std::free(block);
}

void* operator new[](std::size_t size) {
    return operator new(size);
}
void operator delete[](void* block) noexcept {
    operator delete(block);
}
void operator delete(void* block, std::size_t) noexcept {
    operator delete(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    operator delete(block);
}

namespace tintmill {
namespace {

using test::ScratchFolder;

// Writes `head`, then `count` copies of `fill`, then `tail`, without holding them in memory.
void writeLongFile(const std::filesystem::path& path, const std::string& head, char fill,
                   std::size_t count, const std::string& tail) {
    std::ofstream out(path, std::ios::binary);
    out << head;
    const std::string block(1 << 16, fill);
    for (std::size_t left = count; left > 0;) {
        const std::size_t chunk = std::min(left, block.size());
        out.write(block.data(), static_cast<std::streamsize>(chunk));
        left -= chunk;
    }
    out << tail;
}

TEST(Memory, LongFieldsAreReadInConstantMemory) {
    constexpr std::size_t length = 32 << 20; // 32 MiB in one field
    const std::string header = test::jascHeader;
    struct Case {
        const char* name;
        std::string head;
        char fill;
        std::size_t count; // of `fill`
        std::string tail;
        std::string outcome; // the message, or "converted"
    };
    // A field may hold 64 characters, and 64 spaces may come before it; past either limit
    // the conversion fails at once, however much more the file holds.
    const Case cases[] = {
        {"a line without a space or an end", header, 'x', length, "",
         "p.pal, line 4: colour entry \"xxxxxxxxxxxxxxxxxxxxxxxx...\" is longer than 64 "
         "characters"},
        {"a red value that goes on", header, '7', length, " 1 2\r\n",
         "p.pal, line 4: colour entry \"777777777777777777777777...\" is longer than 64 "
         "characters"},
        {"a blue value of leading zeros", header + "1 2 ", '0', length, "7\r\n",
         "p.pal, line 4: colour entry \"1 2 00000000000000000000...\" is longer than 64 "
         "characters"},
        {"trailing spaces after blue", header + "1 2 3", ' ', length, "\r\n",
         "p.pal, line 4: colour entry \"1 2 3                   ...\" is longer than 64 "
         "characters"},
        {"spaces before an entry", header, ' ', length, "1 2 3\r\n",
         "p.pal, line 4: more than 64 spaces before a colour entry"},
        {"an entry of exactly 64 characters", header + "1 2 ", '0', 59,
         "7\r\n" + test::fillerLines(255), "converted"},
        {"exactly 64 spaces before an entry", header, ' ', 64, "1 2 3\r\n" + test::fillerLines(255),
         "converted"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        writeLongFile(folder / "p.pal", c.head, c.fill, c.count, c.tail);
        const std::size_t before = liveBytes;
        peakBytes = liveBytes;
        const std::string outcome = test::failureOf(
            [&] { runPass(folder / "p.pal", FormatTag::JASC, folder / "out.pal", FormatTag::SC); });
        EXPECT_LT(peakBytes - before, std::size_t{64} << 10) << "bytes held at the peak";
        EXPECT_EQ(outcome == "no failure" ? "converted" : outcome, c.outcome);
    }
}

// `count` copies of `line`, after `head` and before `tail`.
std::string repeated(const std::string& head, const std::string& line, std::size_t count,
                     const std::string& tail) {
    std::string text = head;
    text.reserve(head.size() + line.size() * count + tail.size());
    for (std::size_t i = 0; i < count; ++i)
        text += line;
    return text + tail;
}

// The command line's readers hold a palette, never the file: a line of 1 GiB is refused at
// its bound without being read on, and a million lines are skipped, not kept.
TEST(Memory, WholePaletteReadersHoldNoMoreThanAnOrdinaryConversion) {
    constexpr std::uintmax_t gibibyte = std::uintmax_t{1} << 30;
    struct Case {
        const char* name;
        std::string head;      // followed by `sparse` NUL bytes that take no disk space
        std::uintmax_t sparse; //
        std::optional<FormatTag> from;
        std::string outcome; // the message, or "converted"
    };
    const std::string million = repeated("GIMP Palette\n", "1 2 3\n", 1000000, "");
    const Case cases[] = {
        // The most any reader holds: the largest palette there is.
        {"the most colours", repeated("JASC-PAL\n0100\n65535\n", "1 2 3\n", 65535, ""), 0,
         std::nullopt, "converted"},
        {"JASC-PAL, a 1 GiB line", "JASC-PAL\n0100\n16\n", gibibyte, std::nullopt,
         "p.pal, line 4: the line is longer than 1024 characters"},
        {"GIMP, a 1 GiB line", "GIMP Palette\n", gibibyte, std::nullopt,
         "p.pal, line 2: the line is longer than 1024 characters"},
        {"hex named, a 1 GiB line", "ffffff\n", gibibyte, FormatTag::HEX,
         "p.pal does not look like hex (one RRGGBB a line); it looks like no palette format "
         "(more than 1024 bytes)"},
        {"RIFF, a 1 GiB chunk before none", "RIFF\0\0\0\0PAL LIST\xff\xff\xff\x3f"s, gibibyte,
         std::nullopt,
         "p.pal, offset 12: its chunk \"LIST\" of 1073741823 bytes is larger than any palette "
         "file's"},
        {"GIMP, a million colours", million, 0, std::nullopt,
         "p.pal, line 65537: the palette holds more than 65535 colours; at most 65535 can be "
         "converted"},
        {"GIMP, two million comments",
         repeated("GIMP Palette\n", "# comment\n", 2000000, "1 2 3\n"), 0, std::nullopt,
         "p.pal, line 1677722: the file is longer than 16 MiB, more than any palette file"},
        {"hex, a million blank lines", repeated("ffffff\n", "\n", 1000000, "000000\n"), 0,
         std::nullopt, "converted"},
    };
    std::size_t ordinary = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        test::writeFile(folder / "p.pal", c.head);
        if (c.sparse)
            std::filesystem::resize_file(folder / "p.pal", c.head.size() + c.sparse);
        const std::size_t before = liveBytes;
        peakBytes = liveBytes;
        const std::string outcome = test::failureOf([&] {
            test::convertFile(folder / "p.pal", c.from, folder / "out.pal", FormatTag::HEX);
        });
        const std::size_t peak = peakBytes - before;
        if (ordinary == 0)
            ordinary = peak;
        EXPECT_LE(peak, ordinary + 1024) << "bytes held at the peak";
        EXPECT_EQ(outcome == "no failure" ? "converted" : outcome, c.outcome);
    }
}

// A count that a file is far too short for sets nothing aside for it: a RIFF palette of 40
// bytes that counts 65535 colours (196605 bytes of them) is refused holding little.
TEST(Memory, ACountIsCheckedAgainstTheFileFirst) {
    ScratchFolder folder;
    test::writeFile(folder / "p.pal",
                    "RIFF\x20\0\0\0PAL data\x14\0\0\0\0\x03\xff\xff"s + std::string(16, '\x7f'));
    const std::size_t before = liveBytes;
    peakBytes = liveBytes;
    EXPECT_EQ(test::failureOf([&] {
                  readPalette({folder / "p.pal", std::nullopt}, std::nullopt);
              }),
              "p.pal is 40 bytes; a RIFF palette of 65535 colours is 262164 bytes");
    EXPECT_LT(peakBytes - before, std::size_t{64} << 10) << "bytes held at the peak";
}

// An image is read a row at a time, on every system: the widest image of the most pixels,
// 1024 rows of one colour (64 MiB as pixels), holds what a few of its rows take. The file is
// never held (Windows' codec reads it as it goes), and what the codec decodes is its own.
TEST(Memory, ImagesAreReadRowByRow) {
    constexpr std::uint32_t width = 16384;
    constexpr std::uint32_t height = 1024;
    ScratchFolder folder;
    test::writeFile(folder / "p.png", test::whiteImage(width, height));
    const std::size_t before = liveBytes;
    peakBytes = liveBytes;
    const ReadResult read = readPalette({folder / "p.png", std::nullopt}, std::nullopt);
    EXPECT_EQ(read.colours, PaletteColours(16, {255, 255, 255})); // cells of 1024 pixels
    // A few rows of 4-byte pixels.
    EXPECT_LT(peakBytes - before, std::size_t{width} * 4 * 3) << "bytes held at the peak";
}

// A zip bomb of 42 kB is refused from its directory, and one that hides its size inflates no
// further than the size it declares: neither holds more than its archive and a little.
TEST(Memory, ZipBombsAreRefusedBeforeTheyExplode) {
    ScratchFolder folder;
    test::writeFile(folder / "bomb.kpl", test::zipBomb("colorset.xml", 42 << 20, 42 << 20));
    test::writeFile(folder / "hidden.kpl", test::zipBomb("colorset.xml", 42 << 20, 1 << 20));
    for (const std::string name : {"bomb.kpl", "hidden.kpl"}) {
        SCOPED_TRACE(name);
        const std::size_t before = liveBytes;
        peakBytes = liveBytes;
        const std::string failure = test::failureOf([&] {
            readPalette({folder / name, std::nullopt}, FormatTag::KPL);
        });
        EXPECT_NE(failure.find(name + ": the member \"colorset.xml\""), std::string::npos)
            << failure;
        // The hidden one's declared MiB, and the archive.
        EXPECT_LT(peakBytes - before, std::size_t{1300} << 10) << "bytes held at the peak";
    }
}

} // namespace
} // namespace tintmill
