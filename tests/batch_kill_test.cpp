// tintmill-convert killed at any moment of a batch, by any signal, leaves each output whole:
// absent or old where it was before, or exactly the new palette; and nothing else in the
// folders it read and wrote. The program is run as a user runs it, and killed from outside;
// a signal ends it at once even while it waits for a source that never comes.
#include "support/palette_files.h"
#include "support/stalled_file_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <spawn.h>
#include <string_view>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#ifndef TINTMILL_CONVERT_PROGRAM
#error "TINTMILL_CONVERT_PROGRAM must name the tintmill-convert program"
#endif

extern char** environ;

namespace tintmill {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using test::ScratchFolder;

constexpr int batchSize = 300;

struct Format {
    FormatTag tag;
    const char* name; // on the command line, and the sources' extension
};
constexpr Format formats[] = {
    {FormatTag::JASC, "jasc"}, {FormatTag::MS, "riff"}, {FormatTag::SC, "raw"}};

// How the output folder is found: empty, every output there already, or every other one.
enum class Outputs { fresh, replaced, mixed };
constexpr const char* outputsName[] = {"new", "replaced", "mixed"};

// Palette `i` of the batch, each different from the others.
test::Palette palette(int i) {
    test::Palette colours = test::samplePalette();
    std::rotate(colours.begin(), colours.begin() + i % 256, colours.end());
    colours[0].red = static_cast<unsigned char>(i / 256);
    return colours;
}

std::string numbered(int i) {
    char name[16];
    std::snprintf(name, sizeof name, "p%03d", i);
    return name;
}

// Removes the files of `folder` from several threads: on some disks freeing each file's
// blocks waits milliseconds, and these waits overlap.
void emptyFolder(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder))
        files.push_back(entry.path());
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> removing;
    for (int t = 0; t < 8; ++t) {
        removing.emplace_back([&] {
            for (std::size_t i; (i = next++) < files.size();)
                fs::remove(files[i]);
        });
    }
    for (std::thread& thread : removing)
        thread.join();
}

class BatchKill : public ::testing::Test {
protected:
    void SetUp() override {
        // Helpers the program starts and that outlive it become ours, to be waited for
        // before the folders are looked at.
        ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
        fs::create_directory(m_sources);
        fs::create_directory(m_out);
        for (int i = 0; i < batchSize; ++i) {
            for (const Format& format : formats) {
                const std::string name = numbered(i) + "." + format.name;
                test::writeFile(m_sources / name, test::paletteFile(format.tag, palette(i)));
                m_sourceNames.push_back(name);
            }
        }
        std::ranges::sort(m_sourceNames);
    }

    // The program started on the whole batch, from the sources' folder, as `*.jasc` would
    // give it, then `more` sources; standard error into `errors`. It leads a process group of
    // its own, as a shell's job does.
    pid_t start(const Format& from, const Format& to, const fs::path& errors,
                const std::vector<std::string>& more = {}, bool slowUnlinks = false) {
        std::vector<std::string> args{
            TINTMILL_CONVERT_PROGRAM, "--from", from.name, "--to", to.name,
            "--output-dir",           "../out"};
        for (int i = 0; i < batchSize; ++i)
            args.push_back(numbered(i) + "." + from.name);
        args.insert(args.end(), more.begin(), more.end());
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, m_sources.c_str());
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        // The signals as a user's shell leaves them, even where this test was started with
        // SIGINT ignored (a background job).
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGINT);
        sigaddset(&defaults, SIGTERM);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setpgroup(&attributes, 0);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK |
                                                  POSIX_SPAWN_SETPGROUP);
        pid_t child = -1;
        std::vector<std::string> variables;
        std::string asanOptions = "verify_asan_link_order=0";
        for (char** variable = environ; *variable; ++variable) {
            const std::string_view text = *variable;
            if (slowUnlinks && text.starts_with("ASAN_OPTIONS="))
                asanOptions += ":" + std::string(text.substr(13));
            else if (!slowUnlinks || !text.starts_with("LD_PRELOAD="))
                variables.emplace_back(text);
        }
        if (slowUnlinks) {
            variables.emplace_back("LD_PRELOAD=" TINTMILL_SLOW_UNLINK_PRELOAD);
            // A sanitizer's run-time library wants to come first; this one may go before it.
            variables.emplace_back("ASAN_OPTIONS=" + asanOptions);
        }
        std::vector<char*> envp;
        for (std::string& variable : variables)
            envp.push_back(variable.data());
        envp.push_back(nullptr);
        const int error =
            ::posix_spawn(&child, argv[0], &actions, &attributes, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        EXPECT_EQ(error, 0) << "cannot start " << argv[0];
        return error == 0 ? child : -1;
    }

    // The output folder as the next run finds it; the old content of output `i`, if any.
    void prepare(Outputs outputs, const Format& to) {
        emptyFolder(m_out);
        m_old.assign(batchSize, std::nullopt);
        for (int i = 0; i < batchSize; ++i) {
            if (outputs == Outputs::fresh || (outputs == Outputs::mixed && i % 2))
                continue;
            m_old[i] = test::paletteFile(to.tag, palette(i + 1000));
            test::writeFile(m_out / outputName(i), *m_old[i]);
        }
    }

    static std::string outputName(int i) { return numbered(i) + ".pal"; }

    // Counts the outputs that hold the new palette; each other one must be as it was. Fails
    // for anything else in either folder.
    int checkFolders(const Format& to, const std::string& when) {
        EXPECT_EQ(test::namesIn(m_sources), m_sourceNames) << "sources changed " << when;
        std::vector<std::string> expected;
        for (int i = 0; i < batchSize; ++i)
            expected.push_back(outputName(i));
        for (const std::string& name : test::namesIn(m_out)) {
            if (!std::ranges::binary_search(expected, name))
                ADD_FAILURE() << "left behind " << when << ": " << name;
        }
        int converted = 0;
        for (int i = 0; i < batchSize; ++i) {
            const fs::path output = m_out / outputName(i);
            if (!fs::exists(output)) {
                EXPECT_FALSE(m_old[i]) << outputName(i) << " lost its old palette " << when;
                continue;
            }
            const std::string bytes = test::readFile(output);
            if (bytes == test::paletteFile(to.tag, palette(i)))
                ++converted;
            else if (!m_old[i] || bytes != *m_old[i])
                ADD_FAILURE() << outputName(i) << " is neither old nor new " << when << " ("
                              << bytes.size() << " bytes)";
        }
        return converted;
    }

    // Waits for the program and for any helper of it that outlived it.
    static int reap(pid_t child) {
        int status = 0;
        EXPECT_EQ(::waitpid(child, &status, 0), child);
        while (::waitpid(-1, nullptr, 0) > 0)
            ;
        return status;
    }

    ScratchFolder m_root;
    fs::path m_sources = m_root.path() / "src";
    fs::path m_out = m_root.path() / "out";
    std::vector<std::string> m_sourceNames;
    std::vector<std::optional<std::string>> m_old;
};

TEST_F(BatchKill, EveryOutputWholeAndNothingLeftBehind) {
    const fs::path errors = m_root.path() / "errors.txt";
    // How long a whole batch takes, so that the kills spread from its start to past its end.
    std::map<Outputs, double> wholeRun;
    for (const Outputs outputs : {Outputs::fresh, Outputs::replaced, Outputs::mixed}) {
        prepare(outputs, formats[0]);
        const auto begin = Clock::now();
        const pid_t child = start(formats[2], formats[0], errors);
        ASSERT_GT(child, 0);
        const int status = reap(child);
        wholeRun[outputs] = std::chrono::duration<double>(Clock::now() - begin).count();
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "status " << status << ": " << test::readFile(errors);
        EXPECT_EQ(checkFolders(formats[0], "after a whole run"), batchSize);
    }

    constexpr int kills = 45;
    constexpr int signals[] = {SIGKILL, SIGTERM, SIGINT};
    std::mt19937 random(2024);
    // By how many of the outputs were new when the kill came: none, some, all.
    int none = 0, some = 0, all = 0;
    const Format* lastFrom = nullptr;
    const Format* lastTo = nullptr;
    for (int k = 0; k < kills; ++k) {
        const int signal = signals[k % 3];
        const auto outputs = static_cast<Outputs>(random() % 3);
        const Format& from = formats[random() % 3];
        const Format* to = &formats[random() % 3];
        if (to == &from)
            to = &formats[(to - formats + 1) % 3];
        const std::string when = "after kill " + std::to_string(k) + " (" + ::strsignal(signal) +
                                 ", " + from.name + " to " + to->name + ", " +
                                 outputsName[static_cast<int>(outputs)] + " outputs)";
        prepare(outputs, *to);
        std::uniform_real_distribution<double> delay(0, 1.15 * wholeRun[outputs]);
        const auto killAt = Clock::now() + std::chrono::duration<double>(delay(random));
        const pid_t child = start(from, *to, errors);
        ASSERT_GT(child, 0);
        std::this_thread::sleep_until(killAt);
        ::kill(child, signal);
        const int status = reap(child);
        // A batch done before the signal came has ended normally, with every output new.
        const bool finished = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        EXPECT_TRUE(finished || (WIFSIGNALED(status) && WTERMSIG(status) == signal))
            << "status " << status << " " << when << ": " << test::readFile(errors);
        const int converted = checkFolders(*to, when);
        if (finished) {
            EXPECT_EQ(converted, batchSize) << when;
        }
        (converted == 0 ? none : converted == batchSize ? all : some) += 1;
        lastFrom = &from;
        lastTo = to;
    }
    std::cout << kills << " kills of batches of " << batchSize << " palettes: " << none
              << " before any output was new, " << some << " partway, " << all
              << " after every output was\n";

    // A last run, not interrupted, finishes the job on whatever the last kill left.
    const pid_t child = start(*lastFrom, *lastTo, errors);
    ASSERT_GT(child, 0);
    const int status = reap(child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "status " << status << ": " << test::readFile(errors);
    EXPECT_EQ(checkFolders(*lastTo, "after the last run"), batchSize);
}

// The same on a file system without anonymous files (a FUSE one, as sshfs and NTFS-3G are):
// there each output is written under a temporary name, from several threads at once, and
// put in place at once. A signal that can be caught, whichever thread it comes to, leaves no
// temporary file behind.
TEST_F(BatchKill, NoTemporaryFileLeftOnAFileSystemWithoutAnonymousFiles) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to mount a FUSE file system";
    if (std::system("command -v bindfs >/dev/null") != 0 || ::access("/dev/fuse", R_OK) != 0)
        GTEST_SKIP() << "needs bindfs and /dev/fuse (FUSE)";
    const fs::path disk = m_root.path() / "disk";
    fs::create_directory(disk);
    // Its daemon is no helper of the program, to be waited for with them.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 0), 0);
    const int mounted = std::system(("bindfs " + disk.string() + " " + m_out.string()).c_str());
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    if (mounted != 0)
        GTEST_SKIP() << "cannot mount a FUSE file system here";
    struct Unmount {
        fs::path at;
        ~Unmount() { (void)std::system(("umount " + at.string()).c_str()); }
    } unmount{m_out};
    const int anonymous = ::open(m_out.c_str(), O_TMPFILE | O_WRONLY, 0600);
    if (anonymous >= 0) {
        ::close(anonymous);
        GTEST_SKIP() << "this FUSE file system has anonymous files after all";
    }

    const fs::path errors = m_root.path() / "errors.txt";
    const Format& from = formats[2];
    const Format& to = formats[0];
    prepare(Outputs::mixed, to);
    const auto begin = Clock::now();
    const pid_t whole = start(from, to, errors);
    ASSERT_GT(whole, 0);
    const int wholeStatus = reap(whole);
    const double wholeRun = std::chrono::duration<double>(Clock::now() - begin).count();
    ASSERT_TRUE(WIFEXITED(wholeStatus) && WEXITSTATUS(wholeStatus) == 0)
        << "status " << wholeStatus << ": " << test::readFile(errors);
    EXPECT_EQ(checkFolders(to, "after a whole run"), batchSize);

    constexpr int kills = 24;
    constexpr int signals[] = {SIGTERM, SIGINT, SIGHUP};
    std::mt19937 random(2025);
    std::uniform_real_distribution<double> delay(0, 1.15 * wholeRun);
    int some = 0;
    for (int k = 0; k < kills; ++k) {
        const int signal = signals[k % 3];
        const std::string when = "after kill " + std::to_string(k) + " (" + ::strsignal(signal) +
                                 (k % 2 ? ", slow removal" : "") + ")";
        prepare(Outputs::mixed, to);
        const auto killAt = Clock::now() + std::chrono::duration<double>(delay(random));
        // Every other run removes its named files slowly, as a network file system would,
        // so that what the other threads do meanwhile shows.
        const bool slowUnlinks = k % 2 == 1;
        const pid_t child = start(from, to, errors, {}, slowUnlinks);
        ASSERT_GT(child, 0);
        std::this_thread::sleep_until(killAt);
        ::kill(signal == SIGINT ? -child : child, signal);
        const int status = reap(child);
        const bool finished = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        EXPECT_TRUE(finished || (WIFSIGNALED(status) && WTERMSIG(status) == signal))
            << "status " << status << " " << when << ": " << test::readFile(errors);
        const int converted = checkFolders(to, when);
        some += converted > 0 && converted < batchSize;
    }
    std::cout << kills << " kills of batches on FUSE, " << some << " partway\n";
}

// A batch stopped while it reads a source that never ends: one on a network share whose
// server stopped answering, where a read waits until the reader is interrupted. SIGTERM, and
// SIGINT sent to the whole process group as Ctrl+C in a terminal sends it, end the batch then
// and there, by the signal, with every output old or new and nothing left behind.
TEST_F(BatchKill, StoppedWhileReadingASourceThatNeverEnds) {
    if (const std::string reason = test::StalledFileSystem::whyNot(); !reason.empty())
        GTEST_SKIP() << reason;
    const fs::path errors = m_root.path() / "errors.txt";
    fs::create_directory(m_root.path() / "share");
    test::StalledFileSystem share(m_root.path() / "share", "endless.raw", std::uint64_t{1} << 40);
    // Last, so that the outputs before it may be in place already when the signal comes.
    const std::vector<std::string> endless{"../share/endless.raw"};
    // Generous, for a loaded machine: a batch that waits for its read never ends at all.
    constexpr auto bound = std::chrono::seconds(5);
    std::mt19937 random(7);
    std::string times; // from each signal to the end of the batch
    for (const int signal : {SIGTERM, SIGINT}) {
        for (const Outputs outputs : {Outputs::fresh, Outputs::replaced, Outputs::mixed}) {
            const std::string when = std::string("after ") + ::strsignal(signal) + " (" +
                                     outputsName[static_cast<int>(outputs)] + " outputs)";
            prepare(outputs, formats[0]);
            const std::size_t readsBefore = share.reads();
            const pid_t child = start(formats[2], formats[0], errors, endless);
            ASSERT_GT(child, 0);
            if (!share.waitForReads(readsBefore + 1, std::chrono::seconds(60))) {
                ADD_FAILURE() << "the batch never read the endless file: "
                              << test::readFile(errors);
                ::kill(-child, SIGKILL);
                reap(child);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(random() % 300));
            const auto sent = Clock::now();
            ::kill(signal == SIGINT ? -child : child, signal);
            int status = 0;
            pid_t ended = 0;
            while ((ended = ::waitpid(child, &status, WNOHANG)) == 0 && Clock::now() - sent < bound)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            const double seconds = std::chrono::duration<double>(Clock::now() - sent).count();
            times += (times.empty() ? "" : ", ") + std::to_string(seconds);
            if (ended != child) {
                ADD_FAILURE() << "still running " << seconds << " s " << when;
                ::kill(-child, SIGKILL);
                status = reap(child);
            } else {
                while (::waitpid(-1, nullptr, 0) > 0)
                    ;
            }
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal)
                << "status " << status << " " << when << ": " << test::readFile(errors);
            checkFolders(formats[0], when);
        }
    }
    std::cout << "stopped while reading a source that never ends, from the signal to the end "
                 "(s): "
              << times << "\n";
}

} // namespace
} // namespace tintmill
