/*
 * Implements the Console interface on POSIX with raw file descriptors: standard input is read to
 * its end under a byte limit, output and error are written in full with retries after interrupted
 * calls, and terminal checks go through isatty. One PosixConsole lives for the whole process and
 * is made on the first call to systemConsole; the MissingStreams given then decide which streams
 * fail as though absent. Only the first failure writing standard output is kept, for outError to
 * report after the run.
 */
#include "cli/console.h"

#include "tintmill/types.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace tintmill::cli {

namespace {

// A short write leaves the rest of the text to send, and a call interrupted by a signal is
// retried; any other failure returns its errno and drops what remains unwritten.
std::error_code writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return {errno, std::generic_category()};
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

class PosixConsole final : public Console {
public:
    // Stops reading once the bytes would pass `limit`: with a limit of 4096, a first read of 4096
    // bytes is kept, and one more byte gives nullopt.
    std::optional<std::string> in(std::size_t limit) override {
        // A stream missing at start reads as a bad descriptor, as it did then.
        if (m_missing.input)
            throw ConversionError(std::string("cannot read standard input: ") +
                                  std::strerror(EBADF));
        std::string bytes;
        char buffer[4096];
        for (;;) {
            const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                throw ConversionError(std::string("cannot read standard input: ") +
                                      std::strerror(errno));
            }
            if (got == 0)
                return bytes;
            if (bytes.size() + static_cast<std::size_t>(got) > limit)
                return std::nullopt;
            bytes.append(buffer, static_cast<std::size_t>(got));
        }
    }

    // A reader that went away (`| head`) shows as EPIPE rather than ending the batch.
    explicit PosixConsole(MissingStreams missing) : m_missing(missing) {
        ::signal(SIGPIPE, SIG_IGN);
    }

    void out(std::string_view text) override {
        // The null device in a missing stream's place would take the text without a word.
        const std::error_code error = m_missing.output
                                          ? std::make_error_code(std::errc::bad_file_descriptor)
                                          : writeAll(STDOUT_FILENO, text);
        // Only the first error is kept, so a later failure does not replace the reason outError
        // gives.
        if (error && !m_outError)
            m_outError = error;
    }
    void err(std::string_view text) override {
        (void)writeAll(STDERR_FILENO, text); // nowhere left to report it
    }
    std::error_code outError() const override { return m_outError; }
    bool errIsTerminal() const override { return ::isatty(STDERR_FILENO) == 1; }
    // A missing output is never taken for a terminal, whatever fills its descriptor now.
    bool outTakesEscapes() override { return !m_missing.output && ::isatty(STDOUT_FILENO) == 1; }
    bool outIsTerminal() const override {
        return !m_missing.output && ::isatty(STDOUT_FILENO) == 1;
    }

private:
    MissingStreams m_missing;
    std::error_code m_outError;
};

} // namespace

std::vector<std::string> arguments(int argc, char** argv) {
    // File names are bytes here; they pass through as they are.
    return {argv + (argc > 0 ? 1 : 0), argv + argc};
}

// Built on the first call; later calls return the same console and their argument is ignored.
Console& systemConsole(MissingStreams missing) {
    static PosixConsole console(missing);
    return console;
}

} // namespace tintmill::cli
