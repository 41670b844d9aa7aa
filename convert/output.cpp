/*
 * Writes a destination's bytes through a ReplacementFile inside guarded, committing only after
 * every byte is written, and syncs a folder's names.
 */
#include "tintmill/output.h"

#include "guarded.h"
#include "os/os_file.h"
#include "output/replacement_file.h"
#include "tintmill/file_error.h"

namespace tintmill {

void replaceFile(const std::filesystem::path& dest, std::string_view bytes,
                 const PassOptions& options) {
    guarded(dest, [&] {
        ReplacementFile file(dest, options);
        file.writeAll(bytes);
        file.commit();
    });
}

void syncFolder(const std::filesystem::path& folder) {
    // An empty path, as for a bare file name, means the current folder.
    if (const std::error_code error = os::syncFolder(folder.empty() ? "." : folder))
        throwFileError("sync", folder, error);
}

} // namespace tintmill
