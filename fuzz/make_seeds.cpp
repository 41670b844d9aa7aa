// Writes the seed corpora: valid palettes of each format and a few malformed ones, made by
// the same helpers the tests use. Usage: make_seeds <folder>
#include "support/palette_files.h"

#include <filesystem>
#include <string>

using namespace tintmill;

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    const std::filesystem::path root = argv[1];
    const auto palette = test::samplePalette();
    const std::string jasc = test::jascText(palette);
    std::string lfOnly;
    for (const char c : jasc) {
        if (c != '\r')
            lfOnly += c;
    }
    const std::pair<FormatTag, std::string> seeds[] = {
        {FormatTag::JASC, jasc},
        {FormatTag::JASC, lfOnly},
        {FormatTag::JASC, "JASC-PAL\r\n0100\r\n16\r\n" + jasc.substr(21, 16 * 12)},
        {FormatTag::JASC, test::jascHeader + "1 2 3,4 5 6\r\n255.9 -0 +7\r\n"},
        {FormatTag::JASC, test::jascHeader + "1  2 3\r\n"},
        {FormatTag::SC, test::rawBytes(palette)},
        {FormatTag::SC, test::rawBytes(palette).substr(0, 700)},
        {FormatTag::MS, test::riffBytes(palette)},
        {FormatTag::MS, test::riffBytes(palette).substr(0, 88)},
    };
    std::filesystem::create_directories(root / "jasc_reader");
    std::filesystem::create_directories(root / "pass");
    int n = 0;
    for (const auto& [tag, bytes] : seeds) {
        const std::string name = "seed-" + std::to_string(n++);
        if (tag == FormatTag::JASC)
            test::writeFile(root / "jasc_reader" / name, bytes);
        // One seed per destination, the first byte choosing the direction.
        for (int to = 0; to < 3; ++to) {
            const int from = tag == FormatTag::JASC ? 0 : tag == FormatTag::MS ? 1 : 2;
            test::writeFile(root / "pass" / (name + "-" + std::to_string(to)),
                            std::string(1, static_cast<char>(from + 3 * to)) + bytes);
        }
    }
    return 0;
}
