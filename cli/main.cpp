#include "cli/console.h"
#include "cli/convert_command.h"
#include "tintmill/standard_streams.h"

int main(int argc, char* argv[]) {
    // Before anything opens a file, which could otherwise take a missing stream's place.
    const tintmill::MissingStreams missing = tintmill::fillMissingStandardStreams();
    return tintmill::cli::runConvertCommand(tintmill::cli::arguments(argc, argv),
                                            tintmill::cli::systemConsole(missing));
}
