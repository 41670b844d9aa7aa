// LibreOffice's (and OpenOffice's) colour table: XML, a root color-table in an office
// namespace holding color elements of a drawing namespace, each with its name and "#rrggbb".
// Both generations of namespaces are read, whatever their prefixes; other elements are
// skipped. Every colour in file order, repeats kept.
// Written as LibreOffice writes it today: the OpenDocument namespaces, one colour a line, a
// colour without a name named "#rrggbb" (read back as none).
#include "formats/format.h"
#include "formats/hex_lines.h"
#include "formats/swatch_names.h"
#include "formats/xml_writing.h"
#include "input/xml_document.h"
#include "tintmill/file_error.h"

#include <algorithm>
#include <array>
#include <span>
#include <string>

namespace tintmill {

namespace {

// The root's accepted namespaces, compared as whole URIs so that any prefix works; a root in any
// other namespace makes the whole read fail.
constexpr std::array<std::string_view, 2> officeNamespaces{"http://openoffice.org/2000/office",
                                                           "http://openoffice.org/2004/office"};
// Colour elements are taken in either drawing namespace. The writer uses only the OpenDocument
// one, and the reader takes both.
constexpr std::array<std::string_view, 2> drawNamespaces{
    "http://openoffice.org/2000/drawing", "urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"};

bool isOneOf(std::string_view uri, std::span<const std::string_view> namespaces) {
    return std::ranges::find(namespaces, uri) != namespaces.end();
}

bool looksSoc(const FileStart& start) {
    return hasXmlRoot(xmlStart(start.text), "color-table", officeNamespaces);
}

// Same root and namespaces as looksSoc, asked of mayHaveXmlRoot instead of hasXmlRoot.
bool fitsSoc(const FileStart& start) {
    return mayHaveXmlRoot(xmlStart(start.text), "color-table", officeNamespaces);
}

// The attribute `localName` of a colour: in the drawing namespace, as LibreOffice writes it,
// or in none.
std::optional<std::string_view> attributeOf(const XmlElement& element, std::string_view localName) {
    // The first attribute with that local name and an accepted namespace wins. One with the same
    // local name in another namespace is passed over.
    for (const XmlAttribute& attribute : element.attributes) {
        if (attribute.localName == localName &&
            (attribute.namespaceUri.empty() || isOneOf(attribute.namespaceUri, drawNamespaces)))
            return attribute.value;
    }
    return std::nullopt;
}

class SocReader : public XmlHandler {
public:
    explicit SocReader(PaletteInput& input) : m_input(input) {}

    void startElement(const XmlElement& element) override {
        // Depth 1 is the root and is only checked. Elements deeper than 2, and other elements at
        // depth 2, are skipped without error.
        if (element.depth == 1) {
            if (element.localName != "color-table" ||
                !isOneOf(element.namespaceUri, officeNamespaces))
                fail("its root element is no LibreOffice color-table");
            return;
        }
        if (element.depth != 2 || element.localName != "color" ||
            !isOneOf(element.namespaceUri, drawNamespaces))
            return;
        // The 1-based position used in messages. The limit check comes before the push, so the
        // palette never grows past maxPaletteColours.
        const std::size_t number = colours.size() + 1;
        if (colours.size() == maxPaletteColours)
            fail(tooManyColours());
        // A missing color attribute becomes empty text, fails the "#" test and is reported as
        // quoted empty text.
        const std::string_view value = trimmedXmlValue(attributeOf(element, "color").value_or(""));
        const auto hex = value.starts_with('#') ? hexColour(value.substr(1)) : std::nullopt;
        // A value hexColour reads as carrying alpha is refused, since only "#rrggbb" is a colour
        // here.
        if (!hex || hex->hasAlpha)
            fail("colour " + std::to_string(number) + ": its color " + quotedText(value) +
                 " is no #rrggbb");
        // hex->value holds 0xRRGGBB; each shift and cast keeps one low byte. For example, 0x336699
        // gives red 0x33, green 0x66 and blue 0x99.
        const PaletteEntry colour{static_cast<unsigned char>(hex->value >> 16),
                                  static_cast<unsigned char>(hex->value >> 8),
                                  static_cast<unsigned char>(hex->value)};
        const std::string_view name = attributeOf(element, "name").value_or("");
        // A name equal to the lower-case hex of its colour counts as no name. "#ABCDEF" differs in
        // case, so it is kept. An absent name is set as empty text.
        if (name != hexNameOf(colour))
            m_input.setColourName(colours.size(), std::string(name));
        colours.push_back(colour);
    }

    PaletteColours colours;

private:
    [[noreturn]] void fail(const std::string& problem) const {
        throw ConversionError(m_input.name() + ": " + problem);
    }

    PaletteInput& m_input;
};

PaletteColours readSocPalette(PaletteInput& input) {
    SocReader reader(input);
    // readXmlPalette feeds each element to startElement; a fail there throws out of this call.
    readXmlPalette(input, reader);
    if (reader.colours.empty())
        throw ConversionError(input.name() + ": the palette holds no colours");
    return std::move(reader.colours);
}

std::string writeSocPalette(const PaletteColours& colours, const WriteOptions& options) {
    const PaletteExtras none;
    // Without extras, a default-constructed set is used, so every colour is written under its hex
    // name.
    const PaletteExtras& extras = options.extras ? *options.extras : none;
    // The root uses the ooo prefix bound to the 2004 office namespace, which officeNamespaces
    // accepts on reading.
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<ooo:color-table xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
        "xmlns:xlink=\"http://www.w3.org/1999/xlink\" xmlns:svg=\"http://www.w3.org/2000/svg\" "
        "xmlns:ooo=\"http://openoffice.org/2004/office\">\n";
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const std::string hex = hexNameOf(colours[i]);
        const std::string_view name = extras.nameOf(i);
        // An empty name is written as the colour's hex, which reads back as no name. Other names
        // are escaped for the attribute value.
        text += "<draw:color draw:name=\"" + (name.empty() ? hex : xmlAttributeValue(name)) +
                "\" draw:color=\"" + hex + "\"/>\n";
    }
    return text + "</ooo:color-table>\n";
}

} // namespace

extern const PaletteFormat socFormat;
constinit const PaletteFormat socFormat =
    makePaletteFormat({.tag = FormatTag::SOC,
                       .tagText = "SOC",
                       .name = "soc",
                       .title = "LibreOffice",
                       .extension = ".soc",
                       .keeps = {.colourNames = true}},
                      {looksSoc, "an XML root color-table in an office namespace", fitsSoc,
                       readSocPalette, writeSocPalette, false});

} // namespace tintmill
