/*
 * Reads palettes and writes them in another format. OpenedSource wraps one PaletteInput and reads
 * the source's first bytes once into a SourceStart. It uses those bytes both to tell the format by
 * content and to explain why no format fits. read() then hands the same input to the chosen
 * format's reader, so the source is opened once. convertPalette chains the steps: it detects or
 * checks the format, reads, lets the caller edit, refuses a palette too large for the target,
 * notes lost alpha, and writes.
 */
#include "tintmill/palette.h"

#include "file_kind.h"
#include "formats/format.h"
#include "formats/json_text.h"
#include "formats/zip_archive.h"
#include "guarded.h"
#include "input/byte_source.h"
#include "input/text_lines.h"
#include "input/xml_document.h"
#include "tintmill/file_error.h"
#include "tintmill/text_paths.h"

#include <algorithm>
#include <array>
#include <new>
#include <system_error>

namespace tintmill {

// The first bytes of a source, for telling its format by content; read through the input
// that then reads the palette, so that the source is opened once. Holds the text that
// `start` shows.
class SourceStart {
public:
    // One byte more than a FileStart keeps is asked for, so whole is true only when the source
    // ended within maxLength bytes: a source of exactly maxLength bytes is whole, and one of
    // maxLength + 1 is not.
    explicit SourceStart(PaletteInput& input) {
        // The maxLength + 1 bytes asked for must fit in the input's buffer.
        static_assert(FileStart::maxLength < ByteSource::bufferSize);
        const std::string_view bytes = input.start(FileStart::maxLength + 1);
        start.bytes = bytes.substr(0, FileStart::maxLength);
        start.whole = bytes.size() <= FileStart::maxLength;
        m_text = textOfStart(start.bytes);
        // start.text views m_text, so it is valid only while this object lives; copying is deleted
        // because a copy's view would still point into the original.
        start.text = m_text;
        start.isText = isPrintableText(m_text, start.whole);
    }
    SourceStart(const SourceStart&) = delete;
    SourceStart& operator=(const SourceStart&) = delete;

    FileStart start;

private:
    std::string m_text;
};

namespace {

// The first format whose content test the start passes; failing that, the first text format
// whose lines it nearly has, so that its reader names the line that is wrong.
std::optional<FormatTag> formatOf(const FileStart& start) {
    // Formats are tried in the order readableFormats() gives, so the earlier one wins when two
    // match.
    for (const FormatTag tag : readableFormats()) {
        if (paletteFormat(tag).matches(start))
            return tag;
    }
    // This second pass runs only when no content test passed.
    for (const FormatTag tag : readableFormats()) {
        if (const auto nearly = paletteFormat(tag).nearly; nearly && nearly(start))
            return tag;
    }
    return std::nullopt;
}

// Where a message says what a source is: which formats are read, and where they are listed.
constexpr std::string_view formatsListed = "; tintmill-convert --help lists the formats it reads";

// Taken for raw, though every value is at most 63, as a 6-bit VGA palette's are.
bool mayBeVga(const FileStart& start, FormatTag detected) {
    constexpr std::size_t tableSize = 3 * tableColours;
    // Only a start that holds the whole table is examined, so a shorter start is never taken for
    // VGA.
    return detected == FormatTag::SC && start.bytes.size() >= tableSize &&
           std::ranges::all_of(start.bytes.substr(0, tableSize),
                               [](char c) { return static_cast<unsigned char>(c) <= 63; });
}

// "a raw", "an ACT": the title of a format with its article, as spoken.
std::string article(std::string_view title) {
    // Decided by the first letter alone: "ACT" gives "an ACT" and "raw" gives "a raw". The title
    // must not be empty, as its front() is read.
    const bool vowelSound =
        std::string_view("AEIOaeio").find(title.front()) != std::string_view::npos;
    return (vowelSound ? "an " : "a ") + std::string(title);
}

// "p.pal does not look like RIFF (RIFF at its start and PAL at offset 8); it looks like
// JASC-PAL"
[[noreturn]] void failNotLike(const std::filesystem::path& source, const PaletteFormat& named,
                              const FileStart& start) {
    std::string message = displayName(source) + " does not look like " +
                          std::string(named.info.title) + " (" + std::string(named.looksLike) +
                          "); ";
    // The message names the format the content matches; failing that, the kind its bytes show;
    // failing that, its size.
    if (const auto other = formatOf(start)) {
        message += "it looks like " + std::string(formatInfo(*other).title);
    } else if (const auto kind = fileKind(start)) {
        message += "it is " + std::string(*kind);
    } else {
        message += "it looks like no palette format (" +
                   (start.whole ? std::to_string(start.bytes.size()) + " bytes"
                                : "more than " + std::to_string(FileStart::maxLength) + " bytes") +
                   ")";
    }
    throw ConversionError(message);
}

// Why no format reads a source that starts so: what it is instead (its kind, where its first
// bytes tell), with --from advised only where a format that content cannot tell could still
// read it, and otherwise where the formats read are listed.
std::string noFormatMessage(const PaletteInput& input, const FileStart& start) {
    // An unknown size compares unequal to 0, so only a source known to be empty is called empty.
    const std::optional<std::uint64_t> size = start.whole ? start.bytes.size() : input.size();
    if (size == 0u)
        return input.name() + " is empty";
    const std::optional<std::string_view> kind = fileKind(start);
    if (kind == "a JSON file") {
        // Only the first line after JSON whitespace is quoted.
        const std::string_view text = withoutJsonSpace(start.text);
        return input.name() + " is a JSON file, but no palette format: it begins " +
               quotedText(text.substr(0, text.find_first_of("\r\n"))) + std::string(formatsListed);
    }
    if (kind == "a zip archive")
        return input.name() + " is a zip archive that holds no palette" +
               std::string(formatsListed);
    // XML is checked after the JSON and zip kinds and before the plain kind, so an XML file gets
    // its root element described, whether or not fileKind named it.
    if (const XmlStart xml = xmlStart(start.text); xml.isXml)
        return input.name() + " is " + std::string(kind.value_or("an XML file")) +
               ", but no palette format: " + xmlRootDescription(xml) + std::string(formatsListed);
    if (kind)
        return input.name() + " is " + std::string(*kind) + ", not a palette" +
               std::string(formatsListed);
    if (start.isText) {
        std::string_view text = withoutLeadingSpace(start.text);
        const std::string_view line = text.substr(0, text.find_first_of("\r\n"));
        std::string message = input.name() +
                              " looks like text, but like no palette format: " + "it begins " +
                              quotedText(line);
        // --from raw is advised only when the FormatTag::SC format's fits test accepts the start;
        // otherwise the message points to where formats are listed.
        if (paletteFormat(FormatTag::SC).fits(start))
            message += "; if it holds 256 colours as bytes all the same, name it with --from raw";
        else
            message += formatsListed;
        return message;
    }
    // For binary content the size, or its lower bound, is given with the first bytes quoted.
    return input.name() + " is no palette file: " +
           (size ? std::to_string(*size) + " bytes"
                 : "more than " + std::to_string(FileStart::maxLength) + " bytes") +
           ", beginning " + quotedText(start.bytes) + std::string(formatsListed);
}

// The extras' names and alpha one for each of `count` colours, or none at all when no colour
// has a name, or none is translucent.
void keepOnePerColour(PaletteExtras& extras, std::size_t count) {
    // Lists are sized to exactly count, so they index by colour even when a reader stored fewer or
    // more entries. Alpha is padded with 255: for 4 colours with alpha [10, 20] the result is [10,
    // 20, 255, 255].
    if (extras.hasNames())
        extras.names.resize(count);
    else
        extras.names.clear();
    if (extras.translucentCount(count) > 0)
        extras.alpha.resize(count, 255);
    else
        extras.alpha.clear();
}

} // namespace

OpenedSource::OpenedSource(const PaletteSource& source) : m_path(source.path) {
    // Opening failures pass through guarded with the source path.
    guarded(m_path, [&] { m_input = std::make_unique<PaletteInput>(source); });
}

OpenedSource::~OpenedSource() = default;

// Told once, however often asked before the palette is read.
const FileStart& OpenedSource::fileStart() {
    // Made on first call and kept, so later calls see the same start without reading again.
    if (!m_start)
        m_start = std::make_unique<SourceStart>(*m_input);
    return m_start->start;
}

std::optional<FormatTag> OpenedSource::detectedFormat(bool* vga) {
    return guarded(m_path, [&] {
        const FileStart& start = fileStart();
        const auto tag = formatOf(start);
        // *vga is set only when a pointer is given.
        if (vga)
            *vga = tag && mayBeVga(start, *tag);
        return tag;
    });
}

std::string OpenedSource::whyNoFormat() {
    return guarded(m_path, [&] { return noFormatMessage(*m_input, fileStart()); });
}

std::optional<std::string> OpenedSource::kind() {
    return guarded(m_path, [&]() -> std::optional<std::string> {
        if (const auto kind = fileKind(fileStart()))
            return std::string(*kind);
        return std::nullopt;
    });
}

ReadResult OpenedSource::read(std::optional<FormatTag> from) {
    return guarded(m_path, [&] {
        const FileStart& start = fileStart();
        ReadResult result{};
        if (from) {
            const PaletteFormat& named = paletteFormat(*from);
            if (!named.readPalette)
                throw ConversionError(
                    displayName(m_path) + " cannot be read as " + std::string(named.info.title) +
                    ": " + std::string(named.info.title) + " files are only written, never read");
            // A named format must pass its fits test where it has one, else its matches test, or
            // at least its nearly test. Otherwise the error says what the source looks like
            // instead.
            if (!(named.fits ? named.fits : named.matches)(start) &&
                !(named.nearly && named.nearly(start)))
                failNotLike(m_path, named, start);
            result.format = *from;
        } else {
            const auto detected = formatOf(start);
            if (!detected)
                throw ConversionError(noFormatMessage(*m_input, start));
            result.format = *detected;
            // mayBeVga is worked out only for a detected format; with a named one it keeps its
            // value-initialised false.
            result.mayBeVga = mayBeVga(start, *detected);
        }
        result.colours = paletteFormat(result.format).readPalette(*m_input);
        // Notes and extras are taken from the input only after the reader has filled them.
        result.notes = m_input->notes();
        result.extras = std::move(m_input->extras());
        keepOnePerColour(result.extras, result.colours.size());
        return result;
    });
}

std::optional<FormatTag> detectPaletteFormat(const PaletteSource& source, bool* vga) {
    return OpenedSource(source).detectedFormat(vga);
}

std::optional<std::string> sourceKind(const PaletteSource& source) {
    return OpenedSource(source).kind();
}

ReadResult readPalette(const PaletteSource& source, std::optional<FormatTag> from) {
    return OpenedSource(source).read(from);
}

std::optional<std::string> whyNotHeld(std::string_view source, std::size_t count, FormatTag to) {
    const PaletteFormat& format = paletteFormat(to);
    // A count within mostColours needs no message.
    if (count <= format.mostColours)
        return std::nullopt;
    // The palette formats that hold them: not the sheets only written, which hold them all but
    // are no palette for another program.
    std::vector<std::string_view> holders;
    // Only formats that are both writable and readable are offered.
    for (const FormatTag tag : writableFormats()) {
        if (isReadable(tag) && paletteFormat(tag).mostColours >= count)
            holders.push_back(formatInfo(tag).name);
    }
    std::string message = std::string(source) + " holds " + std::to_string(count) +
                          " colours, more than " + article(format.info.title) + " file holds (" +
                          std::to_string(format.mostColours) + ")";
    if (holders.empty())
        return message;
    message += "; ";
    // Three holders a, b and c give "a, b and c hold them all"; one gives "a holds them all".
    for (std::size_t i = 0; i < holders.size(); ++i) {
        if (i > 0)
            message += i + 1 == holders.size() ? " and " : ", ";
        message += holders[i];
    }
    return message + (holders.size() == 1 ? " holds them all" : " hold them all");
}

std::optional<std::string> whyMadeOpaque(std::string_view source, const PaletteExtras& extras,
                                         std::size_t count, FormatTag to) {
    const FormatInfo& written = formatInfo(to);
    const std::size_t translucent = extras.translucentCount(count);
    // There is no message when nothing is translucent or when the written format keeps alpha.
    if (translucent == 0 || written.keeps.alpha)
        return std::nullopt;
    return std::string(source) + " has " + std::to_string(translucent) +
           (translucent == 1 ? " colour that is" : " colours that are") + " not opaque; " +
           article(written.title) + " file holds no alpha, so " +
           (translucent == 1 ? "it is" : "they are") + " written opaque";
}

// "SwatchBooker books are only read, never written"
static void refuseUnwritable(FormatTag to) {
    if (!isWritable(to))
        throw ConversionError(std::string(formatInfo(to).title) +
                              " files are only read, never written");
}

std::string paletteBytes(const PaletteColours& colours, FormatTag to, const WriteOptions& options) {
    refuseUnwritable(to);
    if (const auto refusal = whyNotHeld("the palette", colours.size(), to))
        throw ConversionError(*refusal);
    return paletteFormat(to).writePalette(colours, options);
}

std::size_t coloursWritten(FormatTag to, std::size_t count) {
    // A fixedSize format always writes tableColours colours, however many were read.
    return paletteFormat(to).fixedSize ? tableColours : count;
}

ConvertedPalette convertPalette(const PaletteSource& source, std::optional<FormatTag> from,
                                FormatTag to, const ConversionOptions& options) {
    refuseUnwritable(to);
    ConvertedPalette result{};
    // Notes go to options.note when it is set; otherwise they are collected in result.notes.
    const auto tell = [&](const std::string& note) {
        if (options.note)
            options.note(note);
        else
            result.notes.push_back(note);
    };
    OpenedSource reader(source);
    // Detection fills result.mayBeVga; a named format skips detection.
    if (!from && !(from = reader.detectedFormat(&result.mayBeVga)))
        throw ConversionError(reader.whyNoFormat());
    result.from = *from;
    // The caller hears of the format before the palette is read.
    if (options.formatKnown)
        options.formatKnown(*from, result.mayBeVga);
    ReadResult read = reader.read(from);
    for (const std::string& note : read.notes)
        tell(note);
    if (options.edit) {
        // The edit gets the colours and extras moved in, and they are moved back afterwards.
        Palette palette{.colours = std::move(read.colours), .extras = std::move(read.extras)};
        options.edit(palette);
        read.colours = std::move(palette.colours);
        read.extras = std::move(palette.extras);
    }
    result.coloursRead = read.colours.size();
    // Checked after the edit, since the edit may change how many colours there are.
    if (const auto refusal = whyNotHeld(displayName(source.path), result.coloursRead, to))
        throw ConversionError(*refusal);
    result.coloursWritten = coloursWritten(to, result.coloursRead);
    if (const auto opaque =
            whyMadeOpaque(displayName(source.path), read.extras, result.coloursRead, to))
        tell(*opaque);
    // Write failures pass through guarded with the source path.
    result.bytes = guarded(source.path, [&] {
        return paletteFormat(to).writePalette(read.colours, {.name = options.name,
                                                             .extras = &read.extras,
                                                             .columns = options.columns,
                                                             .cellSize = options.cellSize,
                                                             .note = tell});
    });
    return result;
}

} // namespace tintmill
