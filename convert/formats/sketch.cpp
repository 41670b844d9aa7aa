// Sketch's palettes (.sketchpalette, from its Sketch Palettes plug-in): a JSON object with
// "compatibleVersion", "pluginVersion" and "colors", a list of "#RRGGBB" strings (1.1) or of
// objects {"red", "green", "blue", "alpha"}, each 0 to 1, in any order (1.4 and later, whose
// "gradients" and "images" are no colours). The colours carry no names, the palette none.
// Read: every colour in order, with its alpha; a value outside 0 to 1 clipped to it.
// Written: as 1.4 writes them, objects with alpha, the values v/255 in the fewest digits that
// read back as v.
// The JSON is read by nlohmann-json's event parser, which keeps nothing but the colours: its
// depth, its numbers' lengths and the file's size are bounded before any of it is kept.
#include "formats/format.h"
#include "formats/json_text.h"
#include "input/colour_spaces.h"
#include "input/palette_input.h"
#include "input/text_lines.h"
#include "tintmill/file_error.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tintmill {

namespace {

using Json = nlohmann::json;

// A Sketch palette nests three deep (the palette, its colours, a colour); its gradients a few
// more. Past this the file is no palette's, and the parser stops.
constexpr int maxDepth = 16;
// The longest number read: 0.50196078431372548 written out in full, with room to spare.
constexpr std::size_t maxNumberLength = 64;
// The newest compatibleVersion whose form is known.
constexpr int newestMajorVersion = 2;

// The rest of `text` after the key `key` and its colon, if `text` holds it as a key.
std::optional<std::string_view> afterKey(std::string_view text, std::string_view key) {
    for (std::size_t at = text.find(key); at != std::string_view::npos;
         at = text.find(key, at + 1)) {
        const std::string_view rest = withoutJsonSpace(text.substr(at + key.size()));
        if (rest.starts_with(':'))
            return withoutJsonSpace(rest.substr(1));
    }
    return std::nullopt;
}

// A JSON object whose first 1024 bytes hold the key "compatibleVersion" or "pluginVersion",
// or the key "colors" with a list that begins with "#..." or with an object of the keys
// "red", "green", "blue" or "alpha": a JSON palette of colours by other names (Lospec's
// "colors" of bare hex digits) is not taken for Sketch's.
bool looksSketch(const FileStart& start) {
    const std::string_view text = withoutJsonSpace(withoutUtf8Mark(start.bytes));
    if (!text.starts_with('{'))
        return false;
    if (afterKey(text, "\"compatibleVersion\"") || afterKey(text, "\"pluginVersion\""))
        return true;
    const std::optional<std::string_view> colors = afterKey(text, "\"colors\"");
    if (!colors || !colors->starts_with('['))
        return false;
    const std::string_view first = withoutJsonSpace(colors->substr(1));
    if (first.starts_with("\"#"))
        return true;
    if (!first.starts_with('{'))
        return false;
    const std::string_view key = withoutJsonSpace(first.substr(1));
    for (const std::string_view channel : {"\"red\"", "\"green\"", "\"blue\"", "\"alpha\""}) {
        if (key.starts_with(channel))
            return true;
    }
    return false;
}

// Named with --from sketch, any JSON object is read, and told why it holds no palette.
bool fitsSketch(const FileStart& start) {
    return withoutJsonSpace(withoutUtf8Mark(start.bytes)).starts_with('{');
}

// The whole file, at most maxTextPaletteSize bytes of it.
std::string wholeText(PaletteInput& input) {
    if (!input.holdsMore(0) || (input.size() && *input.size() > maxTextPaletteSize))
        input.failAt(0, textTooLong());
    std::string text;
    std::array<unsigned char, 64 << 10> chunk{};
    while (const std::size_t read = input.read(chunk.data(), chunk.size())) {
        if (text.size() + read > maxTextPaletteSize)
            input.failAt(maxTextPaletteSize, textTooLong());
        text.append(reinterpret_cast<const char*>(chunk.data()), read);
    }
    return text;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f')
        return (c | 0x20) - 'a' + 10;
    return -1;
}

// "#RRGGBB", in either case.
std::optional<PaletteEntry> hexColour(std::string_view text) {
    if (text.size() != 7 || text[0] != '#')
        return std::nullopt;
    std::array<unsigned char, 3> values{};
    for (std::size_t i = 0; i < 3; ++i) {
        const int high = hexDigit(text[1 + 2 * i]), low = hexDigit(text[2 + 2 * i]);
        if (high < 0 || low < 0)
            return std::nullopt;
        values[i] = static_cast<unsigned char>(high << 4 | low);
    }
    return PaletteEntry{values[0], values[1], values[2]};
}

// The parser's events, taken one by one into the palette: the top object's versions and its
// list of colours, each a string or an object of channels; everything else passed over.
class SketchEvents final : public nlohmann::json_sax<Json> {
public:
    SketchEvents(PaletteInput& input, std::string_view text, PaletteColours& colours)
        : m_input(input), m_text(text), m_colours(colours) {}

    bool sawColours() const { return m_sawColours; }

    bool null() override { return scalar("null"); }
    bool boolean(bool) override { return scalar("true or false"); }
    bool number_integer(number_integer_t value) override {
        return number(static_cast<double>(value));
    }
    bool number_unsigned(number_unsigned_t value) override {
        return number(static_cast<double>(value));
    }
    bool number_float(number_float_t value, const string_t& text) override {
        if (text.size() > maxNumberLength)
            fail("a number of " + std::to_string(text.size()) + " characters, more than " +
                 std::to_string(maxNumberLength));
        return number(value);
    }
    bool binary(binary_t&) override { return scalar("binary"); }

    bool string(string_t& text) override {
        if (m_depth == 1 && m_key == "compatibleVersion")
            checkVersion(text);
        else if (inColourList())
            addColour(hexColourOf(text));
        else
            scalar("a string");
        return true;
    }

    bool start_object(std::size_t) override {
        misplaced("an object");
        enter();
        if (inColour()) {
            m_channels = {};
            m_alpha.reset();
        }
        return true;
    }
    bool end_object() override {
        if (inColour())
            finishColour();
        leave();
        return true;
    }
    bool start_array(std::size_t) override {
        const bool colourList = m_depth == 1 && m_key == "colors";
        if (colourList && m_sawColours)
            fail("it holds two \"colors\" lists");
        if (!colourList)
            misplaced("a list");
        enter();
        if (colourList) {
            m_inColours = true;
            m_sawColours = true;
        }
        return true;
    }
    bool end_array() override {
        if (inColourList())
            m_inColours = false;
        leave();
        return true;
    }
    bool key(string_t& name) override {
        m_key = name;
        return true;
    }

    bool parse_error(std::size_t position, const std::string&,
                     const nlohmann::detail::exception& error) override {
        // "[json.exception.parse_error.101] parse error at line 1, column 2: syntax error
        // while parsing value - invalid literal; last read: '...'": the reason alone, and the
        // file's text from where it broke, quoted as every message quotes a file's text.
        std::string_view reason = error.what();
        if (reason.starts_with('[') && reason.find("] ") != std::string_view::npos)
            reason.remove_prefix(reason.find("] ") + 2);
        if (reason.starts_with("parse error") && reason.find(": ") != std::string_view::npos)
            reason.remove_prefix(reason.find(": ") + 2);
        reason = reason.substr(0, reason.find("; last read"));
        reason = reason.substr(0, reason.find(" parsing '")); // the number, quoted below
        std::size_t offset = std::min(position > 0 ? position - 1 : 0, m_text.size());
        if (reason.starts_with("number overflow")) {
            // Told at the number's last digit: shown from its first.
            while (offset > 0 && std::string_view("0123456789+-.eE").find(m_text[offset - 1]) !=
                                     std::string_view::npos)
                --offset;
        }
        m_input.failAt(offset, "no valid JSON: " + printableText(reason) + ", at " +
                                   quotedText(m_text.substr(offset)));
    }

private:
    // Depth 1 is the top object's members; 2 the colours in the list; 3 a colour's channels.
    bool inColourList() const { return m_inColours && m_depth == 2; }
    bool inColour() const { return m_inColours && m_depth == 3; }

    static bool isChannel(std::string_view key) {
        return key == "red" || key == "green" || key == "blue" || key == "alpha";
    }

    void enter() {
        if (m_depth == maxDepth)
            fail("its values nest more than " + std::to_string(maxDepth) + " deep");
        ++m_depth;
    }
    // A value that closes leaves its object's next key to come, or its list's next value.
    void leave() {
        --m_depth;
        m_key.clear();
    }

    // A value other than a colour list where it stands, before an object or list is entered:
    // refused where the palette needs something else; passed over where nothing is read.
    void misplaced(std::string_view what) {
        if (m_depth == 0 && what != "an object")
            fail("it is JSON, but its top is " + std::string(what) + ", no object");
        if (m_depth == 1 && m_key == "compatibleVersion")
            fail("its compatibleVersion is " + std::string(what) + ", no version string");
        if (m_depth == 1 && m_key == "colors")
            fail("its \"colors\" is " + std::string(what) + ", no list");
        if (inColourList() && what != "an object")
            failColour("it is " + std::string(what) + ", neither \"#RRGGBB\" nor an object");
        if (inColour() && isChannel(m_key))
            failColour("its " + m_key + " is " + std::string(what) + ", no number");
    }
    bool scalar(std::string_view what) {
        misplaced(what);
        return true;
    }

    bool number(double value) {
        if (inColour() && isChannel(m_key)) {
            set(value);
            return true;
        }
        return scalar("a number");
    }

    void set(double value) {
        std::optional<double>& channel = m_key == "red"     ? m_channels[0]
                                         : m_key == "green" ? m_channels[1]
                                         : m_key == "blue"  ? m_channels[2]
                                                            : m_alpha;
        if (channel)
            failColour("its " + m_key + " is given twice");
        channel = value;
    }

    PaletteEntry hexColourOf(std::string_view text) {
        if (const auto colour = hexColour(text))
            return *colour;
        failColour("the string " + quotedText(text) + " is no colour \"#RRGGBB\"");
    }

    void finishColour() {
        static constexpr std::array<std::string_view, 3> names{"red", "green", "blue"};
        for (std::size_t i = 0; i < 3; ++i) {
            if (!m_channels[i])
                failColour("it has no " + std::string(names[i]));
        }
        if (m_alpha)
            m_input.setAlpha(m_colours.size(), unitToByte(*m_alpha));
        addColour(
            {unitToByte(*m_channels[0]), unitToByte(*m_channels[1]), unitToByte(*m_channels[2])});
    }

    void addColour(PaletteEntry colour) {
        if (m_colours.size() == maxPaletteColours)
            fail(tooManyColours());
        m_colours.push_back(colour);
    }

    // "1.4", "2.0": a major version past the newest known is refused, as Sketch refuses it.
    void checkVersion(std::string_view version) {
        int major = 0;
        const char* const end = version.data() + version.size();
        const auto [stop, error] = std::from_chars(version.data(), end, major);
        if (error != std::errc() || (stop != end && *stop != '.'))
            fail("its compatibleVersion " + quotedText(version) + " is no version");
        if (major > newestMajorVersion)
            fail("its compatibleVersion " + quotedText(version) + " is newer than " +
                 std::to_string(newestMajorVersion) + ".0, the newest known");
    }

    [[noreturn]] void fail(const std::string& problem) const {
        throw ConversionError(m_input.name() + ": " + problem);
    }
    [[noreturn]] void failColour(const std::string& problem) const {
        fail("colour " + std::to_string(m_colours.size() + 1) + ": " + problem);
    }

    PaletteInput& m_input;
    std::string_view m_text; // the whole file
    PaletteColours& m_colours;
    int m_depth = 0;   // the objects and lists open
    std::string m_key; // the key of the value under way, in the object under way
    bool m_inColours = false;
    bool m_sawColours = false;
    std::array<std::optional<double>, 3> m_channels; // red, green, blue of the colour under way
    std::optional<double> m_alpha;
};

PaletteColours readSketchPalette(PaletteInput& input) {
    const std::string text = wholeText(input);
    PaletteColours colours;
    SketchEvents events(input, text, colours);
    // Without comments, and strict: nothing may follow the palette's object.
    Json::sax_parse(text, &events, nlohmann::json::input_format_t::json, true, false);
    if (!events.sawColours())
        throw ConversionError(input.name() + ": it holds no \"colors\" list");
    if (colours.empty())
        throw ConversionError(input.name() + ": the palette holds no colours");
    return colours;
}

// `byte`/255 in the fewest digits that read back as the same double: "1", "0.5019607843137255".
std::string unitText(unsigned char byte) {
    std::array<char, 32> digits{};
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), byte / 255.0);
    return std::string(digits.data(), result.ptr);
}

std::string writeSketchPalette(const PaletteColours& colours, const WriteOptions& options) {
    const PaletteExtras none;
    const PaletteExtras& extras = options.extras ? *options.extras : none;
    std::string text = "{\n  \"compatibleVersion\": \"1.4\",\n  \"pluginVersion\": \"1.4\",\n"
                       "  \"colors\": [";
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const PaletteEntry& colour = colours[i];
        text += i == 0 ? "\n" : ",\n";
        text += "    {\"red\": " + unitText(colour.red) + ", \"green\": " + unitText(colour.green) +
                ", \"blue\": " + unitText(colour.blue) +
                ", \"alpha\": " + unitText(extras.alphaOf(i)) + "}";
    }
    text += "\n  ]\n}\n";
    return text;
}

} // namespace

extern const PaletteFormat sketchFormat;
constinit const PaletteFormat sketchFormat =
    makePaletteFormat({.tag = FormatTag::SKETCH,
                       .tagText = "SKETCH",
                       .name = "sketch",
                       .title = "Sketch",
                       .extension = ".sketchpalette",
                       .keeps = {.alpha = true}},
                      {looksSketch, "a JSON object at its start", fitsSketch, readSketchPalette,
                       writeSketchPalette, false});

} // namespace tintmill
