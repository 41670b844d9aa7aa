// XML palettes as the formats read them: the whole document (a file, or a member of a zip
// archive) through the system's parser (os/xml_parser.h), its size bounded, its failures named
// after the file; and the start of a
// file told as XML by its root element, for detection. Internal.
#pragma once

#ifndef TINTMILL_CONVERT_INTERNALS
#error "internal to the conversion library; programs include its headers in tintmill/"
#endif

#include "input/palette_input.h"
#include "os/xml_parser.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tintmill {

using os::maxXmlDepth;
using os::XmlAttribute;
using os::XmlElement;
using os::XmlError;
using os::XmlHandler;

// Larger than any palette of maxPaletteColours named colours; a larger file is refused before
// it is read.
inline constexpr std::uint64_t maxXmlBytes = 16 << 20;

// Reads the whole of `input` as XML into `handler`. Throws ConversionError "<name>, line 3: the
// document has a DTD, which no palette needs" for what the parser refuses, and whatever
// `handler` throws, unchanged.
void readXmlPalette(PaletteInput& input, XmlHandler& handler);

// Reads the whole `document`, the archive member `member` of the file `fileName` (Krita's
// colorset.xml, SwatchBooker's swatchbook.xml), into `handler`. Throws ConversionError
// "<fileName>: its colorset.xml, line 3: ..." for what the parser refuses, and whatever
// `handler` throws, unchanged.
void readXmlMember(std::string_view document, std::string_view fileName, std::string_view member,
                   XmlHandler& handler);

// The value of the element's attribute `localName` in no namespace, as attributes without a
// prefix are.
inline std::optional<std::string_view> attributeOf(const XmlElement& element,
                                                   std::string_view localName) {
    for (const XmlAttribute& attribute : element.attributes) {
        if (attribute.namespaceUri.empty() && attribute.localName == localName)
            return attribute.value;
    }
    return std::nullopt;
}

// What the start of a file (as UTF-8 text) shows of it as XML: an XML declaration, comments
// and processing instructions, then the root element's start tag.
struct XmlStart {
    bool isXml = false; // a declaration, comment, DOCTYPE or start tag comes first
    bool hasDoctype = false;
    bool hasRoot = false; // the root's name is within the start
    std::string_view localName;
    // The root's namespace, where the start shows the declaration of its prefix (or of the
    // default namespace); nothing where its tag is cut off before one shows.
    std::optional<std::string_view> namespaceUri;
    bool tagComplete = false; // the root's start tag ends within the start
};

XmlStart xmlStart(std::string_view text);

// Whether a file named as an XML format may be read as it: its root, where the start shows it
// (as hasXmlRoot tells), or XML whose root the start does not show, which reading tells.
bool mayHaveXmlRoot(const XmlStart& start, std::string_view localName,
                    std::span<const std::string_view> namespaces);

// Whether `start` shows a root named `localName` in one of `namespaces` (in none when that is
// empty); a root whose tag is cut off before its namespace shows is taken on its name, and
// reading tells.
bool hasXmlRoot(const XmlStart& start, std::string_view localName,
                std::span<const std::string_view> namespaces);

// "its root element is svg, in the namespace http://www.w3.org/2000/svg", for the message
// about XML that is no palette.
std::string xmlRootDescription(const XmlStart& start);

// `value` without the spaces XML allows around it.
std::string_view trimmedXmlValue(std::string_view value);

} // namespace tintmill
