#include "cli/console.h"

#include <cerrno>
#include <unistd.h>

namespace tintmill::cli {

namespace {

void writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return; // nowhere left to report it
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

class PosixConsole final : public Console {
public:
    void out(std::string_view text) override { writeAll(STDOUT_FILENO, text); }
    void err(std::string_view text) override { writeAll(STDERR_FILENO, text); }
    bool errIsTerminal() const override { return ::isatty(STDERR_FILENO) == 1; }
};

} // namespace

std::vector<std::string> arguments(int argc, char** argv) {
    // File names are bytes here; they pass through as they are.
    return {argv + (argc > 0 ? 1 : 0), argv + argc};
}

Console& systemConsole() {
    static PosixConsole console;
    return console;
}

} // namespace tintmill::cli
