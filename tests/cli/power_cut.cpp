// power_cut <folder>: cuts the power of the ext4 file system mounted at <folder> (see
// power_cut.h). Exits 0 once it is cut, 1 when it cannot be (with the system's reason).
#include "power_cut.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: power_cut <mount point>\n");
        return 2;
    }
    if (!tintmill::test::cutPower(argv[1])) {
        std::fprintf(stderr, "power_cut: cannot cut the power of %s: %s\n", argv[1],
                     std::strerror(errno));
        return 1;
    }
    return 0;
}
