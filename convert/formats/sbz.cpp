// SwatchBooker's swatch books: a zip archive holding swatchbook.xml (and any colour profiles).
// Its `materials` are the colours, each with an identifier, a title and its values in one or
// more models (RGB, CMYK and GRAY 0 to 1, Lab with L 0 to 100); its `book` orders them, in
// groups, with breaks and spacers that hold no colour.
// Read: the book's swatches in order, each its material's colour (RGB where the material gives
// it, else the first of CMYK, Lab and GRAY) and title; a book without swatches gives the
// materials in file order. Never written.
#include "formats/format.h"
#include "formats/zip_archive.h"
#include "input/colour_spaces.h"
#include "input/palette_input.h"
#include "input/xml_document.h"
#include "tintmill/file_error.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tintmill {

namespace {

// The archive member that holds the whole book; reading fails without it, and sniffing looks for
// it by name.
constexpr std::string_view bookMember = "swatchbook.xml";
constexpr std::string_view dublinCore = "http://purl.org/dc/elements/1.1/";
// A title or a colour's values are a line or so; past this the text is no palette's.
constexpr std::size_t mostText = 1 << 16;
// A colour's values: at most CMYK's four are read, and a few more are allowed for.
constexpr std::size_t mostValues = 16;

// Sniffs by the member names listed at the start of the archive, so a zip whose first entries do
// not include swatchbook.xml is not taken for a swatch book by this test alone.
bool looksSbz(const FileStart& start) {
    const auto members = zipMembersAtStart(start.bytes);
    return std::ranges::any_of(
        members, [](const ZipStartMember& member) { return member.name == bookMember; });
}

// Any zip archive fits, so a file named as a swatch book is still tried when its members are not
// listed at its start.
bool fitsSbz(const FileStart& start) {
    return looksZip(start.bytes);
}

// One colour of the materials section, filled in as its child elements end; the book refers to it
// by identifier.
struct Material {
    std::string identifier;
    std::string title;
    // Set by every RGB or sRGB values element, so the last of them wins, and it is always used
    // ahead of `other`.
    std::optional<PaletteEntry> rgb;   // from RGB values
    // Only the first CMYK, Lab or GRAY values element sets this; later ones of any of those models
    // are skipped.
    std::optional<PaletteEntry> other; // from the first other model read
};

class SwatchBookReader : public os::XmlHandler {
public:
    explicit SwatchBookReader(PaletteInput& input) : m_input(input) {}

    // Text is gathered for the innermost captured element only: each start clears it, so text
    // around a nested child is dropped.
    void startElement(const os::XmlElement& element) override {
        const std::string_view name = element.localName;
        m_text.clear();
        m_capturing = false;
        if (element.depth == 1) {
            if (name != "SwatchBook")
                fail("its " + std::string(bookMember) + " holds no SwatchBook");
            return;
        }
        // Depth 2 names the section (materials, book, metadata) that decides how deeper elements
        // are read until it ends.
        if (element.depth == 2) {
            m_section = name;
            if (name == "book") {
                // Columns outside 1 to 4096, or not a plain number, are ignored and the palette
                // keeps its default layout.
                if (const auto columns = number(attributeOf(element, "columns"));
                    columns && *columns >= 1 && *columns <= 4096)
                    m_input.extras().columns = static_cast<unsigned>(*columns);
            }
            return;
        }
        if (m_section == "materials" && element.depth == 3 && name == "color") {
            // The check comes before the push, so at most maxPaletteColours materials are ever
            // held.
            if (m_materials.size() == maxPaletteColours)
                fail(tooManyColours());
            m_materials.emplace_back();
            m_inColour = true;
        } else if (m_inColour && element.depth == 4 && name == "values") {
            m_model = attributeOf(element, "model").value_or("");
            m_capturing = true;
        } else if (m_inColour && element.depth == 5 && element.namespaceUri == dublinCore &&
                   (name == "identifier" || name == "title")) {
            m_capturing = true;
        } else if (m_section == "metadata" && element.depth == 3 &&
                   element.namespaceUri == dublinCore && name == "title") {
            m_capturing = true;
        } else if (m_section == "book" && name == "swatch") {
            if (m_book.size() == maxPaletteColours)
                fail(tooManyColours());
            m_book.emplace_back(trimmed(attributeOf(element, "material").value_or("")));
        }
    }

    void text(std::string_view piece) override {
        if (!m_capturing)
            return;
        // Stops a huge text node before it is appended, with the limit stated in KiB (64 for 1 <<
        // 16).
        if (m_text.size() + piece.size() > mostText)
            fail("a text in its " + std::string(bookMember) + " runs past " +
                 std::to_string(mostText >> 10) + " KiB, longer than any palette's");
        m_text += piece;
    }

    void endElement(const os::XmlElement& element) override {
        const std::string_view name = element.localName;
        if (m_capturing) {
            m_capturing = false;
            // The palette name comes from the metadata title only if nothing set it before, so the
            // first such title is kept.
            if (element.depth == 3 && m_section == "metadata") {
                if (m_input.extras().name.empty())
                    m_input.extras().name = trimmed(m_text);
            } else if (name == "identifier") {
                m_materials.back().identifier = trimmed(m_text);
            } else if (name == "title") {
                // A color may carry several titles; only the first non-empty one is used.
                if (m_materials.back().title.empty())
                    m_materials.back().title = trimmed(m_text);
            } else if (name == "values") {
                readValues();
            }
        }
        // Leaving the color closes its scope, so values or titles met later outside any material
        // are not captured.
        if (element.depth == 3 && name == "color")
            m_inColour = false;
        if (element.depth == 2)
            m_section.clear();
    }

    PaletteColours colours() {
        std::vector<const Material*> order;
        // With no swatches in the book, every material is used in file order; otherwise only the
        // book's swatches, so unlisted materials are left out and a listed one may appear twice.
        if (m_book.empty()) {
            for (const Material& material : m_materials)
                order.push_back(&material);
        } else {
            std::map<std::string_view, const Material*> byIdentifier;
            for (const Material& material : m_materials)
                byIdentifier.emplace(material.identifier, &material);
            for (const std::string& identifier : m_book) {
                const auto found = byIdentifier.find(identifier);
                if (found == byIdentifier.end())
                    fail("its book shows the swatch \"" + identifier +
                         "\", which no material defines");
                order.push_back(found->second);
            }
        }
        PaletteColours colours;
        for (const Material* material : order) {
            // A material whose only values are in an unknown model ends up here and fails the
            // read.
            if (!material->rgb && !material->other)
                fail("the colour \"" + material->title + "\" has no RGB, CMYK, Lab or GRAY values");
            m_input.setColourName(colours.size(), material->title);
            // RGB is preferred even when a CMYK, Lab or GRAY element came first in the file.
            colours.push_back(material->rgb ? *material->rgb : *material->other);
        }
        return colours;
    }

    std::string labNote() const { return m_lab.clipped() > 0 ? m_lab.note(m_input.name()) : ""; }

private:
    void readValues() {
        // Splits the text on blanks and parses each word; for example "0.2 0.4 1" gives three
        // values, and a seventeenth value or any word that is no number fails.
        std::vector<double> values;
        std::string_view text = m_text;
        while (true) {
            const auto start = text.find_first_not_of(" \t\r\n");
            if (start == std::string_view::npos)
                break;
            text.remove_prefix(start);
            const std::string_view word = text.substr(0, text.find_first_of(" \t\r\n"));
            text.remove_prefix(word.size());
            const auto value = number(word);
            if (!value || values.size() == mostValues)
                fail("the " + m_model + " values \"" + std::string(trimmed(m_text)) +
                     "\" are no list of numbers");
            values.push_back(*value);
        }
        Material& material = m_materials.back();
        const auto need = [&](std::size_t count) {
            if (values.size() != count)
                fail("the " + m_model + " values \"" + std::string(trimmed(m_text)) +
                     "\" are not " + std::to_string(count) + " numbers");
        };
        // RGB is checked before `other`, so RGB values are read even after another model has been
        // converted.
        if (m_model == "RGB" || m_model == "sRGB") {
            need(3);
            material.rgb =
                PaletteEntry{unitToByte(values[0]), unitToByte(values[1]), unitToByte(values[2])};
            return;
        }
        if (material.other)
            return;
        if (m_model == "CMYK") {
            need(4);
            material.other = fromCmyk(values[0], values[1], values[2], values[3]);
        } else if (m_model == "Lab") {
            need(3);
            material.other = m_lab(values[0], values[1], values[2]);
        } else if (m_model == "GRAY") {
            need(1);
            material.other = fromGray(values[0]);
        }
    }

    static std::string trimmed(std::string_view text) {
        const auto start = text.find_first_not_of(" \t\r\n");
        // All-blank text trims to an empty string.
        if (start == std::string_view::npos)
            return {};
        const auto end = text.find_last_not_of(" \t\r\n");
        return std::string(text.substr(start, end - start + 1));
    }

    static std::optional<double> number(std::optional<std::string_view> text) {
        if (!text)
            return std::nullopt;
        double value = 0;
        const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
        // The whole text must parse as one finite number; from_chars takes no leading blanks or
        // plus sign, so " 3" or "+3" is refused, as are NaN and infinity.
        if (error != std::errc() || end != text->data() + text->size() || !std::isfinite(value))
            return std::nullopt;
        return value;
    }

    [[noreturn]] void fail(const std::string& problem) const {
        throw ConversionError(m_input.name() + ": " + problem);
    }

    PaletteInput& m_input;
    std::string m_section; // the element at depth 2 we are in
    std::vector<Material> m_materials;
    std::vector<std::string> m_book; // the swatches' material identifiers, in order
    bool m_inColour = false;
    bool m_capturing = false;
    std::string m_text;
    std::string m_model;
    LabToSrgb m_lab;
};

// Parsing fills the reader through its handlers; only after the whole document is read does
// colours() resolve the book against the materials.
PaletteColours readSbzPalette(PaletteInput& input) {
    const std::string xml = paletteMember(input, bookMember);
    SwatchBookReader reader(input);
    readXmlMember(xml, input.name(), bookMember, reader);
    PaletteColours colours = reader.colours();
    if (colours.empty())
        throw ConversionError(input.name() + ": the palette holds no colours");
    // The Lab note is passed on only when the converter reports at least one clipped colour.
    if (const std::string note = reader.labNote(); !note.empty())
        input.note(note);
    return colours;
}

} // namespace

extern const PaletteFormat sbzFormat;
// No writer is given, so swatch books are only read; names, the palette name and the column count
// are kept.
constinit const PaletteFormat sbzFormat = makePaletteFormat(
    {.tag = FormatTag::SBZ,
     .tagText = "SBZ",
     .name = "sbz",
     .title = "SwatchBooker",
     .extension = ".sbz",
     .keeps = {.colourNames = true, .paletteName = true, .columns = true},
     .binary = true},
    {looksSbz, "a zip archive holding swatchbook.xml", fitsSbz, readSbzPalette, nullptr, false});

} // namespace tintmill
