#include "cli/batch_plan.h"

#include "tintmill/file_error.h"
#include "tintmill/text_paths.h"

#include <map>
#include <numeric>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace tintmill::cli {

namespace {

namespace fs = std::filesystem;

// The path with links and "." and ".." resolved as far as it exists; the rest as written.
std::string normalisedPath(const fs::path& path) {
    std::error_code error;
    fs::path full = fs::absolute(path, error);
    if (error)
        full = path;
    fs::path resolved = fs::weakly_canonical(full, error);
    if (error)
        resolved = full.lexically_normal();
    std::string key = utf8(resolved);
#ifdef _WIN32
    // Windows file names do not differ by case alone.
    for (char& c : key) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
#endif
    return key;
}

// Numbers the distinct files among `paths`: equal numbers, one file.
class FileIdentities {
public:
    explicit FileIdentities(const std::vector<fs::path>& paths) : m_root(paths.size()) {
        std::iota(m_root.begin(), m_root.end(), std::size_t{0});
        std::map<std::string, std::size_t> firstWithKey;
        std::vector<std::size_t> linked; // existing files with more than one name
        for (std::size_t i = 0; i < paths.size(); ++i) {
            const auto [first, isNew] = firstWithKey.try_emplace(key(paths[i], linked, i), i);
            if (!isNew)
                join(first->second, i);
        }
        // Hard links are one file under two paths; only the system can tell.
        for (std::size_t a = 0; a < linked.size(); ++a) {
            for (std::size_t b = a + 1; b < linked.size(); ++b) {
                std::error_code error;
                if (find(linked[a]) != find(linked[b]) &&
                    fs::equivalent(paths[linked[a]], paths[linked[b]], error))
                    join(linked[a], linked[b]);
            }
        }
    }

    std::size_t of(std::size_t index) { return find(index); }

private:
    static std::string key([[maybe_unused]] const fs::path& path,
                           [[maybe_unused]] std::vector<std::size_t>& linked,
                           [[maybe_unused]] std::size_t index) {
#ifndef _WIN32
        struct stat status {};
        if (::stat(path.c_str(), &status) == 0)
            return "file " + std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
#else
        std::error_code error;
        if (fs::hard_link_count(path, error) > 1 && !error)
            linked.push_back(index);
#endif
        return "path " + normalisedPath(path);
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

} // namespace

std::vector<std::optional<std::string>> refusedSources(const std::vector<fs::path>& sources,
                                                       const std::vector<fs::path>& outputs) {
    const std::size_t count = sources.size();
    std::vector<fs::path> all = sources;
    all.insert(all.end(), outputs.begin(), outputs.end());
    FileIdentities identities(all);
    const auto sourceId = [&](std::size_t i) { return identities.of(i); };
    const auto outputId = [&](std::size_t i) { return identities.of(count + i); };

    std::map<std::size_t, std::vector<std::size_t>> writersOf; // output file -> sources
    std::map<std::size_t, std::vector<std::size_t>> sourcesOf; // file -> sources it is
    for (std::size_t i = 0; i < count; ++i) {
        writersOf[outputId(i)].push_back(i);
        sourcesOf[sourceId(i)].push_back(i);
    }

    std::vector<std::optional<std::string>> refused(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string source = displayName(sources[i]);
        const std::string output = displayName(outputs[i]);
        for (const std::size_t other : writersOf[outputId(i)]) {
            if (other != i) {
                refused[i] = source + " is not converted: " + displayName(sources[other]) +
                             " would also be written to " + output;
                break;
            }
        }
        if (refused[i])
            continue;
        for (const std::size_t other : sourcesOf[outputId(i)]) {
            if (other != i) {
                refused[i] = source + " is not converted: writing " + output +
                             " would replace the source " + displayName(sources[other]);
                break;
            }
        }
    }
    return refused;
}

} // namespace tintmill::cli
