/*
 * Implements the helpers the fuzz targets share: one scratch folder per process, whole-file reads
 * and writes, and convertAndCheck, which runs one pass and checks what must hold afterwards.
 * convertAndCheck may first plant a set-user-ID destination and then calls runPass. On success it
 * checks the written file's form, its detected format and that rewriting it gives the same bytes.
 * On any outcome it checks that the source is unchanged and that the folder holds only the
 * expected names. Every broken invariant goes through check, which aborts the run.
 */
#include "fuzz_support.h"

#include "tintmill/palette.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <unistd.h>

namespace tintmill::fuzzing {

namespace {

// Header, then 256 lines of three decimal bytes without leading zeros, each ended by CR LF.
bool isWellFormedJasc(const std::string& text) {
    // The header must match exactly, CR LF included.
    if (!text.starts_with(jascHeader))
        return false;
    std::size_t pos = jascHeader.size();
    // For example, "0 255 7\r\n" passes, while "07" fails for its leading zero, "256" for being
    // above 255 and "1234" for having four digits.
    for (int line = 0; line < 256; ++line) {
        for (int value = 0; value < 3; ++value) {
            const std::size_t start = pos;
            int number = 0;
            while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9')
                number = number * 10 + (text[pos++] - '0');
            const std::size_t digits = pos - start;
            if (digits == 0 || digits > 3 || number > 255 || (digits > 1 && text[start] == '0'))
                return false;
            const char* separator = value < 2 ? " " : "\r\n";
            const std::size_t length = value < 2 ? 1 : 2;
            if (text.compare(pos, length, separator) != 0)
                return false;
            pos += length;
        }
    }
    // Anything after the 256th line, even one more line end, makes the file not well formed.
    return pos == text.size();
}

// What a written file must look like, where a check independent of the writer exists.
void checkWrittenForm(const std::string& written, FormatTag tag) {
    // Formats other than these three get no form check here.
    if (tag == FormatTag::JASC)
        check(isWellFormedJasc(written), "written JASC-PAL is well formed");
    else if (tag == FormatTag::MS)
        check(written.size() == 1048, "a written RIFF palette is 1048 bytes");
    else if (tag == FormatTag::SC)
        check(written.size() == 768, "a written raw palette is 768 bytes");
}

// Whether `bytes` may read as lines of text, which content never takes for raw: after a
// UTF-16 mark, anything may; else they need a line end and no control character but tab.
bool mayReadAsText(std::string_view bytes) {
    // A byte-order mark in either order lets any content pass, since UTF-16 cannot be judged byte
    // by byte.
    if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF"))
        return true;
    bool lineEnd = false;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        // For example, "1 2 3\n" may read as text, but "1 2 3" has no line end and "\x01\n" holds
        // a control byte, so neither does.
        if (byte == '\r' || byte == '\n')
            lineEnd = true;
        else if ((byte < 0x20 && byte != '\t') || byte == 0x7F)
            return false;
    }
    return lineEnd;
}

} // namespace

void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        // Aborting cannot be caught, so the catch (...) blocks in the targets cannot swallow a
        // broken invariant.
        std::abort();
    }
}

const fs::path& folder() {
    // Computed once per process; the process ID keeps parallel fuzzing processes out of each
    // other's files.
    static const fs::path path = [] {
        const fs::path base =
            fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        fs::path p = base / ("tintmill-fuzz-" + std::to_string(::getpid()));
        fs::create_directories(p);
        return p;
    }();
    return path;
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A runtime_error rather than a ConversionError, so a harness failure is never taken for a
    // refused conversion.
    if (!in)
        throw std::runtime_error("the fuzz harness could not read " + path.string());
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Checked after writing, so a failed open and a short write both throw.
    if (!out)
        throw std::runtime_error("the fuzz harness could not write " + path.string());
}

void writeInput(const fs::path& path, const std::uint8_t* data, std::size_t size) {
    writeFile(path, std::string_view(reinterpret_cast<const char*>(data), size));
}

std::vector<std::string> namesIn(const fs::path& path) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path))
        names.push_back(entry.path().filename().string());
    // Sorted so that the list compares equal to a sorted expected list whatever the directory
    // order.
    std::sort(names.begin(), names.end());
    return names;
}

bool convertAndCheck(const fs::path& source, FormatTag from, FormatTag to,
                     bool existingDestination) {
    const std::string before = readFile(source);
    const fs::path dest = folder() / "dest.pal";
    const std::string old = "the user's old palette";
    if (existingDestination) {
        writeFile(dest, old);
        // The set-user-ID bit plus 0755: a success must keep 0755 and drop the special bit.
        fs::permissions(dest, fs::perms::set_uid | fs::perms(0755));
    }
    bool succeeded = false;
    try {
        runPass(source, from, dest, to);
        succeeded = true;
    } catch (const ConversionError& error) {
        check(std::string(error.what()).find(source.filename().string()) != std::string::npos,
              "the message names the source");
        if (existingDestination)
            check(readFile(dest) == old, "a failed conversion keeps the old destination");
        else
            check(!fs::exists(dest), "a failed conversion creates no destination");
    } catch (...) {
        check(false, "only a ConversionError leaves the pass");
    }
    // Equal formats skip these checks, since they must write nothing, as checked below.
    if (succeeded && from != to) {
        const std::string written = readFile(dest);
        checkWrittenForm(written, to);
        // Whatever the format, what it writes is its own standard form: detected as that
        // format (a raw palette only where its bytes are no text), and written again byte
        // for byte when read back.
        const std::optional<FormatTag> detected = detectPaletteFormat({dest, std::nullopt});
        // Raw bytes that also pass as text may be detected as another format; only then is a
        // mismatch allowed.
        if (to == FormatTag::SC && detected != to)
            check(mayReadAsText(written), "a raw palette is detected as raw unless it is text");
        else
            check(detected == to, "a written file is detected as its format");
        const fs::path again = folder() / "again.pal";
        // Reading the output as `to` and writing it again must give the same bytes.
        rewritePalette(dest, to, again, to);
        check(readFile(again) == written, "a written file is in its format's standard form");
        fs::remove(again);
        if (existingDestination)
            check(fs::status(dest).permissions() == fs::perms(0755),
                  "the old permission bits are kept, the special ones never");
    }
    if (from == to)
        check(existingDestination ? readFile(dest) == old : !fs::exists(dest),
              "equal types touch nothing");
    check(readFile(source) == before, "the source is never modified");
    std::vector<std::string> expected{source.filename().string()};
    // For example, a success with no earlier destination expects "dest.pal" and "source.pal",
    // while a failure expects only the source.
    if (existingDestination || (succeeded && from != to))
        expected.push_back("dest.pal");
    std::sort(expected.begin(), expected.end());
    check(namesIn(folder()) == expected, "no temporary file is left behind");
    // Leaves only the source, so the next call's name check starts clean.
    fs::remove(dest);
    return succeeded;
}

} // namespace tintmill::fuzzing
