// Preloaded into tintmill-convert by power_cut_test.sh (LD_PRELOAD). It counts the calls
// that write, sync, name or remove a file, in the order the program makes them on all its
// threads and in its vfork helper (which shares its memory), and:
//   TINTMILL_CUT_AFTER=<k> TINTMILL_CUT_MOUNT=<folder>: cuts the power of the file system
//       mounted at <folder> (power_cut.h) right after the k-th of them returns, and says so
//       on standard error: "power cut after call 17, syncfs". The program runs on, but
//       nothing it does reaches the disk any more, as after a real power cut.
//   TINTMILL_SKIP_SYNCS=1: fsync, fdatasync and syncfs return 0 without syncing, as in a
//       program that leaves them out; the power cut test must then fail.
#include "power_cut.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <stdio.h> // renameat, renameat2
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

std::atomic<long> calls{0};
long cutAfter = 0; // 0: never
const char* mountPoint = nullptr;
bool skipSyncs = false;

// The C library's function `name`, looked up past this library.
template <typename Function> Function* next(Function*, const char* name) {
    return reinterpret_cast<Function*>(::dlsym(RTLD_NEXT, name));
}

struct Functions {
    decltype(&::write) write = next(&::write, "write");
    decltype(&::fchmod) fchmod = next(&::fchmod, "fchmod");
    decltype(&::fchown) fchown = next(&::fchown, "fchown");
    decltype(&::fsync) fsync = next(&::fsync, "fsync");
    decltype(&::fdatasync) fdatasync = next(&::fdatasync, "fdatasync");
    decltype(&::syncfs) syncfs = next(&::syncfs, "syncfs");
    decltype(&::link) link = next(&::link, "link");
    decltype(&::linkat) linkat = next(&::linkat, "linkat");
    decltype(&::rename) rename = next(&::rename, "rename");
    decltype(&::renameat) renameat = next(&::renameat, "renameat");
    decltype(&::renameat2) renameat2 = next(&::renameat2, "renameat2");
    decltype(&::unlink) unlink = next(&::unlink, "unlink");
    decltype(&::unlinkat) unlinkat = next(&::unlinkat, "unlinkat");
};

// Looked up once, before main() (by the constructor below, or by a call before it), and so
// never in a vfork child, which must not allocate.
const Functions& real() {
    static const Functions functions;
    return functions;
}

__attribute__((constructor)) void readSettings() {
    if (const char* after = std::getenv("TINTMILL_CUT_AFTER"))
        cutAfter = std::atol(after);
    mountPoint = std::getenv("TINTMILL_CUT_MOUNT");
    const char* skip = std::getenv("TINTMILL_SKIP_SYNCS");
    skipSyncs = skip && std::strcmp(skip, "1") == 0;
    (void)real();
}

// After each counted call: cuts the power if it is the one.
void counted(const char* name) {
    const long number = ++calls;
    if (number != cutAfter || !mountPoint)
        return;
    const int saved = errno;
    char line[128];
    const int length =
        tintmill::test::cutPower(mountPoint)
            ? std::snprintf(line, sizeof line, "power cut after call %ld, %s\n", number, name)
            : std::snprintf(line, sizeof line, "power cut failed after call %ld, %s: %s\n", number,
                            name, std::strerror(errno));
    if (length > 0)
        (void)real().write(2, line, static_cast<std::size_t>(length));
    errno = saved;
}

// Runs the real `call`, then counts it.
template <typename Call> auto countedCall(const char* name, Call call) {
    const auto result = call();
    counted(name);
    return result;
}

} // namespace

extern "C" {

ssize_t write(int fd, const void* data, size_t size) {
    return countedCall("write", [&] { return real().write(fd, data, size); });
}

int fchmod(int fd, mode_t mode) noexcept {
    return countedCall("fchmod", [&] { return real().fchmod(fd, mode); });
}

int fchown(int fd, uid_t owner, gid_t group) noexcept {
    return countedCall("fchown", [&] { return real().fchown(fd, owner, group); });
}

int fsync(int fd) {
    return countedCall("fsync", [&] { return skipSyncs ? 0 : real().fsync(fd); });
}

int fdatasync(int fd) {
    return countedCall("fdatasync", [&] { return skipSyncs ? 0 : real().fdatasync(fd); });
}

int syncfs(int fd) noexcept {
    return countedCall("syncfs", [&] { return skipSyncs ? 0 : real().syncfs(fd); });
}

int link(const char* from, const char* to) noexcept {
    return countedCall("link", [&] { return real().link(from, to); });
}

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) noexcept {
    return countedCall("linkat", [&] { return real().linkat(fromDir, from, toDir, to, flags); });
}

int rename(const char* from, const char* to) noexcept {
    return countedCall("rename", [&] { return real().rename(from, to); });
}

int renameat(int fromDir, const char* from, int toDir, const char* to) noexcept {
    return countedCall("renameat", [&] { return real().renameat(fromDir, from, toDir, to); });
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) noexcept {
    return countedCall("renameat2",
                       [&] { return real().renameat2(fromDir, from, toDir, to, flags); });
}

int unlink(const char* path) noexcept {
    return countedCall("unlink", [&] { return real().unlink(path); });
}

int unlinkat(int dir, const char* path, int flags) noexcept {
    return countedCall("unlinkat", [&] { return real().unlinkat(dir, path, flags); });
}

} // extern "C"
