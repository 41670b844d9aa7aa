// What tintmill-convert's command line asks for, once parsed, and the words its messages share.
#pragma once

#include "tintmill/formats.h"
#include "tintmill/operations.h"
#include "tintmill/types.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tintmill::cli {

inline constexpr std::string_view programName = "tintmill-convert";

struct Options {
    std::optional<FormatTag> from; // nothing: tell each file's format by its content
    std::optional<FormatTag> to;
    std::optional<std::string> outputDir;
    unsigned cellSize = defaultCellSize; // of the images written
    unsigned columns = 0;                // of the images written, and of --show; 0 for none
    // The operations on each palette, done in the order read (and merge), dedupe, sort,
    // then write, show or split.
    bool show = false;
    bool merge = false;
    bool dedupe = false;
    std::optional<SortKey> sort;
    std::size_t split = 0; // colours in each piece; 0 for one file
    bool inPlace = false;
    bool verbose = false;
    bool help = false;
    bool version = false;
    std::vector<std::string> paths;
};

// "a, b, c" with `last` before the last word: " or " gives "a, b or c".
std::string joined(const std::vector<std::string_view>& words, std::string_view last);

} // namespace tintmill::cli
