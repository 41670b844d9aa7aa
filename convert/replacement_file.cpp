/*
 * Writes a destination through a randomly named temporary file in the target's folder. The
 * constructor resolves symbolic links and creates that file, write gathers bytes in a 4096-byte
 * buffer, and commit syncs the file and renames it over the target. Until commit succeeds, the
 * destructor or the failing step removes the temporary file, and the target keeps its old bytes.
 */
#include "convert/replacement_file.h"

#include "convert/file_error.h"

#include <cstdio>
#include <cstring>
#include <random>

namespace tintmill {

namespace {

// The file a (chain of) symbolic link(s) points to, so that the link itself survives.
std::filesystem::path followLinks(std::filesystem::path path, const std::filesystem::path& shown) {
    constexpr int maxLinks = 40;
    for (int hops = 0;; ++hops) {
        std::error_code error;
        // A status error counts as no link, so a missing destination is returned as named and
        // later created there.
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(path, error)))
            return path;
        if (hops == maxLinks)
            throwFileError("write", shown,
                           std::make_error_code(std::errc::too_many_symbolic_link_levels));
        std::filesystem::path next = std::filesystem::read_symlink(path, error);
        if (error)
            throwFileError("write", shown, error);
        // A relative target is read from the link's folder: /a/link pointing to ../b/p.pal gives
        // /a/../b/p.pal.
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
}

std::string randomTempName() {
    std::random_device entropy;
    // The first draw shifted up 32 bits and XORed with the second gives 64 bits, printed as 16 hex
    // digits; the 30-character name fits the 40-byte array.
    const std::uint64_t bits = (std::uint64_t{entropy()} << 32) ^ entropy();
    char name[40];
    std::snprintf(name, sizeof name, ".tintmill-%016llx.tmp",
                  static_cast<unsigned long long>(bits));
    return name;
}

} // namespace

ReplacementFile::ReplacementFile(const std::filesystem::path& destination)
    : m_destination(destination), m_target(followLinks(destination, destination)) {
    std::error_code statusError;
    const auto status = std::filesystem::status(m_target, statusError);
    std::optional<std::filesystem::perms> keptPermissions;
    // The target's current permission bits carry over to the new file; a missing or non-regular
    // target leaves the system default.
    if (std::filesystem::is_regular_file(status))
        keptPermissions = status.permissions();

    const std::filesystem::path folder = m_target.parent_path();
    std::error_code error;
    // A clash with an existing name is astronomically unlikely, but cheap to retry.
    for (int attempt = 0; attempt < 8; ++attempt) {
        m_tempPath = folder / randomTempName();
        error.clear();
        if (auto handle = platform::createExclusive(m_tempPath, keptPermissions, error)) {
            m_handle = *handle;
            m_open = true;
            return;
        }
        // Only a name clash is retried; any other error, or eight clashes in a row, ends in
        // throwFileError with the last error.
        if (error != std::errc::file_exists)
            break;
    }
    throwFileError("write", m_destination, error);
}

ReplacementFile::~ReplacementFile() {
    if (m_open) {
        platform::closeQuietly(m_handle);
        std::error_code ignored;
        std::filesystem::remove(m_tempPath, ignored);
    }
}

void ReplacementFile::write(std::string_view bytes) {
    while (!bytes.empty()) {
        // Writing 5000 bytes into an empty buffer copies 4096, flushes them, then copies the other
        // 904.
        if (m_used == m_buffer.size())
            flush();
        const std::size_t chunk = std::min(bytes.size(), m_buffer.size() - m_used);
        std::memcpy(m_buffer.data() + m_used, bytes.data(), chunk);
        m_used += chunk;
        bytes.remove_prefix(chunk);
    }
}

void ReplacementFile::flush() {
    if (const auto error = platform::writeAll(m_handle, m_buffer.data(), m_used))
        fail(error);
    m_used = 0;
}

void ReplacementFile::commit() {
    flush();
    // Cleared before syncAndClose, which closes the handle even when it fails, so the destructor
    // never closes it a second time.
    m_open = false;
    if (const auto error = platform::syncAndClose(m_handle)) {
        std::error_code ignored;
        std::filesystem::remove(m_tempPath, ignored);
        throwFileError("write", m_destination, error);
    }
    if (const auto error = platform::replaceFile(m_tempPath, m_target)) {
        std::error_code ignored;
        std::filesystem::remove(m_tempPath, ignored);
        throwFileError("write", m_destination, error);
    }
}

void ReplacementFile::fail(std::error_code error) {
    // The destructor removes the temporary file as the exception unwinds.
    throwFileError("write", m_destination, error);
}

} // namespace tintmill
