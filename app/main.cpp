#include "ui/application.h"

int main(int argc, char* argv[]) {
    return tintmill::ui::runApplication(argc, argv);
}
