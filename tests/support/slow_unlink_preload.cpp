// Preloaded into tintmill-convert by the batch kill tests (LD_PRELOAD): removing one of its
// named temporary files takes 20 ms, as on a slow network file system. Whatever the other
// threads do while the signal handler removes those files then shows, as it would there.
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <unistd.h>

extern "C" int unlink(const char* path) {
    static const auto real = reinterpret_cast<int (*)(const char*)>(::dlsym(RTLD_NEXT, "unlink"));
    const char* name = std::strrchr(path, '/');
    name = name ? name + 1 : path;
    const std::size_t length = std::strlen(name);
    if (std::strncmp(name, ".tintmill-", 10) == 0 && length > 4 &&
        std::strcmp(name + length - 4, ".tmp") == 0) {
        const timespec pause{0, 20'000'000};
        ::nanosleep(&pause, nullptr); // async-signal-safe, as the handler calls this
    }
    return real(path);
}
