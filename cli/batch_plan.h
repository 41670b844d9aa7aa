// Before a batch writes anything: which of its sources would overwrite a file that the batch
// still needs, so that they can be refused while the rest convert.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tintmill::cli {

// For each source (whose output is the path at the same index of `outputs`), the reason it
// must not be converted, or nothing: two sources that would write one output are both
// refused, and so is a source whose output is another source of the batch. Files are told
// apart by identity (links and different spellings of one file are the same file); an output
// that does not exist yet, by its normalised path. A source that is its own output is left
// to the caller, which may allow it.
std::vector<std::optional<std::string>>
refusedSources(const std::vector<std::filesystem::path>& sources,
               const std::vector<std::filesystem::path>& outputs);

} // namespace tintmill::cli
