#include "cli/batch_plan.h"

#include "cli/parallel_work.h"

#include "tintmill/file_error.h"
#include "tintmill/text_paths.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <numeric>
#include <optional>
#include <span>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace tintmill::cli {

namespace {

namespace fs = std::filesystem;

// The path with links and "." and ".." resolved as far as it exists; the rest as written.
fs::path resolvedPath(const fs::path& path) {
    std::error_code error;
    fs::path full = fs::absolute(path, error);
    if (error)
        full = path;
    fs::path resolved = fs::weakly_canonical(full, error);
    return error ? full.lexically_normal() : resolved;
}

// Resolved paths of files that do not exist yet. The outputs of a batch share one folder,
// which is resolved once rather than once for each of thousands of files. Several threads
// may ask at once.
class PathResolver {
public:
    std::string normalised(const fs::path& path) {
        const fs::path name = path.filename();
        fs::path resolved;
        if (name.empty() || name == "." || name == "..") {
            resolved = resolvedPath(path);
        } else {
            resolved = resolvedFolder(path) / name;
        }
#ifdef _WIN32
        // Windows file names do not differ by case alone.
        return asciiLower(utf8(resolved));
#else
        return utf8(resolved);
#endif
    }

private:
    fs::path resolvedFolder(const fs::path& path) {
        const fs::path::string_type spelling = path.parent_path().native();
        {
            const std::lock_guard lock(m_mutex);
            if (const auto found = m_folders.find(spelling); found != m_folders.end())
                return found->second;
        }
        fs::path resolved = resolvedPath(folderOf(path));
        const std::lock_guard lock(m_mutex);
        m_folders.try_emplace(spelling, resolved);
        return resolved;
    }

    std::mutex m_mutex;
    std::map<fs::path::string_type, fs::path> m_folders; // by spelling: quicker to compare
};

// Where a write to `path` lands: a symbolic link there is followed as the write follows it
// (see ReplacementFile), also to a name that does not exist yet, for as many links as the
// system follows. A chain longer than that is left at its last link, where the write fails.
fs::path landingPath(const fs::path& path) {
    constexpr int mostLinks = 40;
    fs::path at = path;
    for (int hops = 0; hops < mostLinks; ++hops) {
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(at, error)))
            break;
        const fs::path next = fs::read_symlink(at, error);
        if (error)
            break;
        at = next.is_absolute() ? next : at.parent_path() / next;
    }
    return at;
}

// What tells a file apart: its identity when it exists, otherwise the normalised path where
// a write to it lands.
std::string keyOf(const fs::path& path, PathResolver& paths) {
#ifndef _WIN32
    // One call for a file that is there, or that is not and is no link.
    struct stat status {};
    const bool named = ::lstat(path.c_str(), &status) == 0;
    const bool link = named && S_ISLNK(status.st_mode);
    if (named && (!link || ::stat(path.c_str(), &status) == 0))
        return "file " + std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
    return "path " + paths.normalised(link ? landingPath(path) : path);
#else
    return "path " + paths.normalised(landingPath(path));
#endif
}

// 64-bit FNV-1a: equal keys, equal hashes; the rare equal hashes of different keys are told
// apart by comparing the keys themselves.
std::uint64_t hashOf(std::string_view key) {
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (const char c : key) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3u;
    }
    return hash;
}

using KeyOf = std::function<std::string(std::size_t)>;

// Numbers the distinct files among `count` paths, given the hashes of their keys and how to
// make a key again: equal numbers, one file. Keeps a hash and a number for each path; keys
// are made again only for paths whose hashes are equal.
class FileIdentities {
public:
    FileIdentities(const std::vector<std::uint64_t>& keyHashes, const PathOf& pathOf,
                   const KeyOf& keyOf)
        : m_root(keyHashes.size()) {
        const std::size_t count = keyHashes.size();
        std::iota(m_root.begin(), m_root.end(), std::size_t{0});
        std::vector<std::pair<std::uint64_t, std::size_t>> hashes(count);
        std::vector<std::size_t> linked; // existing files with more than one name (Windows)
        for (std::size_t i = 0; i < count; ++i) {
            hashes[i] = {keyHashes[i], i};
#ifdef _WIN32
            std::error_code error;
            if (fs::hard_link_count(pathOf(i), error) > 1 && !error)
                linked.push_back(i);
#endif
        }
        std::sort(hashes.begin(), hashes.end());
        for (std::size_t begin = 0, end = 0; begin < count; begin = end) {
            for (end = begin + 1; end < count && hashes[end].first == hashes[begin].first;)
                ++end;
            if (end - begin > 1)
                joinEqualKeys(hashes, begin, end, keyOf);
        }
        // Hard links are one file under two paths; only the system can tell.
        for (std::size_t a = 0; a < linked.size(); ++a) {
            for (std::size_t b = a + 1; b < linked.size(); ++b) {
                std::error_code error;
                if (find(linked[a]) != find(linked[b]) &&
                    fs::equivalent(pathOf(linked[a]), pathOf(linked[b]), error))
                    join(linked[a], linked[b]);
            }
        }
    }

    std::size_t of(std::size_t index) {
        return find(index);
    }

private:
    void joinEqualKeys(const std::vector<std::pair<std::uint64_t, std::size_t>>& hashes,
                       std::size_t begin, std::size_t end, const KeyOf& keyOf) {
        std::map<std::string, std::size_t> firstWithKey;
        for (std::size_t k = begin; k < end; ++k) {
            const std::size_t i = hashes[k].second;
            const auto [first, isNew] = firstWithKey.try_emplace(keyOf(i), i);
            if (!isNew)
                join(first->second, i);
        }
    }

    std::size_t find(std::size_t i) {
        while (m_root[i] != i)
            i = m_root[i] = m_root[m_root[i]];
        return i;
    }
    void join(std::size_t a, std::size_t b) {
        m_root[find(a)] = find(b);
    }

    std::vector<std::size_t> m_root;
};

// Which of `hashes` equal another of them.
std::vector<bool> sharedHashes(std::span<const std::uint64_t> hashes) {
    std::vector<std::pair<std::uint64_t, std::size_t>> sorted(hashes.size());
    for (std::size_t i = 0; i < hashes.size(); ++i)
        sorted[i] = {hashes[i], i};
    std::sort(sorted.begin(), sorted.end());
    std::vector<bool> shared(hashes.size());
    for (std::size_t k = 1; k < sorted.size(); ++k) {
        if (sorted[k].first == sorted[k - 1].first)
            shared[sorted[k].second] = shared[sorted[k - 1].second] = true;
    }
    return shared;
}

// "a.gpl and b.hex are not converted: both would be written to out/a.pal": the sources of
// different files that would write one output, in their order, and where the output lands,
// through the links that lead there.
std::string collision(const std::vector<std::size_t>& sources, const PathOf& source,
                      const PathOf& output) {
    std::vector<std::string> names;
    std::vector<std::string> links;
    for (const std::size_t i : sources) {
        names.push_back(displayName(source(i)));
        const fs::path out = output(i);
        if (landingPath(out) != out && std::ranges::find(links, displayName(out)) == links.end())
            links.push_back(displayName(out));
    }
    const auto listed = [](const std::vector<std::string>& words) {
        std::string text;
        for (std::size_t k = 0; k < words.size(); ++k)
            text += (k == 0 ? "" : k + 1 == words.size() ? " and " : ", ") + words[k];
        return text;
    };
    std::string message =
        listed(names) + " are not converted: " + (names.size() == 2 ? "both" : "all") +
        " would be written to " + displayName(landingPath(output(sources.front())));
    if (!links.empty())
        message += links.size() == 1 ? ", where the link " + links.front() + " leads"
                                     : ", where the links " + listed(links) + " lead";
    return message;
}

// The sources whose files are the same, grouped: each source's file and its number.
std::vector<std::pair<std::size_t, std::size_t>>
sortedBy(std::size_t count, const std::function<std::size_t(std::size_t)>& file) {
    std::vector<std::pair<std::size_t, std::size_t>> sorted(count);
    for (std::size_t i = 0; i < count; ++i)
        sorted[i] = {file(i), i};
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

} // namespace

BatchPlan planBatch(std::size_t count, const PathOf& source, const PathOf& output) {
    // The outputs come first: while none of them exists, none can be a source, and the
    // sources need not be looked at (a batch of new outputs saves a call for each), but for
    // those that share an output, which may be one file given twice.
    PathResolver paths;
#ifdef _WIN32
    std::atomic<bool> anOutputExists = true; // files are told apart by path alone there
#else
    std::atomic<bool> anOutputExists = false;
#endif
    std::vector<bool> mayShareOutput; // by source, once the outputs' keys are made
    const PathOf pathOf = [&](std::size_t i) { return i < count ? output(i) : source(i - count); };
    const KeyOf keyOfFile = [&](std::size_t i) {
        if (i >= count && !anOutputExists && !mayShareOutput[i - count])
            return "source " + std::to_string(i - count);
        std::string key = keyOf(pathOf(i), paths);
        if (i < count && key.starts_with("file "))
            anOutputExists = true;
        return key;
    };
    // Each key costs a system call or two: they are made on every processor, the outputs'
    // before the sources', a slice at a time so that signals are not held for long.
    std::vector<std::uint64_t> hashes(2 * count);
    const auto hashAll = [&](std::size_t begin, std::size_t end) {
        constexpr std::size_t slice = 4096;
        for (std::size_t first = begin; first < end; first += slice) {
            const std::size_t size = std::min(slice, end - first);
            forEachIndex(size, threadsFor(size),
                         [&](std::size_t k) { hashes[first + k] = hashOf(keyOfFile(first + k)); });
        }
    };
    hashAll(0, count);
    mayShareOutput = sharedHashes({hashes.data(), count});
    hashAll(count, 2 * count);
    FileIdentities identities(hashes, pathOf, keyOfFile);
    const auto sourceId = [&](std::size_t i) { return identities.of(count + i); };
    const auto outputId = [&](std::size_t i) { return identities.of(i); };
    // The first source of `sorted` whose file is `file`, other than `self`.
    const auto firstOther = [](const auto& sorted, std::size_t file,
                               std::size_t self) -> std::optional<std::size_t> {
        auto it = std::lower_bound(sorted.begin(), sorted.end(), std::pair{file, std::size_t{0}});
        for (; it != sorted.end() && it->first == file; ++it) {
            if (it->second != self)
                return it->second;
        }
        return std::nullopt;
    };

    const auto writers = sortedBy(count, outputId); // output file -> sources writing it
    const auto sources = sortedBy(count, sourceId); // file -> sources it is
    BatchPlan plan{.refused = {}, .givenTwice = {}, .isOwnOutput = std::vector<bool>(count)};
    auto& refused = plan.refused;
    for (std::size_t i = 0; i < count; ++i)
        plan.isOwnOutput[i] = sourceId(i) == outputId(i);
    // Sources that would write one output: one file given again is converted once, and
    // different files are all refused.
    for (auto run = writers.begin(); run != writers.end();) {
        const auto end = std::find_if(
            run, writers.end(), [&](const auto& writer) { return writer.first != run->first; });
        if (end - run == 1) {
            run = end;
            continue;
        }
        // Each file's first source (the run is in the sources' order).
        std::map<std::size_t, std::size_t> firstOfFile;
        std::vector<std::size_t> colliding; // each file's first source, when there are several
        for (auto it = run; it != end; ++it) {
            if (firstOfFile.try_emplace(sourceId(it->second), it->second).second)
                colliding.push_back(it->second);
        }
        for (auto it = run; it != end; ++it) {
            const std::size_t i = it->second;
            const std::size_t first = firstOfFile[sourceId(i)];
            if (first != i) {
                const std::string again = displayName(source(i));
                const std::string before = displayName(source(first));
                plan.givenTwice[i] =
                    again +
                    (again == before ? " is given twice" : " is the same file as " + before) +
                    "; it is taken once";
            }
        }
        // The collision is said once, with its first source; the others are refused with it.
        if (colliding.size() > 1) {
            refused[colliding.front()] = collision(colliding, source, output);
            for (std::size_t k = 1; k < colliding.size(); ++k)
                refused[colliding[k]] = "";
        }
        run = end;
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (plan.isOwnOutput[i] || refused.contains(i) || plan.givenTwice.contains(i))
            continue;
        if (const auto other = firstOther(sources, outputId(i), i)) {
            refused[i] = displayName(source(i)) + " is not converted: writing " +
                         displayName(output(i)) + " would replace the source " +
                         displayName(source(*other));
        }
    }
    return plan;
}

} // namespace tintmill::cli
