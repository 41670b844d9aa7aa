// Prints the format table, one row a line: name, tag text, extension; or, with --titles,
// each format's title alone, as --help names it. For the tests that check the hand-written
// texts (manual page, completion, read-mes) against it.
#include "tintmill/formats.h"

#include <iostream>
#include <string_view>

int main(int argc, char** argv) {
    const bool titles = argc > 1 && std::string_view(argv[1]) == "--titles";
    for (const tintmill::FormatTag tag : tintmill::allFormats()) {
        const tintmill::FormatInfo& info = tintmill::formatInfo(tag);
        if (titles)
            std::cout << info.title << '\n';
        else
            std::cout << info.name << ' ' << info.tagText << ' ' << info.extension << '\n';
    }
}
