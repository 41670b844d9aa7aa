// Every palette that other programs wrote (read where they are kept, never copied), told by
// content and converted into every format and back, the colours compared with what this
// test reads from each file itself.
#include "support/palette_files.h"
#include "tintmill/palette.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

namespace tintmill {
namespace {

namespace fs = std::filesystem;

struct Expected {
    FormatTag format;
    PaletteColours colours;
    bool refused = false; // of a kind no format reads: refused, never misread
};

PaletteEntry at(const std::string& bytes, std::size_t offset) {
    return {static_cast<unsigned char>(bytes[offset]),
            static_cast<unsigned char>(bytes[offset + 1]),
            static_cast<unsigned char>(bytes[offset + 2])};
}

unsigned byteAt(const std::string& bytes, std::size_t offset) {
    return static_cast<unsigned char>(bytes[offset]);
}

// What a file holds, read here by the kind its name says, independently of the readers.
Expected readByName(const std::string& name, const std::string& bytes) {
    Expected expected{};
    if (name.starts_with("jasc")) {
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
        const unsigned count = byteAt(bytes, 22) | byteAt(bytes, 23) << 8;
        for (unsigned i = 0; i < count; ++i)
            expected.colours.push_back(at(bytes, 24 + 4 * i));
        expected.format = FormatTag::MS;
    } else if (name.starts_with("act772")) {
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
        // Paint.NET's lists: notes after ";", then colours, which six digits make a hex list.
        std::istringstream lines(bytes);
        std::string line;
        while (std::getline(lines, line)) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (line.empty() || line.starts_with(';'))
                continue;
            if (line.size() != 6) {
                expected.refused = true;
                break;
            }
            const unsigned long value = std::stoul(line, nullptr, 16);
            expected.colours.push_back({static_cast<unsigned char>(value >> 16),
                                        static_cast<unsigned char>(value >> 8),
                                        static_cast<unsigned char>(value)});
        }
        expected.format = FormatTag::HEX;
    } else if (name.starts_with("png")) {
        // "png32x_20col_...": cells of 32 pixels, 20 of them, read at their top left corners
        // from the pixels as the codec decodes them.
        const unsigned side = static_cast<unsigned>(std::stoul(name.substr(3)));
        const test::DecodedPng image = test::decodedPng(bytes);
        for (std::uint32_t y = 0; y < image.height; y += side) {
            for (std::uint32_t x = 0; x < image.width; x += side)
                expected.colours.push_back(image.pixels.at(std::size_t{y} * image.width + x));
        }
        const std::size_t count = std::stoul(name.substr(name.find('_') + 1));
        EXPECT_EQ(expected.colours.size(), count) << name;
        expected.format = FormatTag::PNG;
    } else if (name.starts_with("ase") || name.starts_with("aco")) {
        expected.refused = true;
    } else {
        ADD_FAILURE() << name << ": a real palette of a kind this test does not know";
    }
    return expected;
}

TEST(RealPalettes, EveryOneConvertsIntoEveryFormatAndBack) {
    const char* folderSetting = std::getenv("TINTMILL_REAL_PALETTES");
    const fs::path folder = folderSetting ? folderSetting : "";
    if (folder.empty() || !fs::is_directory(folder))
        GTEST_SKIP() << "the real palettes are not here (TINTMILL_REAL_PALETTES=\""
                     << folder.string() << "\")";
    int files = 0;
    int refused = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.ends_with(".md") || name.starts_with("."))
            continue;
        SCOPED_TRACE(name);
        const Expected source = readByName(name, test::readFile(entry.path()));
        const PaletteSource input{entry.path(), std::nullopt};
        if (source.refused) {
            ++refused;
            const std::string failure = test::failureOf([&] { readPalette(input, std::nullopt); });
            EXPECT_TRUE(failure.find(" is no palette file: ") != std::string::npos ||
                        failure.find(" looks like text, but like no palette format") !=
                            std::string::npos)
                << failure;
            continue;
        }
        ++files;
        for (const FormatTag to : test::everyFormat) {
            SCOPED_TRACE("into " + std::string(formatInfo(to).name));
            test::ScratchFolder scratch;
            const ConversionReport report =
                convertPalette(input, std::nullopt, scratch / "out", to);
            EXPECT_EQ(report.from, source.format);
            EXPECT_EQ(report.coloursRead, source.colours.size());
            const PaletteColours held = test::heldBy(to, source.colours);
            EXPECT_EQ(readPalette({scratch / "out", std::nullopt}, to).colours, held);

            convertPalette({scratch / "out", std::nullopt}, to, scratch / "back", source.format);
            EXPECT_EQ(readPalette({scratch / "back", std::nullopt}, source.format).colours,
                      test::heldBy(source.format, held));
        }
    }
    EXPECT_EQ(files, 28) << "real palettes converted";
    EXPECT_EQ(refused, 4) << "real palettes of kinds no format reads";
}

} // namespace
} // namespace tintmill
