/*
 * Reads XML palettes through os::readXml and scans a file's start by hand for detection.
 * readXmlPalette bounds the document by maxXmlBytes before parsing, and readXmlMember parses a
 * document already in memory; both rewrap XmlError as ConversionError. xmlStart passes over
 * declarations, comments, processing instructions and a DOCTYPE to reach the root's start tag and
 * fills XmlStart, which hasXmlRoot, mayHaveXmlRoot and xmlRootDescription then judge. The scan
 * never throws: where the text runs out, it returns what it has seen so far.
 */
#include "input/xml_document.h"

#include <algorithm>
#include <string>

namespace tintmill {

void readXmlPalette(PaletteInput& input, XmlHandler& handler) {
    const std::optional<std::uint64_t> size = input.size();
    const std::string tooLarge = "it is larger than " + std::to_string(maxXmlBytes >> 20) +
                                 " MiB, more than any XML palette";
    // A known size is refused before anything is read.
    if (size && *size > maxXmlBytes)
        input.failAt(0, tooLarge);
    // Read in steps, so that a source of unknown size takes no more than it holds.
    std::string document;
    constexpr std::size_t step = 64 << 10;
    // Each step grows the string by 64 KiB and shrinks it back to what was read, and a read
    // shorter than the step is taken as the end. A source of unknown size is refused once a full
    // step carries it past maxXmlBytes: with 16 MiB that happens after the 257th full step.
    while (true) {
        const std::size_t held = document.size();
        document.resize(held + step);
        const std::size_t read =
            input.read(reinterpret_cast<unsigned char*>(document.data() + held), step);
        document.resize(held + read);
        if (read < step)
            break;
        if (document.size() > maxXmlBytes)
            input.failAt(0, tooLarge);
    }
    try {
        os::readXml(document, handler);
    } catch (const XmlError& error) {
        throw ConversionError(input.name() + ", " + error.what());
    }
}

namespace {

constexpr std::string_view xmlSpace = " \t\r\n";

bool isNameCharacter(char c) {
    // Names are taken loosely, as anything up to a space or one of / > = < " ', so takeName stops
    // at the tag's punctuation.
    return xmlSpace.find(c) == std::string_view::npos && c != '/' && c != '>' && c != '=' &&
           c != '<' && c != '"' && c != '\'';
}

bool isNameStart(char c) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes from 0x80 start a name so that UTF-8 names pass. Digits, '-' and '.' do not, so "<1"
    // is taken as no tag.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || byte >= 0x80;
}

// The text up to and past `end`, or nothing where the start ends first.
bool skipPast(std::string_view& text, std::string_view end) {
    const std::size_t at = text.find(end);
    if (at == std::string_view::npos)
        return false;
    text.remove_prefix(at + end.size());
    return true;
}

void skipSpace(std::string_view& text) {
    const std::size_t at = text.find_first_not_of(xmlSpace);
    text.remove_prefix(at == std::string_view::npos ? text.size() : at);
}

std::string_view takeName(std::string_view& text) {
    std::size_t length = 0;
    while (length < text.size() && isNameCharacter(text[length]))
        ++length;
    const std::string_view name = text.substr(0, length);
    text.remove_prefix(length);
    return name;
}

// The root's start tag past its name: its attributes, for the declaration of `prefix`.
void readRootTag(std::string_view text, std::string_view prefix, XmlStart& start) {
    // An unprefixed root is placed by "xmlns", and a root "p:x" by "xmlns:p".
    const std::string declaration = prefix.empty() ? "xmlns" : "xmlns:" + std::string(prefix);
    while (true) {
        skipSpace(text);
        if (text.starts_with(">") || text.starts_with("/>")) {
            // Reaching the tag's end is the only way tagComplete is set. An attribute that is
            // malformed or cut off returns early with the tag left incomplete.
            start.tagComplete = true;
            // With no default declaration, an unprefixed root is in no namespace (empty). A
            // prefixed root without its declaration keeps no namespaceUri, so hasXmlRoot refuses
            // it once the tag is complete.
            if (!start.namespaceUri && prefix.empty())
                start.namespaceUri = std::string_view();
            return;
        }
        const std::string_view name = takeName(text);
        skipSpace(text);
        if (name.empty() || !text.starts_with("="))
            return;
        text.remove_prefix(1);
        skipSpace(text);
        if (text.empty() || (text[0] != '"' && text[0] != '\''))
            return;
        // The value runs to the next copy of the quote that opened it, so xmlns='a"b' gives a"b.
        const std::size_t end = text.find(text[0], 1);
        if (end == std::string_view::npos)
            return;
        if (name == declaration)
            start.namespaceUri = trimmedXmlValue(text.substr(1, end - 1));
        text.remove_prefix(end + 1);
    }
}

} // namespace

XmlStart xmlStart(std::string_view text) {
    XmlStart start;
    skipSpace(text);
    // Only "<?xml" followed by a space counts as the declaration, so "<?xml-stylesheet" alone does
    // not mark the text as XML.
    if (text.starts_with("<?xml") && text.size() > 5 &&
        xmlSpace.find(text[5]) != std::string_view::npos)
        start.isXml = true;
    while (true) {
        skipSpace(text);
        if (text.starts_with("<?")) {
            if (!skipPast(text, "?>"))
                return start;
        } else if (text.starts_with("<!--")) {
            start.isXml = true;
            if (!skipPast(text, "-->"))
                return start;
        } else if (text.starts_with("<!DOCTYPE")) {
            // Passed over to the root, which tells the format; its reader refuses the DTD.
            start.isXml = true;
            start.hasDoctype = true;
            const std::size_t subset = text.find('[');
            // An internal subset is skipped to its "]" only when its "[" comes before the first
            // ">", because that ">" may lie inside the subset.
            if (subset != std::string_view::npos && subset < text.find('>')) {
                text.remove_prefix(subset);
                if (!skipPast(text, "]"))
                    return start;
                skipSpace(text);
            }
            if (!skipPast(text, ">"))
                return start;
        } else if (text.size() >= 2 && text[0] == '<' && isNameStart(text[1])) {
            text.remove_prefix(1);
            start.isXml = true;
            const std::string_view name = takeName(text);
            // hasRoot stays false, because the cut-off name cannot be compared.
            if (text.empty())
                return start; // the name may go on past the start
            start.hasRoot = true;
            const std::size_t colon = name.find(':');
            // For example, "svg:svg" gives the local name "svg" and the prefix "svg".
            start.localName = colon == std::string_view::npos ? name : name.substr(colon + 1);
            readRootTag(text, colon == std::string_view::npos ? "" : name.substr(0, colon), start);
            return start;
        } else {
            return start;
        }
    }
}

bool hasXmlRoot(const XmlStart& start, std::string_view localName,
                std::span<const std::string_view> namespaces) {
    if (!start.hasRoot || start.localName != localName)
        return false;
    // A root with no namespace seen is accepted only while its tag is cut off, where reading will
    // tell.
    if (!start.namespaceUri)
        return !start.tagComplete;
    if (namespaces.empty())
        return start.namespaceUri->empty();
    return std::ranges::find(namespaces, *start.namespaceUri) != namespaces.end();
}

bool mayHaveXmlRoot(const XmlStart& start, std::string_view localName,
                    std::span<const std::string_view> namespaces) {
    // Also accepts XML whose root the start never reached.
    return (start.isXml && !start.hasRoot) || hasXmlRoot(start, localName, namespaces);
}

std::string xmlRootDescription(const XmlStart& start) {
    // A DOCTYPE without a root is reported as the DTD before the root's absence.
    if (!start.hasRoot && start.hasDoctype)
        return "it begins with a DTD, which no palette needs";
    if (!start.hasRoot)
        return "its root element does not begin within its first 1024 bytes";
    std::string description = "its root element is " + std::string(start.localName);
    if (start.namespaceUri && !start.namespaceUri->empty())
        description += ", in the namespace " + std::string(*start.namespaceUri);
    return description;
}

std::string_view trimmedXmlValue(std::string_view value) {
    const std::size_t first = value.find_first_not_of(xmlSpace);
    if (first == std::string_view::npos)
        return {};
    // For example, " a b " gives "a b", and text made only of spaces gives an empty view.
    return value.substr(first, value.find_last_not_of(xmlSpace) - first + 1);
}

void readXmlMember(std::string_view document, std::string_view fileName, std::string_view member,
                   XmlHandler& handler) {
    try {
        os::readXml(document, handler);
    } catch (const XmlError& error) {
        // Gives "<fileName>: its <member>, " followed by the parser's message.
        throw ConversionError(std::string(fileName) + ": its " + std::string(member) + ", " +
                              error.what());
    }
}

} // namespace tintmill
