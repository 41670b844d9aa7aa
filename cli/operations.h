// The operations on palettes beside the plain conversion: --dedupe and --sort on each
// palette, and the runs of --show, --merge and --split.
#pragma once

#include "cli/console.h"
#include "cli/options.h"
#include "tintmill/operations.h"

#include <functional>
#include <string>

namespace tintmill::cli {

// What --dedupe and --sort do to each palette read from `source` (as messages name it),
// telling `note` what the user should know; null when neither is asked for.
std::function<void(Palette&)> paletteEdit(const Options& options, const std::string& source,
                                          const std::function<void(const std::string&)>& note);

// A run of --show, --merge or --split, once the command line is read; returns the exit
// status as runConvertCommand() does.
int runOperations(const Options& options, Console& console);

} // namespace tintmill::cli
