// Linked into the programs whose tests name files as a user in a shell would: each scratch
// folder is the working folder while it lives.
#include "support/palette_files.h"

namespace {

const bool scratchFoldersAreWorkingFolders =
    (tintmill::test::ScratchFolder::becomeWorkingFolders(), true);

} // namespace
