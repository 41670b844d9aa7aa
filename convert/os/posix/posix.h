// What the POSIX files of the os/ layer share: holding off the signals that end the program,
// the named temporary files they remove, and the words for why a file cannot be written.
#pragma once

#ifndef TINTMILL_CONVERT_INTERNALS
#error "internal to the conversion library; programs include its headers in tintmill/"
#endif

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <sys/types.h>
#include <system_error>

namespace tintmill::os::posix {

inline std::error_code lastError() {
    return {errno, std::generic_category()};
}

// signals.cpp

// A step that puts files in place, or names or removes a temporary file: a signal that ends
// the program waits until it is done (see signals.cpp). It must be short.
class HeldSignals {
public:
    HeldSignals();
    ~HeldSignals();
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;

private:
    sigset_t m_previous;
};

// Call with signals held. False when there is no room (the file then just is not removed).
bool registerTemporaryFile(const std::filesystem::path& path);

// Call with signals held, once the name is gone.
void forgetTemporaryFile(const std::filesystem::path& path);

// named_temporary.cpp

// A name for a temporary file in `folder` that tells which process wrote it: the first 8 of
// the 16 hex digits are its process ID, the rest random.
std::filesystem::path namedTempPath(const std::filesystem::path& folder);

// Removes from `folder` the temporary files of our own that runs killed outright left behind.
// A live run holds a lock on its file from just after creating it, and its process exists
// from before: a file that can be locked and whose writer is gone is debris. It is removed
// only if its name still leads to the file that was locked.
void removeDebrisOfDeadRuns(const std::filesystem::path& folder);

// Creates a named temporary file in `folder`, locked for as long as it is open, and removed
// by a signal that ends the program. Fails with EEXIST when `temp` is taken.
int createNamedTemporaryFile(const std::filesystem::path& temp, mode_t mode);

// attributes.cpp

// The error `code` of creating a file in the folder of `target`, put in words where the
// system's own would not say which folder is meant.
std::error_code whyNotCreated(int code, const std::filesystem::path& target);

// The error `code` of creating the new file beside `target`, as whyNotCreated() words it.
// A folder that is there yet takes no new file either denies the user or, where its
// permissions allow, has a file system that makes none there (/proc says ENOENT, /sys EACCES).
std::error_code whyNoNewFile(int code, const std::filesystem::path& target);

// The error `code` of replacing the existing `target` by a rename, in words where the
// system's own would not say why.
std::error_code whyNotReplaced(int code, const std::filesystem::path& target);

// Whether the user may write the existing `target` (owned by `owner`), as the system would
// decide on opening it for writing; root may write anything not flagged immutable.
std::error_code mayWrite(const std::filesystem::path& target, uid_t owner);

} // namespace tintmill::os::posix
