// The few operating-system calls that reading a source and safely replacing a destination
// need; one implementation file per system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>

namespace tintmill::platform {

using FileHandle = std::intptr_t;

// Opens an existing file for binary reading; never creates one. Null with `error` set on failure.
std::FILE* openForReading(const std::filesystem::path& path, std::error_code& error);

// Creates `path`, failing if anything already exists there. With `permissions`, the new file
// gets exactly those bits; otherwise the system's default for a new file.
std::optional<FileHandle> createExclusive(const std::filesystem::path& path,
                                          std::optional<std::filesystem::perms> permissions,
                                          std::error_code& error);

std::error_code writeAll(FileHandle file, const char* data, std::size_t size);

// Flushes the file's data to the disk, then closes it (closed even when the flush fails).
std::error_code syncAndClose(FileHandle file);

void closeQuietly(FileHandle file);

// Puts `from` in place of `to` in one step and makes the change durable.
std::error_code replaceFile(const std::filesystem::path& from, const std::filesystem::path& to);

} // namespace tintmill::platform
