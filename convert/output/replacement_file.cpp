/*
 * Writes a destination by creating a new file beside it and putting that file in the destination's
 * place only once it is complete. The constructor follows symbolic links to the real target and
 * opens the new file through os::beginReplacement. write() fills a buffer that flush() empties
 * into the file, while writeAll() goes straight to the file. commit() runs finish(), a sync and
 * place() in that order; a batch instead calls finish(), syncs the handles itself, and then calls
 * place() or placeAll(). Until placed() clears m_open, the destructor abandons the new file, so a
 * thrown error leaves nothing placed.
 */
#include "output/replacement_file.h"

#include "tintmill/file_error.h"
#include "tintmill/types.h"

#include <cstring>

namespace tintmill {

namespace {

namespace fs = std::filesystem;

// Every refusal reads "cannot write <shown>: <why>", where shown is the path as the user named it,
// not the followed target.
[[noreturn]] void refuse(const fs::path& shown, std::string_view why) {
    throw ConversionError("cannot write " + displayName(shown) + ": " + std::string(why));
}

// What the symbolic link `link` points to, as hop number `hops` of a chain: the file it
// leads to is replaced, so that the link itself survives.
fs::path followLink(const fs::path& link, const fs::path& shown, int hops) {
    // Hops count from 0, so 40 links are followed and the next one is refused with the system's
    // too-many-levels error; a cycle of links ends here instead of looping.
    constexpr int maxLinks = 40;
    if (hops == maxLinks)
        throwFileError("write", shown,
                       std::make_error_code(std::errc::too_many_symbolic_link_levels));
    // Checked before the link is read, so a refused link is never followed.
    if (!os::mayFollowLink(link))
        refuse(shown, "it is another user's symbolic link");
    std::error_code error;
    fs::path next = fs::read_symlink(link, error);
    if (error)
        throwFileError("write", shown, error);
    // A relative link is resolved against the link's own folder: out/p.pal pointing to ../q.pal
    // gives out/../q.pal.
    return next.is_absolute() ? next : link.parent_path() / next;
}

fs::path folderOf(const fs::path& target) {
    // A bare file name has an empty parent, so "." stands for the current folder when that folder
    // is handed on or synced.
    return target.parent_path().empty() ? fs::path(".") : target.parent_path();
}

// "the folder <name>", for a reason that names the folder of `target`.
std::string folderName(const fs::path& target) {
    const fs::path folder = target.parent_path();
    return folder.empty() ? "the current folder" : "the folder " + displayName(folder);
}

// "cannot write <shown>: <reason>", naming the folder where the reason lies in it.
[[noreturn]] void throwWriteError(const fs::path& shown, const fs::path& target,
                                  std::error_code error) {
    // Each known refusal is explained by its folder; any other error falls through to the plain
    // file error at the end.
    if (isRefusal(error, Refusal::folderNotWritable))
        refuse(shown, "no permission to write in " + folderName(target));
    if (isRefusal(error, Refusal::folderMissing))
        refuse(shown, folderName(target) + " does not exist");
    if (isRefusal(error, Refusal::folderTakesNoFiles))
        refuse(shown, folderName(target) + " takes no new files, and a destination is only " +
                          "replaced by a new file written beside it");
    if (isRefusal(error, Refusal::stickyFolder))
        refuse(shown, "it is another user's file in " + folderName(target) +
                          ", which is sticky (only owners may replace files there)");
    throwFileError("write", shown, error);
}

} // namespace

ReplacementFile::ReplacementFile(const fs::path& destination, const PassOptions& options,
                                 const FolderCall& beforeCreating)
    : m_destination(destination), m_target(destination), m_syncFolder(options.syncFolder),
      m_warning(options.warning) {
    // Only a regular file is ours to replace: never a device, FIFO, socket or folder.
    os::FileKind existing = os::FileKind::regular;
    std::error_code error;
    // Rerun for every hop, so beforeCreating hears of the folder of the current target, and
    // beginReplacement reports in existing what kind of file already sits at that path.
    const auto begin = [&] {
        const os::FileHandle folder =
            beforeCreating ? beforeCreating(folderOf(m_target)) : os::noHandle;
        return os::beginReplacement(m_target, existing, error, folder);
    };
    auto file = begin();
    // Each hop replaces m_target with where the link leads; followLink throws at its limit, so the
    // loop ends on a non-link or by exception.
    for (int hops = 0; existing == os::FileKind::link; ++hops) {
        m_target = followLink(m_target, m_destination, hops);
        file = begin();
    }
    // The kind is checked before the handle, so a folder or special file is refused by its kind.
    if (existing == os::FileKind::folder)
        refuse(m_destination, "it is a folder");
    if (existing == os::FileKind::other)
        refuse(m_destination, "it is not a regular file");
    if (!file)
        throwWriteError(m_destination, m_target, error);
    m_file = *file;
    m_open = true;
}

ReplacementFile::~ReplacementFile() {
    if (m_open)
        os::abandonReplacement(m_file);
}

// Copies into the buffer, flushing only when it is full: 5000 bytes into an empty 4096-byte buffer
// fill it, then flush 4096 and leave 904 buffered.
void ReplacementFile::write(std::string_view bytes) {
    if (m_buffer.empty())
        m_buffer.resize(bufferSize);
    while (!bytes.empty()) {
        if (m_used == m_buffer.size())
            flush();
        const std::size_t chunk = std::min(bytes.size(), m_buffer.size() - m_used);
        std::memcpy(m_buffer.data() + m_used, bytes.data(), chunk);
        m_used += chunk;
        bytes.remove_prefix(chunk);
    }
}

void ReplacementFile::writeAll(std::string_view bytes) {
    // Buffered bytes are written first, so they come before these in the file.
    flush();
    writeToFile(bytes);
}

void ReplacementFile::writeToFile(std::string_view bytes) {
    // On failure the destructor abandons the new file as the exception unwinds.
    if (const auto error = os::writeAll(m_file.handle, bytes.data(), bytes.size()))
        throwFileError("write", m_destination, error);
}

void ReplacementFile::flush() {
    writeToFile({m_buffer.data(), m_used});
    // Reset only after a successful write; on failure the exception leaves the buffer as it was.
    m_used = 0;
}

void ReplacementFile::commit() {
    // The content is synced before place() gives it the destination's name, so that name never
    // leads to data not yet on the disk.
    finish();
    if (const auto error = os::syncFile(m_file.handle))
        throwFileError("write", m_destination, error);
    place();
    // A folder that cannot be synced does not undo a completed replacement.
    if (m_syncFolder)
        (void)os::syncFolder(folderOf(m_target));
}

void ReplacementFile::finish() {
    flush();
    m_buffer = {}; // a file that waits in a batch holds no buffer
    // Its failures are explained by folder, the same way as place()'s.
    if (const auto error = os::prepareReplacement(m_file, m_target))
        throwWriteError(m_destination, m_target, error);
}

void ReplacementFile::place() {
    if (const auto error = os::placeReplacement(m_file, m_target))
        throwWriteError(m_destination, m_target, error);
    placed();
}

// A single os::placeReplacements call gets pointers to every file's replacement and target, and it
// fills in one error per entry.
std::vector<std::string> ReplacementFile::placeAll(std::span<ReplacementFile* const> files) {
    std::vector<os::Placement> placements;
    placements.reserve(files.size());
    for (ReplacementFile* file : files)
        placements.push_back(
            {.replacement = &file->m_file, .target = &file->m_target, .error = {}});
    os::placeReplacements(placements);
    std::vector<std::string> failures(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        ReplacementFile& file = *files[i];
        if (!placements[i].error) {
            file.placed();
            continue;
        }
        // Throwing and catching turns the error into the same message place() would throw, stored
        // at the file's own index.
        try {
            throwWriteError(file.m_destination, file.m_target, placements[i].error);
        } catch (const ConversionError& error) {
            failures[i] = error.what();
        }
    }
    return failures;
}

// Clearing m_open stops the destructor from abandoning a placed file.
void ReplacementFile::placed() {
    m_open = false;
    if (m_file.otherNames > 0 && m_warning) {
        // With 2 other names the warning reads "<name> had 2 other names (hard links), which keep
        // the old palette".
        const bool one = m_file.otherNames == 1;
        m_warning(displayName(m_destination) + " had " + std::to_string(m_file.otherNames) +
                  (one ? " other name (a hard link), which keeps"
                       : " other names (hard links), which keep") +
                  " the old palette");
    }
}

} // namespace tintmill
