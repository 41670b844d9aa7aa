#include "tintmill/output.h"

#include "os/os_file.h"
#include "output/replacement_file.h"
#include "tintmill/file_error.h"

#include <algorithm>
#include <map>
#include <new>

namespace tintmill {

// Why the steps come in this order: the files are synced while no name leads to them, and
// only then named. Whenever the power fails, each destination's name leads to its old file
// or to a new one whose content is already on the disk; the caller's sync of each folder
// afterwards makes the names themselves durable before the program says it succeeded.
struct OutputBatch::Output {
    std::unique_ptr<ReplacementFile> file; // null once committed, or when it failed
    std::filesystem::path dest;
    std::string failure;               // why it was not put in place
    std::size_t witness = SIZE_MAX;    // of the folder it was created in, in m_witnesses
    std::vector<std::string> warnings; // told when it is put in place, in the order of outputs
    bool placed = false;               // already in place (a file that could not wait)
};

namespace {

// Each sync of a file system costs about as much as writing a hundred small files, so the
// more outputs one sync covers the better, up to a few thousand; they are held open until
// then, in at most a quarter of the files the process may open.
constexpr std::size_t mostOutputsAtOnce = 4096;

std::size_t outputsAtOnce() {
    return std::clamp<std::size_t>(os::openFilesLimit(4 * mostOutputsAtOnce) / 4, 1,
                                   mostOutputsAtOnce);
}

} // namespace

OutputBatch::OutputBatch(PassOptions options)
    : m_options(std::move(options)), m_capacity(outputsAtOnce()) {}

OutputBatch::~OutputBatch() {
    clear();
}

std::size_t OutputBatch::add(const std::filesystem::path& dest, std::string_view bytes) {
    auto output = std::make_unique<Output>();
    output->dest = dest;
    try {
        PassOptions options{.syncFolder = false,
                            .warning = [warnings = &output->warnings](const std::string& text) {
                                warnings->push_back(text);
                            }};
        const auto beforeCreating = [this, &output](const std::filesystem::path& folder) {
            const auto [number, handle] = witnessOf(folder);
            output->witness = number;
            return handle;
        };
        auto file = std::make_unique<ReplacementFile>(dest, options, beforeCreating);
        file->writeAll(bytes);
        if (file->mayWaitForPlacement()) {
            file->finish();
            output->file = std::move(file);
        } else {
            // One that a killed program could leave behind goes in place at once.
            file->commit();
            output->placed = true;
        }
        const std::lock_guard lock(m_mutex);
        m_outputs.push_back(std::move(output));
        return m_outputs.size() - 1;
    } catch (const std::bad_alloc&) {
        throw ConversionError("not enough memory to write " + displayName(dest));
    }
}

std::pair<std::size_t, std::intptr_t> OutputBatch::witnessOf(const std::filesystem::path& folder) {
    const std::lock_guard lock(m_mutex);
    const auto [found, isNew] = m_witnessNumbers.try_emplace(folder, m_witnesses.size());
    if (isNew)
        m_witnesses.push_back(os::openWitness(folder));
    return {found->second, m_witnesses[found->second]};
}

void OutputBatch::commit() {
    std::vector<os::FileHandle> handles;
    std::vector<std::size_t> witnesses;
    std::vector<std::size_t> numbers;
    for (std::size_t i = 0; i < m_outputs.size(); ++i) {
        if (m_outputs[i]->file) {
            handles.push_back(m_outputs[i]->file->handle());
            witnesses.push_back(m_outputs[i]->witness);
            numbers.push_back(i);
        }
    }
    std::vector<std::error_code> errors(handles.size());
    os::syncFiles(handles, m_witnesses, witnesses, errors);
    std::vector<ReplacementFile*> synced;
    std::vector<std::size_t> syncedNumbers;
    for (std::size_t j = 0; j < numbers.size(); ++j) {
        Output& output = *m_outputs[numbers[j]];
        if (errors[j]) {
            output.file.reset(); // never put in place: it may not be on the disk
            try {
                throwFileError("write", output.dest, errors[j]);
            } catch (const ConversionError& error) {
                output.failure = error.what();
            }
            continue;
        }
        synced.push_back(output.file.get());
        syncedNumbers.push_back(numbers[j]);
    }
    const std::vector<std::string> failures = ReplacementFile::placeAll(synced);
    for (std::size_t j = 0; j < synced.size(); ++j) {
        Output& output = *m_outputs[syncedNumbers[j]];
        output.file.reset();
        if (failures[j].empty())
            output.placed = true;
        else
            output.failure = failures[j];
    }
}

void OutputBatch::report(std::size_t number) {
    const Output& output = *m_outputs.at(number);
    if (!output.placed)
        throw ConversionError(output.failure.empty() ? "cannot write " + displayName(output.dest)
                                                     : output.failure);
    if (m_options.warning) {
        for (const std::string& warning : output.warnings)
            m_options.warning(warning);
    }
}

void OutputBatch::clear() {
    m_outputs.clear();
    for (const os::FileHandle witness : m_witnesses) {
        if (witness != os::noHandle)
            os::closeQuietly(witness);
    }
    m_witnesses.clear();
    m_witnessNumbers.clear();
}

} // namespace tintmill
