// A program started without some of its standard streams: the null device takes their
// places before any file can, and the program is told which were missing.
#include "tintmill/standard_streams.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tintmill {
namespace {

// " descriptor <fd> <problem>;", built by appending: GCC 12 warns of an overlap that cannot be
// (-Wrestrict, GCC bug 105329) in `"..." + std::to_string(fd) + "..."` at -O3 (the Release build).
std::string descriptorProblem(int fd, const char* problem) {
    std::string text = " descriptor ";
    text += std::to_string(fd);
    text += ' ';
    text += problem;
    text += ';';
    return text;
}

// What a child started without the descriptors of `missing` (of 0, 1 and 2) finds after
// fillMissingStandardStreams(): "ok", or what went wrong.
std::string afterStartingWithout(const bool (&missing)[3]) {
    int report[2];
    if (::pipe(report) != 0)
        return "no pipe";
    // Well above 2, so that closing the standard descriptors leaves it alone.
    const int writer = ::fcntl(report[1], F_DUPFD, 10);
    ::close(report[1]);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(report[0]);
        struct stat before[3]{};
        for (int fd = 0; fd < 3; ++fd) {
            (void)::fstat(fd, &before[fd]);
            if (missing[fd])
                ::close(fd);
        }
        const MissingStreams found = fillMissingStandardStreams();
        std::string problems;
        if (found.input != missing[0] || found.output != missing[1] || found.error != missing[2])
            problems += " told the wrong streams;";
        struct stat null {};
        (void)::stat("/dev/null", &null);
        for (int fd = 0; fd < 3; ++fd) {
            struct stat now {};
            const int flags = ::fcntl(fd, F_GETFL);
            if (::fstat(fd, &now) != 0 || flags < 0) {
                problems += descriptorProblem(fd, "is closed");
                continue;
            }
            const bool isNull = S_ISCHR(now.st_mode) && now.st_rdev == null.st_rdev;
            const bool asBefore =
                now.st_dev == before[fd].st_dev && now.st_ino == before[fd].st_ino;
            if (missing[fd] && !isNull)
                problems += descriptorProblem(fd, "is not the null device");
            if (missing[fd] && (flags & O_ACCMODE) != (fd == 0 ? O_RDONLY : O_WRONLY))
                problems += descriptorProblem(fd, "has the wrong access");
            if (!missing[fd] && !asBefore)
                problems += descriptorProblem(fd, "was changed");
        }
        const int file = ::open("/proc/self/exe", O_RDONLY);
        if (file >= 0 && file < 3) {
            problems += " a file took descriptor ";
            problems += std::to_string(file);
            problems += ';';
        }
        const std::string result = problems.empty() ? "ok" : problems;
        (void)::write(writer, result.data(), result.size());
        ::_exit(0);
    }
    ::close(writer);
    std::string result;
    char buffer[256];
    for (ssize_t got; (got = ::read(report[0], buffer, sizeof buffer)) > 0;)
        result.append(buffer, static_cast<std::size_t>(got));
    ::close(report[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return result.empty() ? "the child said nothing" : result;
}

TEST(StandardStreams, MissingOnesGetTheNullDeviceBeforeAnyFile) {
    for (int closed = 0; closed < 8; ++closed) {
        const bool missing[3] = {(closed & 1) != 0, (closed & 2) != 0, (closed & 4) != 0};
        std::string named = "started without:";
        for (int fd = 0; fd < 3; ++fd) {
            if (missing[fd]) {
                named += ' ';
                named += std::to_string(fd);
            }
        }
        SCOPED_TRACE(named);
        EXPECT_EQ(afterStartingWithout(missing), "ok");
    }
}

} // namespace
} // namespace tintmill
