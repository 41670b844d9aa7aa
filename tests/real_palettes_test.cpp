// Every palette that other programs wrote (read where they are kept, never copied), told by
// content and converted into every format and back, the colours compared with what this
// test reads from each file itself.
#include "support/palette_files.h"
#include "tintmill/palette.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <sstream>

namespace tintmill {
namespace {

namespace fs = std::filesystem;

struct Expected {
    FormatTag format;
    PaletteColours colours;
};

// Reads the three bytes at offset, offset+1 and offset+2 as one red, green, blue entry; the caller
// must leave three bytes in range, since operator[] does no bounds check.
PaletteEntry at(const std::string& bytes, std::size_t offset) {
    return {static_cast<unsigned char>(bytes[offset]),
            static_cast<unsigned char>(bytes[offset + 1]),
            static_cast<unsigned char>(bytes[offset + 2])};
}

unsigned byteAt(const std::string& bytes, std::size_t offset) {
    return static_cast<unsigned char>(bytes[offset]);
}

// Folds byteCount bytes, first byte most significant; for example the bytes 0x01 0x02 with
// byteCount 2 give 258. It holds at most four bytes in the 32-bit result.
std::uint32_t bigEndianAt(const std::string& bytes, std::size_t offset, int byteCount) {
    std::uint32_t value = 0;
    for (int i = 0; i < byteCount; ++i)
        value = value << 8 | byteAt(bytes, offset + i);
    return value;
}

// Clamps a 0..1 channel and scales it to 0..255, rounding halves away from zero: 0.4 gives 102,
// 0.5 gives 127.5 and so 128, and -0.2 clamps to 0.
unsigned char nearestByte(double unit) {
    return static_cast<unsigned char>(std::lround(std::clamp(unit, 0.0, 1.0) * 255));
}

// The colours of an ASE file's colour blocks. The one Lab colour among the files (L 39.002,
// a 19.681, b -61.237) is given as the D50-to-sRGB matrix makes it, worked out apart from the
// program.
PaletteColours aseColours(const std::string& bytes) {
    PaletteColours colours;
    // Blocks start right after the 12-byte header, whose last four bytes (offset 8) hold the block
    // count read in the loop below.
    std::size_t pos = 12;
    for (std::uint32_t block = bigEndianAt(bytes, 8, 4); block > 0; --block) {
        // A block is a 2-byte type and a 4-byte length, then that many bytes, so the next block
        // starts 6 bytes plus the length further on, whatever the block type.
        const std::size_t next = pos + 6 + bigEndianAt(bytes, pos + 2, 4);
        if (bigEndianAt(bytes, pos, 2) == 1) {
            // The 2-byte name length counts two-byte units, so the four-character model name
            // starts after the name; a length of 5 puts it at pos + 18.
            const std::size_t model = pos + 8 + 2 * bigEndianAt(bytes, pos + 6, 2);
            // Channel i is the big-endian 32-bit float after the model name, reinterpreted from
            // its bits, so i = 0, 1, 2, 3 read model+4 up to model+16.
            auto value = [&](int i) {
                return static_cast<double>(
                    std::bit_cast<float>(bigEndianAt(bytes, model + 4 + 4 * i, 4)));
            };
            const std::string name = bytes.substr(model, 4);
            if (name == "RGB ") {
                colours.push_back(
                    {nearestByte(value(0)), nearestByte(value(1)), nearestByte(value(2))});
            } else if (name == "Gray") {
                colours.push_back(
                    {nearestByte(value(0)), nearestByte(value(0)), nearestByte(value(0))});
            } else if (name == "CMYK") {
                // CMYK becomes RGB as (1 - channel) * (1 - K); C 0.2 with K 0.5 gives 0.8 * 0.5 =
                // 0.4, or 102.
                const double white = 1 - value(3);
                colours.push_back({nearestByte((1 - value(0)) * white),
                                   nearestByte((1 - value(1)) * white),
                                   nearestByte((1 - value(2)) * white)});
            } else if (name == "LAB " && std::lround(value(0) * 100) == 39 &&
                       std::lround(value(1)) == 20 && std::lround(value(2)) == -61) {
                colours.push_back({59, 84, 193});
            } else {
                ADD_FAILURE() << "a colour this test does not know, at offset " << pos;
            }
        }
        pos = next;
    }
    return colours;
}

// What a file holds, read here by the kind its name says, independently of the readers.
Expected readByName(const std::string& name, const std::string& bytes) {
    Expected expected{};
    if (name.starts_with("jasc")) {
        // A UTF-8 byte-order mark is dropped first; then every CR becomes LF, so CRLF and lone CR
        // endings both split into lines, and the empty lines this makes are skipped below.
        std::string text = bytes.starts_with("\xEF\xBB\xBF") ? bytes.substr(3) : bytes;
        for (char& c : text)
            c = c == '\r' ? '\n' : c;
        std::istringstream lines(text);
        std::string line;
        std::vector<std::string> nonEmpty;
        while (std::getline(lines, line)) {
            if (!line.empty())
                nonEmpty.push_back(line);
        }
        // The third non-blank line holds the colour count, and that many lines follow it. .at()
        // makes a short file fail the test with an exception instead of reading past the list.
        const int count = std::stoi(nonEmpty.at(2));
        for (int i = 0; i < count; ++i) {
            std::istringstream values(nonEmpty.at(3 + i));
            int r, g, b;
            values >> r >> g >> b;
            expected.colours.push_back({static_cast<unsigned char>(r),
                                        static_cast<unsigned char>(g),
                                        static_cast<unsigned char>(b)});
        }
        expected.format = FormatTag::JASC;
    } else if (name.starts_with("riff")) {
        // The count is little-endian at bytes 22 and 23. Entries are four bytes apart from byte
        // 24, and only the first three bytes of each are kept.
        const unsigned count = byteAt(bytes, 22) | byteAt(bytes, 23) << 8;
        for (unsigned i = 0; i < count; ++i)
            expected.colours.push_back(at(bytes, 24 + 4 * i));
        expected.format = FormatTag::MS;
    } else if (name.starts_with("act772")) {
        // The big-endian count follows the 256 three-byte entries at bytes 768 and 769, and only
        // that many leading entries are expected.
        const unsigned count = byteAt(bytes, 768) << 8 | byteAt(bytes, 769);
        for (unsigned i = 0; i < count; ++i)
            expected.colours.push_back(at(bytes, 3 * i));
        expected.format = FormatTag::ACT;
    } else if (name.starts_with("raw768") || name.starts_with("act771")) {
        // A colour table with a broken trailer is read as the raw palette it starts with.
        for (unsigned i = 0; i < 256; ++i)
            expected.colours.push_back(at(bytes, 3 * i));
        expected.format = FormatTag::SC;
    } else if (name.starts_with("pdn")) {
        // Paint.NET's lists: notes after ";", then colours AARRGGBB or RRGGBB.
        std::istringstream lines(bytes);
        std::string line;
        while (std::getline(lines, line)) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (line.empty() || line.starts_with(';'))
                continue;
            // Only the last six hex digits are parsed, so an alpha byte in front is ignored:
            // "FF112233" gives 0x112233 and then the bytes 0x11, 0x22, 0x33.
            const unsigned long value = std::stoul(line.substr(line.size() - 6), nullptr, 16);
            expected.colours.push_back({static_cast<unsigned char>(value >> 16),
                                        static_cast<unsigned char>(value >> 8),
                                        static_cast<unsigned char>(value)});
        }
        expected.format = FormatTag::TXT;
    } else if (name.starts_with("ase")) {
        expected.colours = aseColours(bytes);
        expected.format = FormatTag::ASE;
    } else if (name.starts_with("aco")) {
        // The version-1 section, of RGB colours (space 0), 16 bits a channel.
        for (std::uint32_t i = 0; i < bigEndianAt(bytes, 2, 2); ++i) {
            // Each 10-byte entry is a 2-byte colour space, which must be 0, then 2-byte channels;
            // 32768 / 65535 * 255 rounds to 128.
            const std::size_t entry = 4 + 10 * i;
            EXPECT_EQ(bigEndianAt(bytes, entry, 2), 0u);
            auto channel = [&](int c) {
                return nearestByte(bigEndianAt(bytes, entry + 2 + 2 * c, 2) / 65535.0);
            };
            expected.colours.push_back({channel(0), channel(1), channel(2)});
        }
        expected.format = FormatTag::ACO;
    } else if (name.starts_with("png")) {
        // "png32x_20col_...": cells of 32 pixels, 20 of them, read at their top left corners
        // from the pixels as the codec decodes them.
        const unsigned side = static_cast<unsigned>(std::stoul(name.substr(3)));
        const test::DecodedPng image = test::decodedPng(bytes);
        // Cells are sampled at x and y multiples of the cell side, row by row, so a 640x32 image
        // with side 32 gives 20 samples.
        for (std::uint32_t y = 0; y < image.height; y += side) {
            for (std::uint32_t x = 0; x < image.width; x += side)
                expected.colours.push_back(image.pixels.at(std::size_t{y} * image.width + x));
        }
        const std::size_t count = std::stoul(name.substr(name.find('_') + 1));
        EXPECT_EQ(expected.colours.size(), count) << name;
        expected.format = FormatTag::PNG;
    } else {
        ADD_FAILURE() << name << ": a real palette of a kind this test does not know";
    }
    return expected;
}

TEST(RealPalettes, EveryOneConvertsIntoEveryFormatAndBack) {
    // Without the variable, or when it does not name a folder, the test is skipped instead of
    // failing, so builds that lack the files still pass.
    const char* folderSetting = std::getenv("TINTMILL_REAL_PALETTES");
    const fs::path folder = folderSetting ? folderSetting : "";
    if (folder.empty() || !fs::is_directory(folder))
        GTEST_SKIP() << "the real palettes are not here (TINTMILL_REAL_PALETTES=\""
                     << folder.string() << "\")";
    int files = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        // Notes and hidden files in the folder are not palettes and are not counted.
        if (name.ends_with(".md") || name.starts_with("."))
            continue;
        SCOPED_TRACE(name);
        const Expected source = readByName(name, test::readFile(entry.path()));
        const PaletteSource input{entry.path(), std::nullopt};
        ++files;
        for (const FormatTag to : test::everyRoundTripFormat) {
            SCOPED_TRACE("into " + std::string(formatInfo(to).name));
            test::ScratchFolder scratch;
            // A Procreate palette holds 30: the longer ones are refused, naming their count.
            if (source.colours.size() > mostColours(to)) {
                const std::string refusal = test::failureOf(
                    [&] { test::convertFile(input.path, std::nullopt, scratch / "out", to); });
                EXPECT_NE(refusal.find(" holds " + std::to_string(source.colours.size()) +
                                       " colours, more than"),
                          std::string::npos)
                    << refusal;
                continue;
            }
            const ConvertedPalette report =
                test::convertFile(input.path, std::nullopt, scratch / "out", to);
            EXPECT_EQ(report.from, source.format);
            EXPECT_EQ(report.coloursRead, source.colours.size());
            // heldBy gives what the target can keep of the source colours, and the colours read
            // back from the output must equal it exactly.
            const PaletteColours held = test::heldBy(to, source.colours);
            EXPECT_EQ(readPalette({scratch / "out", std::nullopt}, to).colours, held);

            // The output is converted back into the source's format. Anything the target dropped
            // stays dropped, so the expected colours are heldBy the source format applied to held.
            test::convertFile(scratch / "out", to, scratch / "back", source.format);
            EXPECT_EQ(readPalette({scratch / "back", std::nullopt}, source.format).colours,
                      test::heldBy(source.format, held));
        }
    }
    // The fixed count catches a folder that lost or gained files, since a missing file would
    // otherwise pass without comment.
    EXPECT_EQ(files, 32) << "real palettes converted";
}

} // namespace
} // namespace tintmill
