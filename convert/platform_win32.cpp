/*
 * Implements the same platform calls with Win32 handles kept in the integer FileHandle; failures
 * come from GetLastError in the system category, except the C runtime open, which sets errno.
 */
#include "convert/platform.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace tintmill::platform {

namespace {
std::error_code lastError() {
    return {static_cast<int>(::GetLastError()), std::system_category()};
}
HANDLE toHandle(FileHandle file) {
    return reinterpret_cast<HANDLE>(file);
}
} // namespace

std::FILE* openForReading(const std::filesystem::path& path, std::error_code& error) {
    // The "N" mode flag keeps child processes from inheriting the stream's handle.
    std::FILE* file = ::_wfopen(path.c_str(), L"rbN");
    if (!file)
        error = {errno, std::generic_category()};
    return file;
}

std::optional<FileHandle> createExclusive(const std::filesystem::path& path,
                                          std::optional<std::filesystem::perms> permissions,
                                          std::error_code& error) {
    // Windows keeps no permission bits in the file; a read-only destination makes the final
    // MoveFileExW fail instead, which leaves it as it was.
    (void)permissions;
    // Share mode 0 lets no one else open the temporary file while it is written, and CREATE_NEW
    // fails if the name already exists.
    const HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = lastError();
        return std::nullopt;
    }
    return reinterpret_cast<FileHandle>(handle);
}

std::error_code writeAll(FileHandle file, const char* data, std::size_t size) {
    while (size > 0) {
        // WriteFile takes a DWORD count, so at most 2^30 bytes go per call; the loop also advances
        // past any shorter write.
        const DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!::WriteFile(toHandle(file), data, chunk, &written, nullptr))
            return lastError();
        data += written;
        size -= written;
    }
    return {};
}

std::error_code syncAndClose(FileHandle file) {
    std::error_code error;
    if (!::FlushFileBuffers(toHandle(file)))
        error = lastError();
    if (!::CloseHandle(toHandle(file)) && !error)
        error = lastError();
    return error;
}

void closeQuietly(FileHandle file) {
    ::CloseHandle(toHandle(file));
}

std::error_code replaceFile(const std::filesystem::path& from, const std::filesystem::path& to) {
    // MOVEFILE_WRITE_THROUGH makes the call return only once the move is flushed to disk, so no
    // separate folder sync follows.
    if (!::MoveFileExW(from.c_str(), to.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return lastError();
    return {};
}

} // namespace tintmill::platform
