// A batch of palettes converted by tintmill-convert into one folder, against the floor the
// disk sets for the same outputs: the same bytes written unsynced into new files, one
// syncfs, each renamed into place, the folder synced once. Both run side by side in this one
// process, interleaved round by round, so that both see the same machine; the table gives
// the medians per file and their ratio. Two other ways to make the same files durable are
// timed for comparison: a sync per file, and the syncs of a chunk issued from several
// threads at once.
//
// Usage: tintmill_batch_floor_bench [--n=100,1000,10000] [--rounds=R,...]
//            [--modes=new,replaced] [--directions=jasc-riff,raw-jasc,...]
//            [--variants=floor,program,fsync,parallel] [--threads=8] [--fsync-max-n=1000]
//            [--dir=/var/tmp] [--program=PATH]
// Each list picks a subset. --rounds gives one count per N of --n, in order (the last one
// repeats); without it, N up to 100 gets 5 rounds, up to 1,000 gets 3, larger N one.
// The folder must be on the disk the outputs are meant for, never tmpfs, where a sync
// costs nothing. The sync per file (fsync) is measured up to N = 1,000 only, unless
// --fsync-max-n says otherwise: it costs milliseconds a file, whatever the program does.
// Replacing costs more than the syncs on some disks: freeing each old file's blocks can
// wait milliseconds on the device, which is why large N get one round by default.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iomanip>
#include <iostream>
#include <map>
#include <random>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#ifndef TINTMILL_CONVERT_PROGRAM
#error "TINTMILL_CONVERT_PROGRAM must name the tintmill-convert program"
#endif

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

[[noreturn]] void die(const std::string& what) {
    std::cerr << "tintmill_batch_floor_bench: " << what << "\n";
    std::exit(1);
}

// Stops the run when a system call failed: a benchmark of failing calls measures nothing.
void checkCall(bool ok, const std::string& what) {
    if (!ok)
        die(what + ": " + std::strerror(errno));
}

// --- Palettes, built here byte by byte in the three formats --------------------------------

const std::vector<std::string> formats{"jasc", "riff", "raw"};

// Palette `index` as 768 bytes: each palette of a batch differs from the others.
std::string rawPalette(std::size_t index) {
    std::minstd_rand random(static_cast<unsigned>(index) + 1);
    std::string bytes(768, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(random() & 0xFF);
    return bytes;
}

std::string paletteFile(const std::string& format, std::size_t index) {
    const std::string raw = rawPalette(index);
    if (format == "raw")
        return raw;
    std::string file;
    if (format == "jasc") {
        file = "JASC-PAL\r\n0100\r\n256\r\n";
        for (std::size_t i = 0; i < raw.size(); i += 3) {
            for (std::size_t c = 0; c < 3; ++c) {
                file += std::to_string(static_cast<unsigned char>(raw[i + c]));
                file += c < 2 ? " " : "\r\n";
            }
        }
        return file;
    }
    // RIFF: the form's size, "PAL ", the data chunk's size, version 3.0, 256 entries.
    const unsigned char header[] = {'R', 'I', 'F', 'F', 0x10, 0x04, 0, 0, 'P',  'A',  'L',  ' ',
                                    'd', 'a', 't', 'a', 0x04, 0x04, 0, 0, 0x00, 0x03, 0x00, 0x01};
    file.assign(reinterpret_cast<const char*>(header), sizeof header);
    for (std::size_t i = 0; i < raw.size(); i += 3)
        file += raw.substr(i, 3) + '\0';
    return file;
}

std::string sourceName(const std::string& format, std::size_t index) {
    char name[32];
    std::snprintf(name, sizeof name, "p%06zu.%s", index, format.c_str());
    return name;
}

// --- Files -------------------------------------------------------------------------------

void writeAll(int fd, const std::string& bytes, const std::string& what) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        checkCall(written > 0, "writing " + what);
        done += static_cast<std::size_t>(written);
    }
}

void writeFile(const fs::path& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    checkCall(fd >= 0, "creating " + path.string());
    writeAll(fd, bytes, path.string());
    ::close(fd);
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        die("cannot read " + path.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class Folder {
public:
    explicit Folder(const fs::path& path) : m_path(path) {
        fs::create_directories(path);
        m_fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        checkCall(m_fd >= 0, "opening " + path.string());
    }
    ~Folder() { ::close(m_fd); }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    int fd() const { return m_fd; }
    const fs::path& path() const { return m_path; }

private:
    fs::path m_path;
    int m_fd = -1;
};

// Everything written so far reaches the disk, so that no run pays for the one before.
void settle(const Folder& folder) {
    checkCall(::syncfs(folder.fd()) == 0, "syncfs");
}

std::string fileSystemOf(const fs::path& path) {
    struct statfs info {};
    checkCall(::statfs(path.c_str(), &info) == 0, "statfs " + path.string());
    // Where a sync costs nothing, the floor and every sync variant mean nothing.
    if (info.f_type == 0x01021994 || info.f_type == static_cast<decltype(info.f_type)>(0x858458f6))
        die(path.string() + " is on tmpfs or ramfs, where a sync costs nothing; use --dir= on a "
                            "disk, such as /var/tmp or the build folder");
    // The mount that holds the folder: the longest mount point that starts its path.
    std::ifstream mounts("/proc/self/mounts");
    std::string device, point, type, best = "?";
    std::size_t bestLength = 0;
    const std::string full = fs::canonical(path).string() + "/";
    std::string rest;
    while (mounts >> device >> point >> type && std::getline(mounts, rest)) {
        const std::string prefix = point == "/" ? "/" : point + "/";
        if (full.starts_with(prefix) && prefix.size() >= bestLength) {
            bestLength = prefix.size();
            best = type + " on " + device + " (mounted at " + point + ")";
        }
    }
    return best;
}

// --- The ways of writing one batch ---------------------------------------------------------

struct Batch {
    const Folder* out;
    std::vector<std::string> names;        // of the outputs
    const std::vector<std::string>* bytes; // of each output
    std::vector<std::string> tempNames;    // the floor's files before their rename
};

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

int createTemp(const Batch& batch, std::size_t i) {
    const int fd = ::openat(batch.out->fd(), batch.tempNames[i].c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    checkCall(fd >= 0, "creating " + batch.tempNames[i]);
    writeAll(fd, (*batch.bytes)[i], batch.tempNames[i]);
    return fd;
}

void renameTemp(const Batch& batch, std::size_t i) {
    const int dir = batch.out->fd();
    checkCall(::renameat(dir, batch.tempNames[i].c_str(), dir, batch.names[i].c_str()) == 0,
              "renaming into " + batch.names[i]);
}

void syncFolder(const Batch& batch) {
    checkCall(::fsync(batch.out->fd()) == 0, "fsync of the output folder");
}

// The floor: every file written unsynced, one syncfs for all, renamed, the folder synced.
double floorSyncfs(const Batch& batch) {
    const auto start = Clock::now();
    for (std::size_t i = 0; i < batch.names.size(); ++i)
        ::close(createTemp(batch, i));
    checkCall(::syncfs(batch.out->fd()) == 0, "syncfs");
    for (std::size_t i = 0; i < batch.names.size(); ++i)
        renameTemp(batch, i);
    syncFolder(batch);
    return secondsSince(start);
}

// Each file written, synced and renamed in turn; the folder synced once at the end.
double floorFsyncEach(const Batch& batch) {
    const auto start = Clock::now();
    for (std::size_t i = 0; i < batch.names.size(); ++i) {
        const int fd = createTemp(batch, i);
        checkCall(::fsync(fd) == 0, "fsync");
        ::close(fd);
        renameTemp(batch, i);
    }
    syncFolder(batch);
    return secondsSince(start);
}

constexpr std::size_t chunkSize = 256;

// Chunks of files written unsynced and held open, their syncs issued from `threads` threads
// at once, then renamed; the folder synced once at the end.
double floorParallelFsync(const Batch& batch, int threads) {
    const auto start = Clock::now();
    std::vector<int> open;
    for (std::size_t first = 0; first < batch.names.size(); first += chunkSize) {
        const std::size_t end = std::min(batch.names.size(), first + chunkSize);
        open.clear();
        for (std::size_t i = first; i < end; ++i)
            open.push_back(createTemp(batch, i));
        std::atomic<std::size_t> next{0};
        std::atomic<bool> failed{false};
        std::vector<std::thread> syncing;
        for (int t = 0; t < threads; ++t) {
            syncing.emplace_back([&] {
                for (std::size_t i; (i = next++) < open.size();) {
                    if (::fsync(open[i]) != 0)
                        failed = true;
                }
            });
        }
        for (std::thread& thread : syncing)
            thread.join();
        checkCall(!failed, "fsync");
        for (std::size_t i = first; i < end; ++i) {
            ::close(open[i - first]);
            renameTemp(batch, i);
        }
    }
    syncFolder(batch);
    return secondsSince(start);
}

// The program itself on the batch's sources, started from the sources' folder.
double runProgram(const std::vector<char*>& argv, const fs::path& sourceFolder,
                  const fs::path& errors) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, sourceFolder.c_str());
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    const auto start = Clock::now();
    pid_t child = 0;
    const int error = ::posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        die(std::string("cannot start ") + argv[0] + ": " + std::strerror(error));
    int status = 0;
    checkCall(::waitpid(child, &status, 0) == child, "waitpid");
    const double seconds = secondsSince(start);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        die(std::string(argv[0]) + " failed (status " + std::to_string(status) +
            "): " + readFile(errors));
    return seconds;
}

// --- Preparing and checking the output folder ----------------------------------------------

// Removes every file of `folder`, from several threads: freeing a file's blocks may wait on
// the disk (a few milliseconds each on some virtual disks), and such waits overlap.
void emptyFolder(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back((folder / entry.path().filename()).string());
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::vector<std::thread> removing;
    for (int t = 0; t < 16; ++t) {
        removing.emplace_back([&] {
            for (std::size_t i; (i = next++) < names.size();) {
                if (::unlink(names[i].c_str()) != 0)
                    failed = true;
            }
        });
    }
    for (std::thread& thread : removing)
        thread.join();
    checkCall(!failed, "removing a file of " + folder.string());
}

// The outputs as a rebuild finds them: each there, with content of the same size.
void writeOldOutputs(const Batch& batch) {
    for (std::size_t i = 0; i < batch.names.size(); ++i) {
        std::string old = (*batch.bytes)[i];
        std::reverse(old.begin(), old.end());
        writeFile(batch.out->path() / batch.names[i], old);
    }
}

// Exactly the outputs, each holding exactly its bytes: the floor wrote what the program does.
void verifyOutputs(const Batch& batch, const std::string& what) {
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(batch.out->path()))
        ++entries;
    if (entries != batch.names.size())
        die(what + " left " + std::to_string(entries) + " files for " +
            std::to_string(batch.names.size()) + " outputs");
    for (std::size_t i = 0; i < batch.names.size(); ++i) {
        if (readFile(batch.out->path() / batch.names[i]) != (*batch.bytes)[i])
            die(what + " wrote other bytes into " + batch.names[i]);
    }
}

// --- Options -----------------------------------------------------------------------------

std::vector<std::string> splitList(const std::string& text) {
    std::vector<std::string> items;
    std::stringstream stream(text);
    for (std::string item; std::getline(stream, item, ',');) {
        if (!item.empty())
            items.push_back(item);
    }
    return items;
}

std::size_t toCount(const std::string& text) {
    std::size_t used = 0;
    unsigned long value = 0;
    try {
        value = std::stoul(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used != text.size() || value == 0)
        die("not a positive number: " + text);
    return value;
}

struct Direction {
    std::string from;
    std::string to;
};

struct Options {
    std::vector<std::size_t> counts{100, 1000, 10000};
    std::vector<std::size_t> rounds; // empty: by N
    std::vector<std::string> modes{"new", "replaced"};
    std::vector<Direction> directions;
    std::vector<std::string> variants{"floor", "program", "fsync", "parallel"};
    int threads = 8;
    std::size_t fsyncMaxCount = 1000;
    fs::path dir = "/var/tmp";
    std::string program = TINTMILL_CONVERT_PROGRAM;

    bool has(const std::string& variant) const {
        return std::ranges::find(variants, variant) != variants.end();
    }
    std::size_t roundsFor(std::size_t countIndex) const {
        if (rounds.empty()) {
            const std::size_t count = counts[countIndex];
            return count <= 100 ? 5 : count <= 1000 ? 3 : 1;
        }
        return rounds[std::min(countIndex, rounds.size() - 1)];
    }
};

Options parseOptions(int argc, char** argv) {
    Options options;
    for (const std::string& from : formats) {
        for (const std::string& to : formats) {
            if (from != to)
                options.directions.push_back({from, to});
        }
    }
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const std::size_t equals = arg.find('=');
        if (!arg.starts_with("--") || equals == std::string::npos)
            die("unknown argument " + arg + " (see the comment at the top of the source)");
        const std::string name = arg.substr(2, equals - 2);
        const std::string value = arg.substr(equals + 1);
        if (name == "n") {
            options.counts.clear();
            for (const std::string& item : splitList(value))
                options.counts.push_back(toCount(item));
        } else if (name == "rounds") {
            options.rounds.clear();
            if (value.empty())
                die("--rounds needs at least one count");
            for (const std::string& item : splitList(value))
                options.rounds.push_back(toCount(item));
        } else if (name == "modes") {
            options.modes = splitList(value);
            for (const std::string& mode : options.modes) {
                if (mode != "new" && mode != "replaced")
                    die("unknown mode " + mode + " (new, replaced)");
            }
        } else if (name == "directions") {
            options.directions.clear();
            for (const std::string& item : splitList(value)) {
                const std::size_t dash = item.find('-');
                const Direction direction{item.substr(0, dash),
                                          dash == std::string::npos ? "" : item.substr(dash + 1)};
                const auto known = [](const std::string& format) {
                    return std::ranges::find(formats, format) != formats.end();
                };
                if (!known(direction.from) || !known(direction.to) ||
                    direction.from == direction.to)
                    die("unknown direction " + item + " (such as jasc-riff)");
                options.directions.push_back(direction);
            }
        } else if (name == "variants") {
            options.variants = splitList(value);
            for (const std::string& variant : options.variants) {
                if (variant != "floor" && variant != "program" && variant != "fsync" &&
                    variant != "parallel")
                    die("unknown variant " + variant + " (floor, program, fsync, parallel)");
            }
        } else if (name == "threads") {
            options.threads = static_cast<int>(toCount(value));
        } else if (name == "fsync-max-n") {
            options.fsyncMaxCount = toCount(value);
        } else if (name == "dir") {
            options.dir = value;
        } else if (name == "program") {
            options.program = value;
        } else {
            die("unknown option --" + name);
        }
    }
    if (options.counts.empty() || options.modes.empty() || options.directions.empty() ||
        options.variants.empty())
        die("an empty list selects nothing to measure");
    return options;
}

// So that 100,000 file names fit on one command line: the kernel allows arguments of up to a
// quarter of the stack limit that the started program inherits.
void allowLongCommandLines() {
    rlimit limit{};
    checkCall(::getrlimit(RLIMIT_STACK, &limit) == 0, "getrlimit");
    const rlim_t wanted = 256ul << 20;
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < wanted) {
        limit.rlim_cur =
            limit.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, limit.rlim_max);
        checkCall(::setrlimit(RLIMIT_STACK, &limit) == 0, "setrlimit");
    }
}

double median(std::vector<double> values) {
    if (values.empty())
        return -1;
    std::ranges::sort(values);
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::string microseconds(double secondsPerFile) {
    if (secondsPerFile < 0)
        return "-";
    std::ostringstream text;
    text << std::fixed << std::setprecision(secondsPerFile < 1e-3 ? 1 : 0) << secondsPerFile * 1e6;
    return text.str();
}

// The sources of the largest batch, in each format; smaller batches take the first ones.
void writeSources(const fs::path& root, std::size_t largest) {
    std::cerr << "writing " << largest << " sources in each format under " << root
              << " (removed at the end; a run stopped early leaves it)\n";
    for (const std::string& format : formats) {
        const fs::path folder = root / "src" / format;
        fs::create_directories(folder);
        for (std::size_t i = 0; i < largest; ++i)
            writeFile(folder / sourceName(format, i), paletteFile(format, i));
    }
}

// The name the program gives an output of each format, asked of the program itself.
std::map<std::string, std::string> outputExtensions(const Options& options, const fs::path& root) {
    std::map<std::string, std::string> extensions;
    const Folder probe(root / "probe");
    for (const std::string& to : formats) {
        const std::string from = to == "raw" ? "jasc" : "raw";
        const std::string source = sourceName(from, 0);
        std::vector<std::string> args{
            options.program,       "--from", from, "--to", to, "--output-dir",
            probe.path().string(), source};
        std::vector<char*> argvOf;
        for (std::string& arg : args)
            argvOf.push_back(arg.data());
        argvOf.push_back(nullptr);
        runProgram(argvOf, root / "src" / from, root / "errors.txt");
        const auto entry = *fs::directory_iterator(probe.path());
        extensions[to] = entry.path().extension().string();
        fs::remove(entry.path());
    }
    return extensions;
}

void printHeading(const Options& options, const fs::path& root, const std::string& fileSystem) {
    std::cout << "tintmill-convert batches against the floor, in microseconds per file\n"
              << "program: " << options.program << "\n"
              << "folder: " << root << ", " << fileSystem << "\n"
              << "floor: write unsynced, one syncfs, rename, sync the folder; fsync: a sync per "
                 "file; parallel: chunks of "
              << chunkSize << " synced from " << options.threads << " threads\n"
              << "(fsync and parallel depend only on the format written: the same figures "
                 "stand in both rows of each format)\n\n"
              << std::setw(6) << "N" << std::setw(10) << "outputs" << std::setw(11) << "direction"
              << std::setw(10) << "floor" << std::setw(10) << "program" << std::setw(8) << "ratio"
              << std::setw(10) << "fsync" << std::setw(10) << "parallel"
              << "  rounds\n";
}

// Seconds per file, by mode, then "from-to" or the format written, then variant.
using Samples =
    std::map<std::string, std::map<std::string, std::map<std::string, std::vector<double>>>>;

// The batches of `count` files, measured `rounds` times in every mode and direction.
class CountRun {
public:
    CountRun(const Options& options, const fs::path& root, const Folder& rootFolder,
             const Folder& out, const std::map<std::string, std::string>& outputExtension,
             std::size_t count)
        : m_options(options), m_root(root), m_rootFolder(rootFolder), m_out(out), m_count(count) {
        // The outputs of each format, as the program writes them.
        for (const std::string& to : formats) {
            Batch& batch = m_batches[to];
            batch.out = &out;
            for (std::size_t i = 0; i < count; ++i) {
                m_bytes[to].push_back(paletteFile(to, i));
                batch.names.push_back(fs::path(sourceName(to, i)).stem().string() +
                                      outputExtension.at(to));
                batch.tempNames.push_back(".floor-" + std::to_string(i));
            }
            batch.bytes = &m_bytes[to];
        }
        // Every command line, made before any clock starts.
        for (const Direction& direction : options.directions) {
            auto& args = m_commandLines[{direction.from, direction.to}];
            args = {options.program, "--from",       direction.from,     "--to",
                    direction.to,    "--output-dir", out.path().string()};
            for (std::size_t i = 0; i < count; ++i)
                args.push_back(sourceName(direction.from, i));
            auto& pointers = m_argvs[{direction.from, direction.to}];
            for (std::string& arg : args)
                pointers.push_back(arg.data());
            pointers.push_back(nullptr);
            if (std::ranges::find(m_targets, direction.to) == m_targets.end())
                m_targets.push_back(direction.to);
        }
    }

    void round(std::size_t round) {
        for (const std::string& mode : m_options.modes) {
            for (std::size_t d = 0; d < m_options.directions.size(); ++d) {
                const Direction& direction = m_options.directions[d];
                const std::string key = direction.from + "-" + direction.to;
                const Batch& batch = m_batches[direction.to];
                const auto& argvOf = m_argvs[{direction.from, direction.to}];
                // Floor and program take turns at going first.
                for (int turn = 0; turn < 2; ++turn) {
                    if ((turn + round + d) % 2 == 0 && m_options.has("floor"))
                        measure(mode, key, "floor", batch, [&] { return floorSyncfs(batch); });
                    if ((turn + round + d) % 2 == 1 && m_options.has("program"))
                        measure(mode, key, "program", batch, [&] {
                            return runProgram(argvOf, m_root / "src" / direction.from,
                                              m_root / "errors.txt");
                        });
                }
            }
            for (const std::string& to : m_targets) {
                const Batch& batch = m_batches[to];
                if (m_options.has("fsync") && m_count <= m_options.fsyncMaxCount)
                    measure(mode, to, "fsync", batch, [&] { return floorFsyncEach(batch); });
                if (m_options.has("parallel"))
                    measure(mode, to, "parallel", batch,
                            [&] { return floorParallelFsync(batch, m_options.threads); });
            }
        }
    }

    void printRows(std::size_t rounds) const {
        for (const std::string& mode : m_options.modes) {
            for (const Direction& direction : m_options.directions) {
                const auto& ours = at(mode, direction.from + "-" + direction.to);
                const auto& shared = at(mode, direction.to);
                const auto medianOf = [](const auto& byVariant, const std::string& variant) {
                    const auto found = byVariant.find(variant);
                    return found == byVariant.end() ? -1.0 : median(found->second);
                };
                const double floor = medianOf(ours, "floor");
                const double program = medianOf(ours, "program");
                std::ostringstream ratio;
                if (floor > 0 && program > 0)
                    ratio << std::fixed << std::setprecision(2) << program / floor;
                else
                    ratio << "-";
                std::cout << std::setw(6) << m_count << std::setw(10) << mode << std::setw(11)
                          << direction.from + "->" + direction.to << std::setw(10)
                          << microseconds(floor) << std::setw(10) << microseconds(program)
                          << std::setw(8) << ratio.str() << std::setw(10)
                          << microseconds(medianOf(shared, "fsync")) << std::setw(10)
                          << microseconds(medianOf(shared, "parallel")) << std::setw(8) << rounds
                          << "\n";
            }
        }
        std::cout << std::flush;
    }

private:
    void measure(const std::string& mode, const std::string& key, const std::string& variant,
                 const Batch& batch, const std::function<double()>& run) {
        emptyFolder(m_out.path());
        if (mode == "replaced")
            writeOldOutputs(batch);
        settle(m_rootFolder);
        const double seconds = run();
        verifyOutputs(batch, variant + " (" + key + ", " + mode + ")");
        m_samples[mode][key][variant].push_back(seconds / static_cast<double>(m_count));
    }

    const std::map<std::string, std::vector<double>>& at(const std::string& mode,
                                                         const std::string& key) const {
        static const std::map<std::string, std::vector<double>> none;
        const auto byMode = m_samples.find(mode);
        if (byMode == m_samples.end())
            return none;
        const auto byKey = byMode->second.find(key);
        return byKey == byMode->second.end() ? none : byKey->second;
    }

    const Options& m_options;
    const fs::path& m_root;
    const Folder& m_rootFolder;
    const Folder& m_out;
    std::size_t m_count;
    std::map<std::string, std::vector<std::string>> m_bytes;
    std::map<std::string, Batch> m_batches;
    std::map<std::pair<std::string, std::string>, std::vector<std::string>> m_commandLines;
    std::map<std::pair<std::string, std::string>, std::vector<char*>> m_argvs;
    std::vector<std::string> m_targets;
    Samples m_samples;
};

} // namespace

int main(int argc, char** argv) {
    const Options options = parseOptions(argc, argv);
    allowLongCommandLines();
    if (::access(options.program.c_str(), X_OK) != 0)
        die("cannot run " + options.program);
    const auto benchStart = Clock::now();

    const std::string fileSystem = fileSystemOf(options.dir);
    const fs::path root = options.dir / ("tintmill-batch-bench-" + std::to_string(::getpid()));
    const Folder rootFolder(root);
    writeSources(root, *std::ranges::max_element(options.counts));
    const Folder out(root / "out");
    const auto outputExtension = outputExtensions(options, root);
    settle(rootFolder);

    printHeading(options, root, fileSystem);
    for (std::size_t countIndex = 0; countIndex < options.counts.size(); ++countIndex) {
        const std::size_t count = options.counts[countIndex];
        const std::size_t rounds = options.roundsFor(countIndex);
        CountRun run(options, root, rootFolder, out, outputExtension, count);
        for (std::size_t round = 0; round < rounds; ++round) {
            std::cerr << "N = " << count << ": round " << round + 1 << " of " << rounds << " ("
                      << static_cast<int>(secondsSince(benchStart)) << " s so far)\n";
            run.round(round);
        }
        run.printRows(rounds);
    }
    for (const std::string& format : formats)
        emptyFolder(root / "src" / format);
    emptyFolder(out.path());
    fs::remove_all(root);
    std::cout << "\n" << static_cast<int>(secondsSince(benchStart)) << " s in all\n";
    return 0;
}
