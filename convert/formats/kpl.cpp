// Krita's palette: a zip archive holding `mimetype` ("krita/x-colorset"), colorset.xml and
// profiles.xml. colorset.xml is a `ColorSet` (its `name`, `columns` and `version`) of
// `ColorSetEntry` elements, each with a `name`, one colour element (RGB or sRGB, Lab, CMYK or
// Gray) and a `Position` (row, column), and of `Group` elements holding more entries.
// Read: the entries outside groups by (row, column), then each group's in file order by
// (row, column), entries without a position after the placed ones. Lab is 0 to 1 in version
// 1.0 files (0.50196 for a neutral a or b), L 0 to 100 and a, b -128 to 127 in 2.0.
// Written as Krita writes it: `mimetype` stored first, then the version 2.0 colour set with the
// palette's name and columns and each colour's name and position, and an empty profiles.xml.
#include "formats/format.h"
#include "formats/xml_writing.h"
#include "formats/zip_archive.h"
#include "input/colour_spaces.h"
#include "input/palette_input.h"
#include "input/xml_document.h"
#include "tintmill/file_error.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace tintmill {

namespace {

// Detection compares the `mimetype` member's content with this text exactly, and the writer stores
// this same text.
constexpr std::string_view mimeType = "krita/x-colorset";
constexpr std::string_view colourSetMember = "colorset.xml";
// Krita's own column count for a palette that names none.
constexpr unsigned defaultColumns = 16;
// Krita shows no more columns than this.
constexpr unsigned mostColumns = 4096;

// True when either a member named `mimetype` has exactly the MIME type as its content, or a member
// is named colorset.xml; looking at the members listed from the file's first bytes is enough for
// either.
bool looksKpl(const FileStart& start) {
    const auto members = zipMembersAtStart(start.bytes);
    return std::ranges::any_of(members, [](const ZipStartMember& member) {
        return (member.name == "mimetype" && member.smallContent == mimeType) ||
               member.name == colourSetMember;
    });
}

// Any zip archive fits, a looser test than looksKpl, which needs the Krita members.
bool fitsKpl(const FileStart& start) {
    return looksZip(start.bytes);
}

// from_chars takes no leading space or plus sign, so both are stripped first (" +0.5" gives 0.5).
// The whole text must be the number ("0.5px" fails), and "inf" or "nan" are refused by the
// finiteness check.
std::optional<double> numberOf(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '+'))
        text.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// `position` is set only when a Position child has both row and column as numbers of at least 0.
struct Entry {
    PaletteEntry colour;
    std::string name;
    std::optional<std::pair<long long, long long>> position;
};

// Receives XML events in order. Depth 1 is the root, entries at depth 2 go to the ungrouped list,
// and entries at depth 3 go to the newest group, but only while a group is open.
class ColourSetReader : public os::XmlHandler {
public:
    explicit ColourSetReader(PaletteInput& input) : m_input(input) {}

    void startElement(const os::XmlElement& element) override {
        const std::string_view name = element.localName;
        if (element.depth == 1) {
            if (name != "ColorSet")
                fail("its " + std::string(colourSetMember) + " holds no ColorSet");
            // The version decides how Lab is scaled, and a ColorSet without one is read as 1.0.
            m_version = attributeOf(element, "version").value_or("1.0");
            m_input.extras().name = std::string(attributeOf(element, "name").value_or(""));
            // A count outside 1 to 4096, or one that is not a number, leaves the columns unset. A
            // fractional count is truncated, so 16.7 becomes 16.
            if (const auto columns = number(element, "columns");
                columns && *columns >= 1 && *columns <= mostColumns)
                m_input.extras().columns = static_cast<unsigned>(*columns);
            return;
        }
        if (name == "Group" && element.depth == 2) {
            m_groups.emplace_back();
        } else if (name == "ColorSetEntry" &&
                   (element.depth == 2 || (element.depth == 3 && m_inGroup()))) {
            // Entries are counted before their colour is read, so a failure message can name the
            // entry from 1 up.
            if (++m_count > maxPaletteColours)
                fail(tooManyColours());
            m_entry = Entry{{}, std::string(attributeOf(element, "name").value_or("")), {}};
            m_entryDepth = element.depth;
            m_hasColour = false;
        } else if (m_entry && element.depth == m_entryDepth + 1) {
            readEntryPart(element);
        }
    }

    void endElement(const os::XmlElement& element) override {
        // An entry is kept only once it closes, and only if one colour element gave it a value.
        // m_groups.back() exists here because depth-3 entries start only inside a group.
        if (m_entry && element.depth == m_entryDepth && element.localName == "ColorSetEntry") {
            if (!m_hasColour)
                fail("colour " + std::to_string(m_count) + " has no RGB, Lab, CMYK or Gray value");
            (m_entryDepth == 2 ? m_global : m_groups.back()).push_back(std::move(*m_entry));
            m_entry.reset();
        } else if (element.depth == 2 && element.localName == "Group") {
            // When a Group closes, every group opened so far is marked closed.
            m_closedGroups = m_groups.size();
        }
    }

    // Every entry in the order Krita shows them.
    std::vector<Entry> entries() {
        std::vector<Entry> all;
        const auto add = [&](std::vector<Entry>& group) {
            // Placed entries come first, ordered by (row, column) as a pair; ties and unplaced
            // entries keep file order. For example (1,0), none, (0,3) becomes (0,3), (1,0), none.
            std::ranges::stable_sort(group, [](const Entry& left, const Entry& right) {
                if (left.position.has_value() != right.position.has_value())
                    return left.position.has_value();
                return left.position && *left.position < *right.position;
            });
            // The entries are moved out of the lists, so a second call would see emptied names.
            std::ranges::move(group, std::back_inserter(all));
        };
        add(m_global);
        for (std::vector<Entry>& group : m_groups)
            add(group);
        return all;
    }

    int labClipped() const { return m_lab.clipped(); }
    std::string labNote() const { return m_lab.note(m_input.name()); }

private:
    // True while a group has opened and not yet closed.
    bool m_inGroup() const { return m_groups.size() > m_closedGroups; }

    void readEntryPart(const os::XmlElement& element) {
        const std::string_view name = element.localName;
        if (name == "Position") {
            const auto row = number(element, "row");
            const auto column = number(element, "column");
            if (row && column && *row >= 0 && *column >= 0)
                m_entry->position = {static_cast<long long>(*row), static_cast<long long>(*column)};
            return;
        }
        // Position may come before or after the colour; of several colour elements only the first
        // counts.
        if (m_hasColour)
            return; // the first colour element is the entry's
        if (name == "RGB" || name == "sRGB") {
            // A missing or non-numeric r, g or b ends the read through required.
            m_entry->colour = {unitToByte(required(element, "r")),
                               unitToByte(required(element, "g")),
                               unitToByte(required(element, "b"))};
        } else if (name == "Lab") {
            double lightness = required(element, "L");
            double a = required(element, "a");
            double b = required(element, "b");
            // Version 1 Lab is turned into L 0 to 100 and a, b around 0. For example a = 1.0 gives
            // (1 - 0.50196) × 255 ≈ 127, and a = 0 gives -128.
            if (m_version.starts_with("1")) {
                constexpr double neutral = 128.0 / 255.0;
                lightness *= 100;
                a = (a - neutral) * 255;
                b = (b - neutral) * 255;
            }
            // m_lab also counts the colours it had to clip, and labClipped reports that count.
            m_entry->colour = m_lab(lightness, a, b);
        } else if (name == "CMYK") {
            m_entry->colour = fromCmyk(required(element, "c"), required(element, "m"),
                                       required(element, "y"), required(element, "k"));
        } else if (name == "Gray") {
            m_entry->colour = fromGray(required(element, "g"));
        } else {
            return;
        }
        m_hasColour = true;
    }

    static std::optional<double> number(const os::XmlElement& element, std::string_view name) {
        const auto text = attributeOf(element, name);
        return text ? numberOf(*text) : std::nullopt;
    }

    // Fails unless the attribute is present and is a finite number.
    double required(const os::XmlElement& element, std::string_view name) {
        if (const auto value = number(element, name))
            return *value;
        fail("colour " + std::to_string(m_count) + "'s " + std::string(element.localName) +
             " has no number " + std::string(name));
    }

    [[noreturn]] void fail(const std::string& problem) const {
        throw ConversionError(m_input.name() + ": " + problem);
    }

    PaletteInput& m_input;
    std::string m_version = "1.0";
    std::vector<Entry> m_global;
    std::vector<std::vector<Entry>> m_groups;
    std::size_t m_closedGroups = 0;
    std::optional<Entry> m_entry;
    int m_entryDepth = 0;
    bool m_hasColour = false;
    std::size_t m_count = 0;
    LabToSrgb m_lab;
};

// Each name is set at the index its colour is about to take, so names and colours line up. An
// archive whose colour set yields no entries is refused.
PaletteColours readKplPalette(PaletteInput& input) {
    const std::string xml = paletteMember(input, colourSetMember);
    ColourSetReader reader(input);
    readXmlMember(xml, input.name(), colourSetMember, reader);
    PaletteColours colours;
    for (Entry& entry : reader.entries()) {
        input.setColourName(colours.size(), std::move(entry.name));
        colours.push_back(entry.colour);
    }
    if (colours.empty())
        throw ConversionError(input.name() + ": the palette holds no colours");
    if (reader.labClipped() > 0)
        input.note(reader.labNote());
    return colours;
}

// A byte as Krita's 0 to 1, in as few digits as bring it back.
std::string unitText(unsigned char value) {
    char text[32];
    const auto end =
        std::to_chars(text, text + sizeof text, value / 255.0, std::chars_format::general, 6).ptr;
    return std::string(text, end);
}

std::string writeKplPalette(const PaletteColours& colours, const WriteOptions& options) {
    const PaletteExtras none;
    const PaletteExtras& extras = options.extras ? *options.extras : none;
    // A palette without a column count gets 16. Rows round up, so 20 colours in 16 columns take 2
    // rows.
    const unsigned columns = extras.columns > 0 ? extras.columns : defaultColumns;
    const std::size_t rows = (colours.size() + columns - 1) / columns;
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    // Without a palette name of its own, the name in the write options is used.
    xml += "<ColorSet version=\"2.0\" name=\"" +
           xmlAttributeValue(extras.name.empty() ? options.name : extras.name) +
           "\" comment=\"\" columns=\"" + std::to_string(columns) + "\" rows=\"" +
           std::to_string(rows) + "\" readonly=\"false\">\n";
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const PaletteEntry& colour = colours[i];
        // Ids count from 1, while positions count from 0. Colour i = 17 with 16 columns sits at
        // row 1, column 1.
        xml += " <ColorSetEntry name=\"" + xmlAttributeValue(extras.nameOf(i)) + "\" id=\"" +
               std::to_string(i + 1) + "\" spot=\"false\" bitdepth=\"U8\">\n";
        xml += "  <RGB space=\"sRGB-elle-V2-srgbtrc.icc\" r=\"" + unitText(colour.red) + "\" g=\"" +
               unitText(colour.green) + "\" b=\"" + unitText(colour.blue) + "\"/>\n";
        xml += "  <Position row=\"" + std::to_string(i / columns) + "\" column=\"" +
               std::to_string(i % columns) + "\"/>\n";
        xml += " </ColorSetEntry>\n";
    }
    xml += "</ColorSet>\n";
    ZipWriter archive;
    // The MIME type is stored without compression, so its content can be read straight from the
    // archive's bytes, as looksKpl does.
    archive.add("mimetype", mimeType, ZipWriter::Method::stored);
    archive.add(colourSetMember, xml, ZipWriter::Method::deflated);
    archive.add("profiles.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Profiles/>\n",
                ZipWriter::Method::deflated);
    return archive.finish();
}

} // namespace

extern const PaletteFormat kplFormat;
// Names, the palette name and the column count are kept, and the output is marked binary; looksKpl
// detects the format and fitsKpl accepts any zip.
constinit const PaletteFormat kplFormat =
    makePaletteFormat({.tag = FormatTag::KPL,
                       .tagText = "KPL",
                       .name = "kpl",
                       .title = "Krita",
                       .extension = ".kpl",
                       .keeps = {.colourNames = true, .paletteName = true, .columns = true},
                       .binary = true},
                      {looksKpl, "a zip archive holding krita/x-colorset or colorset.xml", fitsKpl,
                       readKplPalette, writeKplPalette, false});

} // namespace tintmill
