#include "cli/console.h"
#include "cli/convert_command.h"

int main(int argc, char* argv[]) {
    return tintmill::cli::runConvertCommand(tintmill::cli::arguments(argc, argv),
                                            tintmill::cli::systemConsole());
}
