#include "tintmill/standard_streams.h"
#include "ui/application.h"

int main(int argc, char* argv[]) {
    // Before anything opens a file: the toolkit's warnings must not go into a palette.
    tintmill::fillMissingStandardStreams();
    return tintmill::ui::runApplication(argc, argv);
}
