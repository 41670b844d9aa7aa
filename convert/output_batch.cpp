#include "tintmill/output_batch.h"

#include "os_file.h"
#include "replacement_file.h"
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

OutputBatch::~OutputBatch() = default;

std::size_t OutputBatch::add(const std::filesystem::path& dest, std::string_view bytes) {
    const std::size_t number = m_outputs.size();
    Output& output = m_outputs.emplace_back();
    output.dest = dest;
    try {
        PassOptions options{.syncFolder = false,
                            .warning = [this, number](const std::string& text) {
                                m_outputs[number].warnings.push_back(text);
                            }};
        auto file = std::make_unique<ReplacementFile>(dest, options);
        file->writeAll(bytes);
        if (file->mayWaitForPlacement()) {
            file->finish();
            output.file = std::move(file);
        } else {
            // One that a killed program could leave behind goes in place at once.
            file->commit();
            output.placed = true;
        }
    } catch (const std::bad_alloc&) {
        m_outputs.pop_back();
        throw ConversionError("Not enough memory to write " + displayName(dest));
    } catch (...) {
        m_outputs.pop_back();
        throw;
    }
    return number;
}

void OutputBatch::commit() {
    std::vector<os::FileHandle> handles;
    std::vector<std::size_t> folders;
    std::vector<std::size_t> numbers;
    std::map<std::filesystem::path, std::size_t> folderNumbers;
    for (std::size_t i = 0; i < m_outputs.size(); ++i) {
        if (m_outputs[i].file) {
            handles.push_back(m_outputs[i].file->handle());
            const std::filesystem::path folder = m_outputs[i].file->target().parent_path();
            folders.push_back(
                folderNumbers.try_emplace(folder, folderNumbers.size()).first->second);
            numbers.push_back(i);
        }
    }
    std::vector<std::error_code> errors(handles.size());
    os::syncFiles(handles, folders, errors);
    std::vector<ReplacementFile*> synced;
    std::vector<std::size_t> syncedNumbers;
    for (std::size_t j = 0; j < numbers.size(); ++j) {
        Output& output = m_outputs[numbers[j]];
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
        Output& output = m_outputs[syncedNumbers[j]];
        output.file.reset();
        if (failures[j].empty())
            output.placed = true;
        else
            output.failure = failures[j];
    }
}

void OutputBatch::report(std::size_t number) {
    const Output& output = m_outputs.at(number);
    if (!output.placed)
        throw ConversionError(output.failure.empty() ? "Cannot write " + displayName(output.dest)
                                                     : output.failure);
    if (m_options.warning) {
        for (const std::string& warning : output.warnings)
            m_options.warning(warning);
    }
}

void OutputBatch::clear() {
    m_outputs.clear();
}

} // namespace tintmill
