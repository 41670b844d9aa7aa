// Scribus's colour set: XML, a root SCRIBUSCOLORS (its Name, in either case, the palette's
// name) holding COLOR elements, each with its NAME and RGB="#rrggbb" or CMYK="#ccmmyykk"
// (inks 0 to 255), or, in the newer form, SPACE="RGB", "CMYK" or "Lab" with R G B (0 to 255),
// C M Y K (0 to 100) or L A B. A colour with both RGB and CMYK is its RGB; spot and
// registration colours are read as their colour; other elements are skipped.
// Written with NAME and RGB, a colour without a name named "#rrggbb" (read back as none).
#include "formats/format.h"
#include "formats/hex_lines.h"
#include "formats/swatch_names.h"
#include "formats/xml_writing.h"
#include "input/colour_spaces.h"
#include "input/xml_document.h"
#include "tintmill/file_error.h"

#include <charconv>
#include <cmath>
#include <string>

namespace tintmill {

namespace {

// The root element's name, matched with no namespace by detection, by reading and in read
// failures.
constexpr std::string_view rootName = "SCRIBUSCOLORS";

bool looksScribus(const FileStart& start) {
    return hasXmlRoot(xmlStart(start.text), rootName, {});
}

bool fitsScribus(const FileStart& start) {
    return mayHaveXmlRoot(xmlStart(start.text), rootName, {});
}

// The attribute named `name` without a namespace, in the case given or in upper case.
std::optional<std::string_view> attributeOf(const XmlElement& element, std::string_view name,
                                            std::string_view upperName = {}) {
    for (const XmlAttribute& attribute : element.attributes) {
        if (attribute.namespaceUri.empty() &&
            (attribute.localName == name || attribute.localName == upperName))
            return attribute.value;
    }
    return std::nullopt;
}

// Takes each element from readXmlPalette through startElement, in document order, and gathers the
// palette's colours in `colours`. `m_number` is the colour under way, so every failure message can
// name it.
class ScribusReader : public XmlHandler {
public:
    explicit ScribusReader(PaletteInput& input) : m_input(input) {}

    void startElement(const XmlElement& element) override {
        // Depth 1 is the root, whose name and namespace must match exactly. Its Name or NAME,
        // trimmed, becomes the palette's name, and is empty when both are missing.
        if (element.depth == 1) {
            if (element.localName != rootName || !element.namespaceUri.empty())
                fail("its root element is no SCRIBUSCOLORS");
            const auto name = attributeOf(element, "Name", "NAME");
            m_input.extras().name = std::string(trimmedXmlValue(name.value_or("")));
            return;
        }
        // Only COLOR elements directly under the root are colours. A COLOR nested deeper, and any
        // other element, is passed over.
        if (element.depth != 2 || element.localName != "COLOR" || !element.namespaceUri.empty())
            return;
        // Set before anything can fail, so the third COLOR's errors begin "colour 3: ".
        m_number = colours.size() + 1;
        if (colours.size() == maxPaletteColours)
            fail(tooManyColours());
        const PaletteEntry colour = colourOf(element);
        // A name equal to the colour's own hex name is dropped, so a colour the writer named
        // "#rrggbb" for want of a name reads back unnamed. The index given is colours.size()
        // before the push, which is this colour's index.
        const std::string_view name = attributeOf(element, "NAME", "Name").value_or("");
        if (name != hexNameOf(colour))
            m_input.setColourName(colours.size(), std::string(name));
        colours.push_back(colour);
    }

    PaletteColours colours;
    // One converter is shared by every Lab colour, so its clipped count covers the whole file and
    // gives one note.
    LabToSrgb lab;

private:
    PaletteEntry colourOf(const XmlElement& element) {
        // The order sets which form wins: the SPACE form with any of its values, then RGB, then
        // CMYK. A colour with both RGB and CMYK is therefore its RGB, and an unknown SPACE falls
        // through to the older attributes.
        const std::string_view space = trimmedXmlValue(attributeOf(element, "SPACE").value_or(""));
        // The newer form, where its values are there; a SPACE beside only the older attributes
        // is read through those.
        if (space == "RGB" && hasAny(element, {"R", "G", "B"}))
            return {byteOf(element, "R"), byteOf(element, "G"), byteOf(element, "B")};
        if (space == "CMYK" && hasAny(element, {"C", "M", "Y", "K"}))
            return fromCmyk(inkOf(element, "C"), inkOf(element, "M"), inkOf(element, "Y"),
                            inkOf(element, "K"));
        if (space == "Lab" && hasAny(element, {"L", "A", "B"}))
            return lab(numberOf(element, "L"), numberOf(element, "A"), numberOf(element, "B"));
        if (const auto rgb = attributeOf(element, "RGB")) {
            // "#3366cc" gives 0x3366CC: shifting by 16 keeps 0x33, by 8 then cast keeps 0x66, and
            // the plain cast keeps 0xcc.
            const std::uint32_t value = hexOf(*rgb, "RGB", false);
            return {static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 8),
                    static_cast<unsigned char>(value)};
        }
        if (const auto cmyk = attributeOf(element, "CMYK")) {
            const std::uint32_t value = hexOf(*cmyk, "CMYK", true);
            // Each ink byte runs from 0 to 255, with cyan the top byte: 0xff gives 1.0, 0x80 gives
            // about 0.502.
            const auto ink = [&](int shift) { return (value >> shift & 0xff) / 255.0; };
            return fromCmyk(ink(24), ink(16), ink(8), ink(0));
        }
        fail(what() + "holds no RGB, CMYK or SPACE with its values");
    }

    // One attribute present is enough; each one missing reads as 0 through numberOf.
    static bool hasAny(const XmlElement& element, std::initializer_list<std::string_view> names) {
        for (const std::string_view name : names) {
            if (attributeOf(element, name))
                return true;
        }
        return false;
    }

    // Demands a leading '#' and the digit count the attribute needs. An eight-digit value, taken
    // by hexColour as having alpha, is accepted only for CMYK, and a six-digit value only for RGB.
    std::uint32_t hexOf(std::string_view text, std::string_view attribute, bool eightDigits) {
        text = trimmedXmlValue(text);
        const auto hex = text.starts_with('#') ? hexColour(text.substr(1)) : std::nullopt;
        if (!hex || hex->hasAlpha != eightDigits)
            fail(what() + "its " + std::string(attribute) + " " + quotedText(text) + " is no " +
                 (eightDigits ? "#ccmmyykk" : "#rrggbb"));
        return hex->value;
    }

    // A value of the newer form; one left out is 0, as Scribus takes it.
    double numberOf(const XmlElement& element, std::string_view name) {
        // A missing attribute reads as "0", but one present and empty fails. from_chars also
        // accepts "inf" and "nan", which the isfinite test refuses.
        const std::string_view text = trimmedXmlValue(attributeOf(element, name).value_or("0"));
        double value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
            !std::isfinite(value))
            fail(what() + "its " + std::string(name) + " " + quotedText(text) + " is no number");
        return value;
    }
    double inRange(const XmlElement& element, std::string_view name, double most) {
        const double value = numberOf(element, name);
        if (value < 0 || value > most)
            fail(what() + "its " + std::string(name) + " " +
                 quotedText(trimmedXmlValue(attributeOf(element, name).value_or(""))) +
                 " lies outside 0 to " + std::to_string(static_cast<int>(most)));
        return value;
    }
    unsigned char byteOf(const XmlElement& element, std::string_view name) {
        // Rounds half away from zero: 127.5 gives 128.
        return static_cast<unsigned char>(std::lround(inRange(element, name, 255)));
    }
    double inkOf(const XmlElement& element, std::string_view name) {
        // Scales a 0 to 100 ink to 0 to 1: 50 gives 0.5.
        return inRange(element, name, 100) / 100;
    }

    std::string what() const { return "colour " + std::to_string(m_number) + ": "; }

    [[noreturn]] void fail(const std::string& problem) const {
        throw ConversionError(m_input.name() + ": " + problem);
    }

    PaletteInput& m_input;
    std::size_t m_number = 0;
};

PaletteColours readScribusPalette(PaletteInput& input) {
    ScribusReader reader(input);
    readXmlPalette(input, reader);
    // A file that parses but holds no COLOR child is refused, not written as an empty palette.
    if (reader.colours.empty())
        throw ConversionError(input.name() + ": the palette holds no colours");
    if (reader.lab.clipped() > 0)
        input.note(reader.lab.note(input.name()));
    return std::move(reader.colours);
}

std::string writeScribusPalette(const PaletteColours& colours, const WriteOptions& options) {
    const PaletteExtras none;
    const PaletteExtras& extras = options.extras ? *options.extras : none;
    // The palette's own name, trimmed, wins over options.name; an empty or blank one falls back.
    const std::string_view ownName = trimmedXmlValue(extras.name);
    const std::string_view name = ownName.empty() ? options.name : ownName;
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SCRIBUSCOLORS Name=\"" +
                       xmlAttributeValue(name) + "\">\n";
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const std::string hex = hexNameOf(colours[i]);
        const std::string_view colourName = extras.nameOf(i);
        // An unnamed colour is named by its hex, which the reader drops again. Only given names
        // are escaped.
        text += " <COLOR RGB=\"" + hex + "\" NAME=\"" +
                (colourName.empty() ? hex : xmlAttributeValue(colourName)) + "\"/>\n";
    }
    return text + "</SCRIBUSCOLORS>\n";
}

} // namespace

// The extern declaration gives this namespace-scope const external linkage, which a const
// otherwise lacks.
extern const PaletteFormat scribusFormat;
// Keeps colour names and the palette name, but not alpha, since the writer emits only RGB.
constinit const PaletteFormat scribusFormat =
    makePaletteFormat({.tag = FormatTag::SCRIBUS,
                       .tagText = "SCRIBUS",
                       .name = "scribus",
                       .title = "Scribus",
                       .extension = ".xml",
                       .keeps = {.colourNames = true, .paletteName = true}},
                      {looksScribus, "an XML root SCRIBUSCOLORS", fitsScribus, readScribusPalette,
                       writeScribusPalette, false});

} // namespace tintmill
