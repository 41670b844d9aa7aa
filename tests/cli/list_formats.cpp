// Prints the format table, one row a line: name, tag text, extension. For the tests that
// check the hand-written texts (manual page, completion) against it.
#include "tintmill/formats.h"

#include <iostream>

int main() {
    for (const tintmill::FormatTag tag : tintmill::allFormats()) {
        const tintmill::FormatInfo& info = tintmill::formatInfo(tag);
        std::cout << info.name << ' ' << info.tagText << ' ' << info.extension << '\n';
    }
}
