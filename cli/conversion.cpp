// One source read and converted into its output's bytes, for a batch or on its own; and a
// conversion on its own, written at once.
#include "cli/batch.h"

#include "tintmill/file_error.h"
#include "tintmill/palette.h"
#include "tintmill/pass.h"
#include "tintmill/text_paths.h"

namespace tintmill::cli {

namespace {

namespace fs = std::filesystem;

// A warning for a DEST whose extension is that of other formats and not of `to` (a GIMP
// palette written to x.pal), naming both; nothing for an extension that no format has.
std::optional<std::string> extensionWarning(const fs::path& dest, FormatTag to) {
    std::string extension = utf8(dest.extension());
    for (char& c : extension)
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    std::vector<std::string_view> owners;
    for (const FormatTag tag : allFormats()) {
        if (formatInfo(tag).extension == extension)
            owners.push_back(formatInfo(tag).title);
    }
    if (extension.empty() || owners.empty() || extension == formatInfo(to).extension)
        return std::nullopt;
    return displayName(dest) + " is written in the " + std::string(formatInfo(to).title) +
           " format, though " + extension + " is the extension of the " + joined(owners, " and ") +
           (owners.size() == 1 ? " format" : " formats");
}

} // namespace

// A conversion on its own syncs its output at once: there is nothing to sync it with.
void Batch::convertOne(const fs::path& source, const fs::path& dest) {
    Report report;
    std::optional<Conversion> conversion = convert(source, dest, report);
    for (const std::string& warning : report.warnings)
        warn(warning);
    if (!conversion) {
        fail(*report.failure);
        return;
    }
    try {
        if (dest == standardStream) {
            m_console.out(conversion->bytes);
        } else {
            replaceFile(
                dest, conversion->bytes,
                {.syncFolder = false, .warning = [this](const std::string& text) { warn(text); }});
            if (const auto warning = extensionWarning(dest, conversion->job.to))
                warn(*warning);
        }
        converted(*conversion);
    } catch (const ConversionError& error) {
        fail(error.what());
    }
}

// Reads `source` (opened once, for telling its format and for reading it) and makes the
// bytes of `dest`; nothing, with the reason in `report`, when it cannot be converted.
// `isOwnOutput`, when the caller knows it already: whether `dest` is `source`.
std::optional<Conversion> Batch::convert(const fs::path& source, const fs::path& dest,
                                         Report& report, std::optional<bool> isOwnOutput) {
    try {
        const bool fromInput = source == standardStream;
        const bool toOutput = dest == standardStream;
        const PaletteSource input = fromInput
                                        ? standardInput(m_console)
                                        : PaletteSource{.path = source, .bytes = std::nullopt};
        OpenedSource reader(input);
        std::optional<FormatTag> from = m_options.from;
        bool mayBeVga = false;
        if (!from && !(from = reader.detectedFormat(&mayBeVga))) {
            report.failure = reader.whyNoFormat();
            return std::nullopt;
        }
        if (mayBeVga)
            report.warnings.push_back(shownName(source) +
                                      " is read as raw, though no value is above 63; if it " +
                                      "is a 6-bit VGA palette, use --from vga");
        std::error_code error;
        if (!m_options.inPlace && !fromInput && !toOutput &&
            (isOwnOutput ? *isOwnOutput : fs::equivalent(source, dest, error))) {
            report.failure = displayName(dest) + " is its own source; add --in-place to replace it";
            return std::nullopt;
        }
        const PaletteJob job{.source = source,
                             .from = *from,
                             .dest = dest,
                             .to = *m_options.to,
                             .cellSize = m_options.cellSize};
        const ReadResult palette = reader.read(*from);
        report.warnings.insert(report.warnings.end(), palette.notes.begin(), palette.notes.end());
        Conversion conversion{
            .job = job,
            .colours = {palette.colours.size(), coloursWritten(job.to, palette.colours.size())},
            .bytes = job.outputBytes(palette.colours, [&](const std::string& note) {
                report.warnings.push_back(note);
            })};
        return conversion;
    } catch (const ConversionError& error) {
        report.failure = error.what();
        return std::nullopt;
    }
}

} // namespace tintmill::cli
