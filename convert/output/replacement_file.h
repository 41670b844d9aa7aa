// The destination, written into a new file beside it and put in its place only by commit();
// destroyed without commit, it leaves the destination exactly as it was and nothing behind.
#pragma once

#ifndef TINTMILL_CONVERT_INTERNALS
#error "internal to the conversion library; programs include its headers in tintmill/"
#endif

#include "os/os_file.h"
#include "tintmill/types.h"

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tintmill {

class ReplacementFile {
public:
    // Refuses a destination that is not a regular file, one the user may not write, and a
    // symbolic link that another user planted. With `options.syncFolder` off, commit()
    // leaves syncing the destination's folder to the caller; `options.warning` hears of a
    // destination whose other hard links keep the old palette. `beforeCreating` is told of
    // the folder that the new file is about to be created in, and may give an open descriptor
    // of it to create the file and its name with, which must stay open until place().
    using FolderCall = std::function<os::FileHandle(const std::filesystem::path&)>;
    ReplacementFile(const std::filesystem::path& destination, const PassOptions& options,
                    const FolderCall& beforeCreating = {});
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    void write(std::string_view bytes);
    // The rest of the file at once, straight to it without the buffer.
    void writeAll(std::string_view bytes);
    // Syncs the file and puts it in place.
    void commit();

    // For a batch that syncs many files at once: finish() completes the file without a sync,
    // the caller syncs handle() (see os::syncFiles), and place() then puts it in place.
    void finish();
    os::FileHandle handle() const { return m_file.handle; }
    // The file replaced: the destination once symbolic links are followed.
    const std::filesystem::path& target() const { return m_target; }
    bool mayWaitForPlacement() const { return os::mayWaitForPlacement(m_file); }
    void place();
    // place() for many finished and synced files at once, which costs less than one by one.
    // Each failure is given as its message, in the place of its file; empty for success.
    static std::vector<std::string> placeAll(std::span<ReplacementFile* const> files);

private:
    void placed();
    void flush();
    void writeToFile(std::string_view bytes);

    std::filesystem::path m_destination; // as the user named it, for messages
    std::filesystem::path m_target;      // after following symbolic links
    bool m_syncFolder;
    std::function<void(const std::string&)> m_warning;
    os::Replacement m_file;
    bool m_open = false;
    static constexpr std::size_t bufferSize = 4096;
    std::vector<char> m_buffer; // allocated by the first write()
    std::size_t m_used = 0;
};

} // namespace tintmill
