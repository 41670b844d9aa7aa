// Prints the format table, one row a line: name, tag text, extension; or, with --titles,
// each format's title alone, as --help names it; or, with --keeps, each format's name and
// "yes" or "-" for what it keeps: colour names, palette name, columns, alpha, then "both",
// "read" or "written" for what is done with its files; or, with --written, the names of the
// formats it writes (not those only read); with --read, of those it reads (not those only
// written). For the tests
// that check the hand-written texts (manual page, completion, read-mes) against it.
#include "tintmill/formats.h"

#include <iostream>
#include <string_view>

int main(int argc, char** argv) {
    const std::string_view option = argc > 1 ? argv[1] : "";
    const auto yes = [](bool kept) { return kept ? " yes" : " -"; };
    for (const tintmill::FormatTag tag : tintmill::allFormats()) {
        const tintmill::FormatInfo& info = tintmill::formatInfo(tag);
        if (option == "--titles") {
            std::cout << info.title << '\n';
        } else if (option == "--written") {
            if (tintmill::isWritable(tag))
                std::cout << info.name << '\n';
        } else if (option == "--read") {
            if (tintmill::isReadable(tag))
                std::cout << info.name << '\n';
        } else if (option == "--keeps") {
            const bool read = tintmill::isReadable(tag);
            const bool written = tintmill::isWritable(tag);
            std::cout << info.name << yes(info.keeps.colourNames) << yes(info.keeps.paletteName)
                      << yes(info.keeps.columns) << yes(info.keeps.alpha) << ' '
                      << (read && written ? "both"
                          : read          ? "read"
                                          : "written")
                      << '\n';
        } else {
            std::cout << info.name << ' ' << info.tagText << ' ' << info.extension << '\n';
        }
    }
}
