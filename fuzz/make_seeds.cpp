// Writes the seed corpora: valid palettes of each format, written by the library's own
// writers, and a few malformed ones. Usage: make_seeds <folder>
#include "fuzz_support.h"
#include "tintmill/palette.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <iterator>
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

// As much of `palette` as the format holds (Procreate's 30 slots); nothing for a format only
// read, whose seeds come from elsewhere.
std::string sampleFile(FormatTag tag, const PaletteColours& palette) {
    if (!isWritable(tag))
        return {};
    const std::size_t count = std::min(palette.size(), mostColours(tag));
    return paletteBytes(PaletteColours(palette.begin(), palette.begin() + count), tag, "sample");
}

// `count` JASC-PAL entry lines, to fill a file up to the 256 colours its header says.
std::string fillerLines(int count) {
    std::string lines;
    for (int i = 0; i < count; ++i)
        lines += "9 9 9\r\n";
    return lines;
}

std::string bigEndian(std::uint32_t value, int byteCount) {
    std::string bytes;
    for (int i = byteCount - 1; i >= 0; --i)
        bytes += static_cast<char>(value >> (8 * i) & 0xff);
    return bytes;
}

// A block of an ASE file: a colour named "c" in `model` (values as float bits), or a group.
std::string aseColour(std::string_view model, std::initializer_list<std::uint32_t> floatBits) {
    std::string body = bigEndian(2, 2) + bigEndian('c', 2) + bigEndian(0, 2) + std::string(model);
    for (const std::uint32_t bits : floatBits)
        body += bigEndian(bits, 4);
    body += bigEndian(2, 2);
    return bigEndian(0x0001, 2) + bigEndian(static_cast<std::uint32_t>(body.size()), 4) + body;
}

// Adobe's swatches in every model and space they are read in: groups, both ACO sections and
// Photoshop's trailer.
std::vector<std::string> swatchSeeds() {
    const std::string groupStart = bigEndian(0xC001, 2) + bigEndian(6, 4) + bigEndian(2, 2) +
                                   bigEndian('g', 2) + bigEndian(0, 2);
    const std::string groupEnd = bigEndian(0xC002, 2) + bigEndian(0, 4);
    const std::string blocks = aseColour("RGB ", {0x3f800000, 0x3f000000, 0}) + groupStart +
                               aseColour("CMYK", {0x3e800000, 0, 0x3f000000, 0x3dcccccd}) +
                               aseColour("LAB ", {0x3f000000, 0x42c80000, 0xc2c80000}) + groupEnd +
                               aseColour("GRAY", {0x3f400000});
    const std::string ase = "ASEF" + bigEndian(0x00010000, 4) + bigEndian(6, 4) + blocks;

    const std::uint32_t entries[][5] = {{0, 0xFFFF, 0x8000, 0, 0},
                                        {1, 0x5555, 0x8000, 0xFFFF, 0},
                                        {2, 0, 0x4000, 0xFFFF, 0x8000},
                                        {7, 5000, 0xF830, 3000, 0},
                                        {8, 2500, 0, 0, 0}};
    std::string aco;
    for (const std::uint32_t version : {1u, 2u}) {
        aco += bigEndian(version, 2) + bigEndian(static_cast<std::uint32_t>(std::size(entries)), 2);
        for (const auto& entry : entries) {
            for (const std::uint32_t word : entry)
                aco += bigEndian(word, 2);
            if (version == 2)
                aco += bigEndian(2, 4) + bigEndian('n', 2) + bigEndian(0, 2);
        }
    }
    return {ase, ase.substr(0, 40), aco, aco + "8BIMphry" + bigEndian(0, 4) + bigEndian(0, 4),
            aco.substr(0, 4 + 10 * std::size(entries))};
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
    for (const FormatTag tag : writableFormats())
        tolerantSeeds.push_back(sampleFile(tag, palette));
    for (std::size_t i = 0; i < tolerantSeeds.size(); ++i)
        writeFile(root / "jasc_tolerant" / ("seed-" + std::to_string(i)), tolerantSeeds[i]);

    // The whole-palette target: every format's sample file, named and left to detection (the
    // first byte chooses among the formats read).
    std::filesystem::create_directories(root / "palette");
    const auto every = readableFormats();
    for (std::size_t i = 0; i < every.size(); ++i) {
        if (!isWritable(every[i]))
            continue;
        const std::string file = sampleFile(every[i], palette);
        for (const std::size_t choice : {i, every.size()}) {
            writeFile(root / "palette" /
                          ("seed-" + std::to_string(i) + "-" + std::to_string(choice)),
                      std::string(1, static_cast<char>(choice)) + file);
        }
    }
    // Text palettes in the forms found in the wild, left to detection: Paint.NET's with a
    // count that disagrees, lists of eight digits with the alpha first, last or either, a
    // hex list's title, GIMP's alpha channel and names.
    const std::string wild[] = {
        ";paint.net Palette File\r\n;Palette Name: x\r\n;Colors: 3\r\nFF010203\r\n0a0b0c\r\n",
        "FF010203\nFF040506\n",
        "01020380\n040506FF\n",
        "FF0102FF\n80040506\n",
        "Sweetie 16\n#1a1c2c\n5d275d\n",
        "GIMP Palette\nChannels: RGBA\n1 2 3 255 one\n4 5 6 0\n",
        // Names that markup and style sheets must escape, for the swatch sheet and CSS.
        "GIMP Palette\nName: </title><script>\n1 2 3 <li>&amp;\"'\n4 5 6 */ --x: red;\n"
        "7 8 9 1st \xF0\x9F\x98\x80\n10 11 12 1st \xF0\x9F\x98\x80\n",
    };
    for (std::size_t i = 0; i < std::size(wild); ++i) {
        writeFile(root / "palette" / ("seed-wild-" + std::to_string(i)),
                  std::string(1, static_cast<char>(every.size())) + wild[i]);
    }

    // JSON: Sketch's 1.1 strings, 1.4's objects in another order with alpha and the parts
    // that are no colours, and JSON of other keys, left to detection.
    const std::string json[] = {
        R"({"compatibleVersion": "1.1", "pluginVersion": "1.1", "colors": ["#FF8000", "#010203"]})",
        "\xEF\xBB\xBF{\"colors\": [{\"alpha\": 0.5, \"blue\": 1e-1, \"green\": 0, \"red\": 1}],\n"
        "\"gradients\": [{\"stops\": [{\"color\": {\"red\": 0.2}}]}], \"images\": [],\n"
        "\"compatibleVersion\": \"2.0\", \"pluginVersion\": \"2.22\"}\n",
        R"({"name": "x", "colors": ["1a1c2c", "5d275d"]})",
        R"([{"a": [1, -2.5e3, true, null, "\u00e9\ud83d\ude00"]}])",
    };
    for (std::size_t i = 0; i < std::size(json); ++i) {
        writeFile(root / "palette" / ("json-" + std::to_string(i)),
                  std::string(1, static_cast<char>(every.size())) + json[i]);
    }

    const std::vector<std::string> swatches = swatchSeeds();
    for (std::size_t i = 0; i < swatches.size(); ++i) {
        writeFile(root / "palette" / ("swatch-" + std::to_string(i)),
                  std::string(1, static_cast<char>(every.size())) + swatches[i]);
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
