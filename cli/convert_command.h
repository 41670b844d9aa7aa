// tintmill-convert: the conversion core on the command line, for scripts and batches.
#pragma once

#include "cli/console.h"

#include <string>
#include <vector>

namespace tintmill::cli {

// Runs the command with `args` (after the program's name); returns the exit status: 0 when
// every file converted, 1 when any failed, 2 for a usage error.
int runConvertCommand(const std::vector<std::string>& args, Console& console);

} // namespace tintmill::cli
