// Writing outputs: one file replaced safely, the outputs of a batch made durable together,
// and the folders they were written into.
#pragma once

#include "tintmill/types.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace tintmill {

// Replaces `dest` with `bytes`: only once they are all written and synced (and, with
// `options.syncFolder`, its folder too), so that on failure it keeps its previous bytes (or
// stays absent). Only a regular file is replaced. Throws ConversionError.
void replaceFile(const std::filesystem::path& dest, std::string_view bytes,
                 const PassOptions& options);

// Makes the names in `folder` durable; throws ConversionError.
void syncFolder(const std::filesystem::path& folder);

class ReplacementFile;

// The outputs of a batch, made durable together: one sync of their file system for many
// files instead of one for each, which is most of the time a conversion takes.

// Each output is written at once into a new file that has no name yet (see ReplacementFile),
// all of them are then synced together, and only then is each put in place. A destination
// therefore never names a file whose content could be lost, and a program killed at any
// moment leaves each destination as it was or whole and new, and nothing else behind.
class OutputBatch {
public:
    // `options.warning` hears of each output as it is put in place; folders are left to the
    // caller to sync (see syncFolder()), once each, after the last output is in place. The
    // process's own limit of open files may be raised, within what the system allows.
    explicit OutputBatch(PassOptions options);
    ~OutputBatch();
    OutputBatch(const OutputBatch&) = delete;
    OutputBatch& operator=(const OutputBatch&) = delete;

    // How many outputs the batch may hold at once: bounded, and well under the system's limit
    // of open files. Call commit() before adding more.
    std::size_t capacity() const { return m_capacity; }

    // Writes `bytes` as the new content of `dest`; the number of the output, for report().
    // Throws ConversionError, leaving `dest` as it was. Several threads may add at once.
    std::size_t add(const std::filesystem::path& dest, std::string_view bytes);

    // Makes the content of every output added since the last clear() durable, then puts each
    // in place of its destination; one whose sync failed is never put in place.
    void commit();

    // What became of output `number` in commit(): throws ConversionError when its sync or
    // its placing failed (its destination is then as it was); else tells its warnings.
    void report(std::size_t number);

    // Lets go of every output: those not put in place leave their destinations as they were.
    void clear();

private:
    struct Output;

    PassOptions m_options;
    std::size_t m_capacity;
    // A descriptor of each folder written into, opened before the first output in it: one
    // sync of its file system then reports every write-back error since (see os::syncFiles),
    // and the outputs' names are made in it. Its number, and itself (an os::FileHandle).
    std::pair<std::size_t, std::intptr_t> witnessOf(const std::filesystem::path& folder);

    std::mutex m_mutex; // over m_outputs and the witnesses, for add()
    std::vector<std::unique_ptr<Output>> m_outputs;
    std::vector<std::intptr_t> m_witnesses; // os::FileHandle
    std::map<std::filesystem::path, std::size_t> m_witnessNumbers;
};

} // namespace tintmill
