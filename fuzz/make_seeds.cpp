// Writes the seed corpora: valid palettes of each format, written by the library's own
// writers, and a few malformed ones. Usage: make_seeds <folder>
#include "fuzz_support.h"
#include "tintmill/palette.h"

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

using namespace tintmill;
using namespace tintmill::fuzzing;

namespace {

// 256 colours that differ in every channel.
PaletteColours samplePalette() {
    PaletteColours palette(256);
    for (int i = 0; i < 256; ++i) {
        palette[i] = {static_cast<unsigned char>(i), static_cast<unsigned char>(255 - i),
                      static_cast<unsigned char>((i * 37 + 11) % 256)};
    }
    return palette;
}

std::string sampleFile(FormatTag tag, const PaletteColours& palette) {
    return paletteBytes(palette, tag, "sample");
}

// `count` JASC-PAL entry lines, to fill a file up to the 256 colours its header says.
std::string fillerLines(int count) {
    std::string lines;
    for (int i = 0; i < count; ++i)
        lines += "9 9 9\r\n";
    return lines;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    const std::filesystem::path root = argv[1];
    const PaletteColours palette = samplePalette();
    const std::string jasc = sampleFile(FormatTag::JASC, palette);
    std::string lfOnly;
    for (const char c : jasc) {
        if (c != '\r')
            lfOnly += c;
    }
    // Every format's sample file, whole and cut short, and JASC-PAL files that stray from
    // the standard form.
    std::vector<std::pair<FormatTag, std::string>> seeds;
    for (const FormatTag tag : desktopFormats()) {
        const std::string file = sampleFile(tag, palette);
        seeds.emplace_back(tag, file);
        seeds.emplace_back(tag, file.substr(0, file.size() * 9 / 10));
    }
    seeds.emplace_back(FormatTag::JASC, lfOnly);
    seeds.emplace_back(FormatTag::JASC,
                       "JASC-PAL\r\n0100\r\n16\r\n" + jasc.substr(jascHeader.size(), 16 * 12));
    seeds.emplace_back(FormatTag::JASC, std::string(jascHeader) + "1 2 3,4 5 6\r\n255.9 -0 +7\r\n");
    seeds.emplace_back(FormatTag::JASC, std::string(jascHeader) + "1  2 3\r\n");

    const auto tags = desktopFormats();
    const auto indexOf = [&](FormatTag tag) {
        return static_cast<int>(std::ranges::find(tags, tag) - tags.begin());
    };
    const int count = static_cast<int>(tags.size());
    // The tolerant reader's target takes what follows the standard header, and also reads
    // its input alone: entries in the forms both readers know, and the other formats.
    std::filesystem::create_directories(root / "jasc_tolerant");
    std::vector<std::string> tolerantSeeds{
        jasc.substr(jascHeader.size()),
        lfOnly.substr(std::string("JASC-PAL\n0100\n256\n").size()),
        "1 2 3,4 5 6\r\n255.9 -0 +7\n  8 9  10  \r" + fillerLines(254),
        "JASC-PAL\n0100\n2\n1\t2 3 255\n4 5 6",
    };
    for (const FormatTag tag : allFormats())
        tolerantSeeds.push_back(sampleFile(tag, palette));
    for (std::size_t i = 0; i < tolerantSeeds.size(); ++i)
        writeFile(root / "jasc_tolerant" / ("seed-" + std::to_string(i)), tolerantSeeds[i]);

    // The whole-palette target: every format's sample file, named and left to detection.
    std::filesystem::create_directories(root / "palette");
    const auto every = allFormats();
    for (std::size_t i = 0; i < every.size(); ++i) {
        const std::string file = sampleFile(every[i], palette);
        for (const std::size_t choice : {i, every.size()}) {
            writeFile(root / "palette" /
                          ("seed-" + std::to_string(i) + "-" + std::to_string(choice)),
                      std::string(1, static_cast<char>(choice)) + file);
        }
    }

    // The PNG target: strips as written, of cells of 1 and 8 pixels, RGB beyond 256 colours
    // (which the reader refuses while a palette holds at most 256), and one cut short.
    std::filesystem::create_directories(root / "png");
    const PaletteColours few(palette.begin(), palette.begin() + 16);
    PaletteColours many;
    for (int i = 0; i < 300; ++i)
        many.push_back({static_cast<unsigned char>(i), static_cast<unsigned char>(i >> 8), 7});
    std::vector<std::string> pngSeeds;
    for (const unsigned side : {1u, 8u}) {
        for (const PaletteColours* colours :
             std::initializer_list<const PaletteColours*>{&palette, &few, &many})
            pngSeeds.push_back(
                paletteBytes(*colours, FormatTag::PNG, {.name = "", .cellSize = side}));
    }
    pngSeeds.push_back(pngSeeds[1].substr(0, pngSeeds[1].size() / 2));
    for (std::size_t i = 0; i < pngSeeds.size(); ++i)
        writeFile(root / "png" / ("seed-" + std::to_string(i)), pngSeeds[i]);

    std::filesystem::create_directories(root / "jasc_reader");
    std::filesystem::create_directories(root / "pass");
    int n = 0;
    for (const auto& [tag, bytes] : seeds) {
        const std::string name = "seed-" + std::to_string(n++);
        if (tag == FormatTag::JASC)
            writeFile(root / "jasc_reader" / name, bytes);
        // One seed per destination, the first byte choosing the direction.
        for (int to = 0; to < count; ++to) {
            writeFile(root / "pass" / (name + "-" + std::to_string(to)),
                      std::string(1, static_cast<char>(indexOf(tag) + count * to)) + bytes);
        }
    }
    return 0;
}
