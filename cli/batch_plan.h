// Before a batch writes anything: which of its sources would overwrite a file that the batch
// still needs, so that they can be refused while the rest convert.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace tintmill::cli {

// The path of source or output number i of a batch.
using PathOf = std::function<std::filesystem::path(std::size_t)>;

struct BatchPlan {
    // The reason source i must not be converted, for those that must not: sources of
    // different files that would write one output are all refused, and so is a source whose
    // output is another source of the batch. A reason is said once: it is empty for the
    // sources refused with an earlier one.
    std::map<std::size_t, std::string> refused;
    // What to say of source i when it is the same file as an earlier source that writes the
    // same output (given twice, or through a link): it is taken once, as that one.
    std::map<std::size_t, std::string> givenTwice;
    // Whether source i is its own output, which the caller may allow.
    std::vector<bool> isOwnOutput;
};

// The plan for `count` sources, source i being written to output i. Files are told apart by
// identity (links and different spellings of one file are the same file); an output that
// does not exist yet, by the normalised path where a write to it lands (through symbolic
// links, also to a name that does not exist yet). Holds a few words for each source, never
// its paths.
BatchPlan planBatch(std::size_t count, const PathOf& source, const PathOf& output);

} // namespace tintmill::cli
