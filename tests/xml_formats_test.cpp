// The XML side of the designers' swatch formats: the system's parser as the formats get it
// (names and namespaces resolved, no DTD, no entity but XML's five, depth bounded, alike on
// every system), and the formats read through it.
#include "os/xml_parser.h"
#include "support/palette_files.h"
#include "tintmill/palette.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace tintmill {
namespace {

namespace fs = std::filesystem;
using os::XmlError;

// Every element, attribute and piece of text the parser gives, one line each, namespaces in
// braces: "2 {urn:d}color name=Black".
class Recorder : public os::XmlHandler {
public:
    // Unprefixed attributes have an empty namespaceUri and so get no braces, even under a default
    // namespace; the xmlns declarations themselves never appear in the expected lines below.
    void startElement(const os::XmlElement& element) override {
        std::string line = std::to_string(element.depth) + " " + qualified(element);
        for (const os::XmlAttribute& attribute : element.attributes) {
            line += " ";
            if (!attribute.namespaceUri.empty())
                line += "{" + std::string(attribute.namespaceUri) + "}";
            line += std::string(attribute.localName) + "=" + std::string(attribute.value);
        }
        lines.push_back(line);
    }
    void endElement(const os::XmlElement& element) override {
        // The "/" before the name marks an end, so the lines show the order in which elements
        // close as well as open.
        lines.push_back(std::to_string(element.depth) + " /" + qualified(element));
    }
    // Consecutive pieces are joined into one "text " line, so however the parser splits a run of
    // text, it compares as one line.
    void text(std::string_view piece) override {
        if (lines.empty() || !lines.back().starts_with("text "))
            lines.push_back("text ");
        lines.back() += piece;
    }

    // Filled in the order in which the parser calls the handler.
    std::vector<std::string> lines;

private:
    static std::string qualified(const os::XmlElement& element) {
        if (element.namespaceUri.empty())
            return std::string(element.localName);
        return "{" + std::string(element.namespaceUri) + "}" + std::string(element.localName);
    }
};

// There is no catch here, so an XmlError ends the test as a failure.
std::vector<std::string> elementsOf(std::string_view document) {
    Recorder recorder;
    os::readXml(document, recorder);
    return recorder.lines;
}

// The XmlError reading `document` throws, or "no failure".
std::string xmlFailureOf(std::string_view document) {
    // Only XmlError is caught; whatever else is thrown passes on to the test.
    Recorder recorder;
    try {
        os::readXml(document, recorder);
    } catch (const XmlError& error) {
        return error.what();
    }
    return "no failure";
}

std::string nested(int depth) {
    std::string document;
    for (int i = 0; i < depth; ++i)
        document += "<e>";
    for (int i = 0; i < depth; ++i)
        document += "</e>";
    return document;
}

// The two documents differ in every prefix, and one uses a default namespace, yet they give the
// same lines: only the bound URIs count. The unprefixed color and name attributes stay without a
// namespace, even on elements that have one.
TEST(XmlParser, resolvesNamespacesWhateverThePrefixes) {
    const std::vector<std::string> expected{
        "1 {urn:t}table {urn:other}kind=a",
        "2 {urn:d}color {urn:d}name=Black color=#000000",
        "2 /{urn:d}color",
        "2 {urn:t}color name=x",
        "2 /{urn:t}color",
        "1 /{urn:t}table",
    };
    EXPECT_EQ(elementsOf(R"(<?xml version="1.0"?><t:table xmlns:t="urn:t" xmlns:o="urn:other" )"
                         R"(o:kind="a"><d:color xmlns:d="urn:d" d:name="Black" color="#000000"/>)"
                         R"(<color xmlns="urn:t" name="x"/></t:table>)"),
              expected);
    EXPECT_EQ(elementsOf(R"(<table xmlns="urn:t" xmlns:z="urn:other" z:kind="a"><q:color )"
                         R"(xmlns:q="urn:d" q:name="Black" color="#000000"></q:color><x:color )"
                         R"(xmlns:x="urn:t" name="x"/></table>)"),
              expected);
}

// Character references, hex and decimal, and the five entities come out as UTF-8. The result is
// the same whether the document is UTF-8 or UTF-16 of either byte order.
TEST(XmlParser, givesValuesAndTextAsUtf8WithXmlsEntitiesReplaced) {
    if (test::underWine())
        GTEST_SKIP() << "Wine's XmlLite stops short in this document, which expat reads whole";
    const std::vector<std::string> expected{
        "1 r n=<&>\"' é€𝄞",
        "text a&b é",
        "1 /r",
    };
    EXPECT_EQ(elementsOf("<r n=\"&lt;&amp;&gt;&quot;&apos; &#xe9;&#8364;\xf0\x9d\x84\x9e\">a&amp;b "
                         "&#233;</r>"),
              expected);
    // The same document in UTF-16, little- and big-endian, each with its byte-order mark.
    const std::string document = "<r n=\"&lt;&amp;&gt;&quot;&apos; \xc3\xa9\xe2\x82\xac\xf0\x9d"
                                 "\x84\x9e\">a&amp;b \xc3\xa9</r>";
    // U+1D11E needs a surrogate pair here, so it is two units, each written below as two bytes.
    const std::u16string units =
        u"<r n=\"&lt;&amp;&gt;&quot;&apos; \u00e9\u20ac\U0001d11e\">a&amp;b "
        u"\u00e9</r>";
    std::string little = "\xff\xfe", big = "\xfe\xff";
    // Little-endian puts the low byte of each unit first, big-endian the high one; each string
    // already starts with its byte-order mark.
    for (const char16_t unit : units) {
        little += {static_cast<char>(unit & 0xff), static_cast<char>(unit >> 8)};
        big += {static_cast<char>(unit >> 8), static_cast<char>(unit & 0xff)};
    }
    EXPECT_EQ(elementsOf(little), expected);
    EXPECT_EQ(elementsOf(big), expected);
    EXPECT_EQ(elementsOf(document), expected);
}

// A DTD is refused where it starts, before any declaration in it is read: a billion laughs
// never expands, and an external entity is never fetched.
TEST(XmlParser, refusesEveryDtdBeforeReadingIt) {
    // The secret file lies where the external entity and the subset point, so fetching it would
    // add a leak element; the empty recorder lines show that nothing was reported at all.
    test::ScratchFolder folder;
    const fs::path secret = fs::absolute(folder.path() / "secret.xml");
    test::writeFile(secret, "<leak>fetched</leak>");

    std::string laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [\n<!ENTITY lol \"lol\">\n";
    // Each entity lol1 to lol9 holds ten references to the one below it, so &lol9; would expand to
    // 10^9 copies of "lol".
    for (int i = 1; i < 10; ++i) {
        laughs += "<!ENTITY lol" + std::to_string(i) + " \"";
        for (int j = 0; j < 10; ++j)
            laughs += "&lol" + (i == 1 ? std::string() : std::to_string(i - 1)) + ";";
        laughs += "\">\n";
    }
    laughs += "]>\n<lolz>&lol9;</lolz>\n";

    const std::string external =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE r [\n<!ENTITY x SYSTEM \"file://" +
        secret.generic_string() + "\">\n]>\n<r>&x;</r>";
    const std::string externalSubset = "<?xml version=\"1.0\"?>\n<!DOCTYPE r SYSTEM \"file://" +
                                       secret.generic_string() + "\">\n<r/>";
    // The last document has a DTD with no declarations at all, and it is refused too.
    for (const std::string& document :
         {laughs, external, externalSubset, std::string("<!DOCTYPE r>\n<r/>")}) {
        SCOPED_TRACE(document.substr(0, 60));
        Recorder recorder;
        try {
            os::readXml(document, recorder);
            ADD_FAILURE() << "no failure";
        } catch (const XmlError& error) {
            const int line = document.starts_with("<?xml") ? 2 : 1;
            EXPECT_EQ(std::string(error.what()),
                      "line " + std::to_string(line) +
                          ": the document has a DTD, which no palette needs");
        }
        EXPECT_EQ(recorder.lines, std::vector<std::string>{});
    }
}

TEST(XmlParser, refusesEntitiesBeyondXmlsFive) {
    EXPECT_EQ(xmlFailureOf("<r a='&x;'/>"),
              "line 1: it refers to an entity other than XML's five, which no palette needs");
    if (test::underWine())
        GTEST_SKIP() << "Wine's XmlLite takes an undeclared entity in text";
    EXPECT_EQ(xmlFailureOf("<r>\n&nbsp;</r>"),
              "line 2: it refers to an entity other than XML's five, which no palette needs");
}

TEST(XmlParser, boundsTheDepth) {
    // At exactly maxXmlDepth, each element gives one start line and one end line and no text, so
    // there are 2 × maxXmlDepth lines.
    EXPECT_EQ(elementsOf(nested(os::maxXmlDepth)).size(), 2u * os::maxXmlDepth);
    // One level past the bound is refused with the same message as 100'000 levels.
    EXPECT_EQ(xmlFailureOf(nested(os::maxXmlDepth + 1)),
              "line 1: elements nest more than " + std::to_string(os::maxXmlDepth) + " deep");
    // Far deeper than any stack would take, refused as quickly.
    EXPECT_EQ(xmlFailureOf(nested(100'000)),
              "line 1: elements nest more than " + std::to_string(os::maxXmlDepth) + " deep");
}

TEST(XmlParser, refusesWhatIsNotWellFormed) {
    for (const std::string document : {"<r></s>", "<r/><r/>"}) {
        SCOPED_TRACE(document);
        // A mismatched end tag and a second root element both count as not well-formed.
        EXPECT_EQ(xmlFailureOf(document), "line 1: the document is not well-formed XML");
    }
    for (const std::string document : {"", "<r>", "<?xml version='1.0'?>\n<!-- none -->"})
        EXPECT_EQ(xmlFailureOf(document).substr(6),
                  ": the document ends before its root element does")
            << document;
    if (test::underWine())
        GTEST_SKIP() << "Wine's XmlLite takes repeated attributes, unbound prefixes, bytes that "
                        "are no UTF-8 and bare text";
    // These run only off Wine: a repeated attribute, an unbound prefix, a byte that is no UTF-8,
    // and text with no root element.
    for (const std::string document : {"<r a='1' a='2'/>", "<p:r/>", "<r>\xff</r>", "text"}) {
        SCOPED_TRACE(document);
        EXPECT_EQ(xmlFailureOf(document), "line 1: the document is not well-formed XML");
    }
}

// The handler's own exception reaches the caller with its type and message, and parsing stops
// there: the root is counted, a throws at depth 2, and b is never started.
TEST(XmlParser, passesOnWhatTheHandlerThrows) {
    class Refuser : public os::XmlHandler {
    public:
        void startElement(const os::XmlElement& element) override {
            if (element.depth == 2)
                throw std::out_of_range("refused at depth 2");
            ++started;
        }
        int started = 0;
    } refuser;
    try {
        os::readXml("<r><a/><b/></r>", refuser);
        ADD_FAILURE() << "no failure";
    } catch (const std::out_of_range& error) {
        EXPECT_EQ(std::string(error.what()), "refused at depth 2");
    }
    // Only the root reached ++started before the throw, so the count is 1.
    EXPECT_EQ(refuser.started, 1);
}

// The formats: documents written here by hand, read through the whole conversion.

// How much of a file detection sees.
constexpr std::size_t startLength = 1024;

const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// `bytes` read from memory as the file p.<extension of `named`>, its format told by content
// unless `named`.
ReadResult readBytes(const std::string& bytes, std::optional<FormatTag> from,
                     FormatTag named = FormatTag::SCRIBUS) {
    // With from empty, the format is told by content. The default SCRIBUS names the file p.xml, as
    // the messages below show.
    return readPalette({.path = "p" + std::string(formatInfo(named).extension), .bytes = bytes},
                       from);
}

// The message of the ConversionError that reading `bytes` throws.
std::string readFailure(const std::string& bytes, std::optional<FormatTag> from = std::nullopt,
                        FormatTag named = FormatTag::SCRIBUS) {
    return test::failureOf([&] { readBytes(bytes, from, named); });
}

// Converts with the palette name "converted" and keeps only the bytes written.
std::string convertedBytes(const std::string& bytes, FormatTag from, FormatTag to) {
    return convertPalette({.path = "p" + std::string(formatInfo(from).extension), .bytes = bytes},
                          from, to, {.name = "converted"})
        .bytes;
}

// A palette's name and its colours' names.
PaletteExtras namedExtras(std::string name, std::vector<std::string> names) {
    PaletteExtras extras;
    extras.name = std::move(name);
    extras.names = std::move(names);
    return extras;
}

// A name of each UTF-8 length, one to four bytes.
const std::vector<std::string> utf8Names{"Black", "Gr\u00fcn", "\u9752", "Palette \U0001F3A8"};

// Prefix names carry no meaning here: in the last case the colours' prefix is even "office", bound
// to a drawing namespace, and the root may sit in the default namespace.
TEST(Soc, ReadsEveryGenerationOfNamespacesWhateverThePrefixes) {
    const std::string office2000 = "http://openoffice.org/2000/office";
    const std::string office2004 = "http://openoffice.org/2004/office";
    const std::string draw2000 = "http://openoffice.org/2000/drawing";
    const std::string drawOasis = "urn:oasis:names:tc:opendocument:xmlns:drawing:1.0";
    // The office namespace, the drawing one, the root's prefix ("" for the default namespace)
    // and the colours'.
    const std::vector<std::tuple<std::string, std::string, std::string, std::string>> cases{
        {office2000, draw2000, "office", "draw"},
        {office2004, drawOasis, "ooo", "draw"},
        {office2000, drawOasis, "", "d"},
        {office2004, draw2000, "t", "office"},
    };
    for (const auto& [office, draw, rootPrefix, prefix] : cases) {
        const std::string root = rootPrefix.empty() ? "color-table" : rootPrefix + ":color-table";
        // For the default namespace, the office URI is declared with a bare xmlns.
        const std::string officeDeclaration = rootPrefix.empty() ? "xmlns" : "xmlns:" + rootPrefix;
        const std::string colour = "<" + prefix + ":color " + prefix + ":name=\"";
        std::string document = declaration + "<!-- from a hand -->\n<" + root + " " +
                               officeDeclaration + "=\"" + office + "\" xmlns:" + prefix + "=\"" +
                               draw + "\" xmlns:other=\"urn:other\">\n";
        document += "  " + colour + utf8Names[0] + "\" " + prefix + ":color=\"#000000\"/>\n";
        document += "  " + colour + utf8Names[1] + "\" " + prefix + ":color=\"#00FF00\"/>\n";
        // Skipped: a colour of another namespace, and what lies deeper than the colours.
        document += "  <other:color other:name=\"x\" other:color=\"#123456\"/>\n";
        // Spaces around the value are allowed, giving 0 0 255, and the colour nested inside this
        // one is skipped.
        document += "  " + colour + utf8Names[2] + "\" " + prefix + ":color=\" #0000ff \">" + "<" +
                    prefix + ":color " + prefix + ":name=\"inner\" " + prefix +
                    ":color=\"#654321\"/></" + prefix + ":color>\n";
        // A repeat is kept, as is a colour named as its value (which is no name).
        document += "  " + colour + utf8Names[3] + "\" " + prefix + ":color=\"#000000\"/>\n";
        // A name equal to the colour's own value reads back as the empty name.
        document += "  " + colour + "#ff8000\" " + prefix + ":color=\"#ff8000\"/>\n";
        document += "</" + root + ">\n";
        SCOPED_TRACE(document);

        const ReadResult read = readBytes(document, std::nullopt, FormatTag::SOC);
        EXPECT_EQ(read.format, FormatTag::SOC);
        // There are five colours: the other namespace's colour and the inner one are not among
        // them, and the repeated black is kept.
        EXPECT_EQ(read.colours,
                  (PaletteColours{{0, 0, 0}, {0, 255, 0}, {0, 0, 255}, {0, 0, 0}, {255, 128, 0}}));
        std::vector<std::string> names = utf8Names;
        names.push_back("");
        EXPECT_EQ(read.extras.names, names);
        // These files hold no palette name, so it reads as empty.
        EXPECT_EQ(read.extras.name, "");
    }
}

// A root of the right name in another namespace is no colour table, whether the start shows
// it or the reading finds it (a root whose tag runs past the start).
TEST(Soc, TellsTheRootByItsNamespace) {
    const std::string colour =
        "<draw:color xmlns:draw=\"http://openoffice.org/2000/drawing\" draw:name=\"a\" "
        "draw:color=\"#010203\"/>";
    // Here the namespace shows within the start, so detection itself refuses the file, naming the
    // root and its namespace.
    const std::string wrong = declaration + "<office:color-table xmlns:office=\"urn:not-office\">" +
                              colour + "</office:color-table>";
    EXPECT_EQ(readFailure(wrong, std::nullopt, FormatTag::SOC),
              "p.soc is an XML file, but no palette format: its root element is color-table, "
              "in the namespace urn:not-office; tintmill-convert --help lists the formats it "
              "reads");

    // LibreOffice's older files declare some twenty namespaces on the root; where the office
    // one comes past the start, the root is taken on its name, and reading tells.
    std::string declarations;
    // Adds declarations until they alone fill startLength bytes, which pushes the office
    // declaration past what detection sees.
    for (int i = 0; declarations.size() < startLength; ++i)
        declarations +=
            " xmlns:n" + std::to_string(i) + "=\"urn:namespace:" + std::to_string(i) + "\"";
    for (const std::string office : {"http://openoffice.org/2000/office", "urn:not-office"}) {
        const std::string late = declaration + "<office:color-table" + declarations +
                                 " xmlns:office=\"" + office + "\">" + colour +
                                 "</office:color-table>";
        // Taken on its name alone, a root in the wrong namespace is refused by the reader, with a
        // shorter message than detection's.
        if (office == "urn:not-office") {
            EXPECT_EQ(readFailure(late, std::nullopt, FormatTag::SOC),
                      "p.soc: its root element is no LibreOffice color-table");
        } else {
            const ReadResult read = readBytes(late, std::nullopt, FormatTag::SOC);
            EXPECT_EQ(read.format, FormatTag::SOC);
            EXPECT_EQ(read.colours, (PaletteColours{{1, 2, 3}}));
        }
    }
}

TEST(Soc, IsWrittenInTodaysLibreOfficeForm) {
    const PaletteExtras extras =
        namedExtras("", {"Gr\u00fcn <&> \"quoted\"\tand\ttabbed", "", "\U0001F3A8"});
    // The options' name "ignored" appears nowhere, because the written form holds no palette name.
    const std::string written =
        paletteBytes({{0, 255, 0}, {255, 128, 0}, {1, 2, 3}}, FormatTag::SOC,
                     WriteOptions{.name = "ignored", .extras = &extras});
    // <, &, > and the quote become entities, and each tab becomes &#9;, since a literal tab in an
    // attribute value reads back as a space. The empty name is written as the colour's value.
    EXPECT_EQ(written,
              declaration +
                  "<ooo:color-table "
                  "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                  "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
                  "xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
                  "xmlns:svg=\"http://www.w3.org/2000/svg\" "
                  "xmlns:ooo=\"http://openoffice.org/2004/office\">\n"
                  "<draw:color draw:name=\"Gr\u00fcn &lt;&amp;&gt; &quot;quoted&quot;&#9;and&#9;"
                  "tabbed\" draw:color=\"#00ff00\"/>\n"
                  "<draw:color draw:name=\"#ff8000\" draw:color=\"#ff8000\"/>\n"
                  "<draw:color draw:name=\"\U0001F3A8\" draw:color=\"#010203\"/>\n"
                  "</ooo:color-table>\n");
    if (test::underWine())
        GTEST_SKIP() << "Wine's XmlLite reads a tab written as &#9; in an attribute as a space";
    const ReadResult back = readBytes(written, FormatTag::SOC, FormatTag::SOC);
    // The names come back as given; the second is empty again because it was written as its value.
    EXPECT_EQ(back.extras.names, extras.names);
}

struct ScribusCase {
    std::string attributes;
    PaletteEntry colour;
};

TEST(Scribus, ReadsEveryFormOfColour) {
    // For #e5000066, c = 229 and k = 102, so red is 255 × 26/255 × 153/255 ≈ 15.6, which gives 16;
    // green and blue are 255 × 153/255 = 153. In the newer form, C=100 K=50 gives 127.5 for green,
    // rounded to 128. A K attribute overrides the K of a CMYK beside it: K=20 gives 255 × 0.8 =
    // 204.
    const std::vector<ScribusCase> cases{
        {"RGB=\"#ff8000\"", {255, 128, 0}},
        {"RGB=\"#EFDECD\"", {0xef, 0xde, 0xcd}},
        // Inks of 255: 255 x (1 - c/255) x (1 - k/255).
        {"CMYK=\"#00000000\"", {255, 255, 255}},
        {"CMYK=\"#000000ff\"", {0, 0, 0}},
        {"CMYK=\"#e5000066\"", {16, 153, 153}},
        // Both: the RGB, in either order.
        {"CMYK=\"#ffffffff\" RGB=\"#010203\"", {1, 2, 3}},
        {"RGB=\"#010203\" CMYK=\"#ffffffff\"", {1, 2, 3}},
        // Spot and registration colours are their colour.
        {"Spot=\"1\" Register=\"1\" CMYK=\"#ff000000\"", {0, 255, 255}},
        // The newer form: its values, 0 to 255 and 0 to 100, a value left out 0.
        {"SPACE=\"RGB\" R=\"255\" G=\"127.6\" B=\"0\"", {255, 128, 0}},
        {"SPACE=\"CMYK\" C=\"100\" M=\"0\" Y=\"0\" K=\"50\"", {0, 128, 128}},
        {"SPACE=\"CMYK\" CMYK=\"#00000003\" K=\"20\"", {204, 204, 204}},
        // A SPACE beside only the older attributes is read through those.
        {"SPACE=\"CMYK\" CMYK=\"#00000033\"", {204, 204, 204}},
        {"SPACE=\"RGB\" RGB=\"#0a0b0c\"", {10, 11, 12}},
        // Lab under D50: white, and the middle gray that sRGB holds as 119.
        {"SPACE=\"Lab\" L=\"100\" A=\"0\" B=\"0\"", {255, 255, 255}},
        {"SPACE=\"Lab\" L=\"50\" A=\"0\" B=\"0\"", {119, 119, 119}},
    };
    // Each colour is named c plus its index, so the names check the order; the Gradient after them
    // is no colour and must be skipped.
    std::string document = declaration + "<SCRIBUSCOLORS Name=\"Forms\">\n";
    PaletteColours expected;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        document += "  <COLOR NAME=\"c" + std::to_string(i) + "\" " + cases[i].attributes + "/>\n";
        expected.push_back(cases[i].colour);
    }
    document += "  <Gradient Name=\"skipped\"><CSTOP RAMP=\"0\" NAME=\"Black\"/></Gradient>\n";
    document += "</SCRIBUSCOLORS>\n";
    const ReadResult read = readBytes(document, std::nullopt);
    EXPECT_EQ(read.format, FormatTag::SCRIBUS);
    // ASSERT, so the indexing below never runs past the colours that were read.
    ASSERT_EQ(read.colours.size(), expected.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(read.colours[i], expected[i]) << cases[i].attributes;
        EXPECT_EQ(read.extras.names[i], "c" + std::to_string(i));
    }
    EXPECT_EQ(read.extras.name, "Forms");
}

TEST(Scribus, TakesThePalettesNameInEitherCase) {
    // The palette's name is read from Name or NAME; with neither, it is empty.
    for (const std::string name : {"Name", "NAME"}) {
        const std::string document = declaration + "<SCRIBUSCOLORS " + name + "=\"" + utf8Names[3] +
                                     "\"><COLOR NAME=\"a\" RGB=\"#000000\"/>" + "</SCRIBUSCOLORS>";
        EXPECT_EQ(readBytes(document, std::nullopt).extras.name, utf8Names[3]) << name;
    }
    const std::string unnamed =
        declaration + "<SCRIBUSCOLORS><COLOR NAME=\"a\" RGB=\"#000000\"/></SCRIBUSCOLORS>";
    EXPECT_EQ(readBytes(unnamed, std::nullopt).extras.name, "");
}

TEST(Scribus, RefusesAColourItCannotRead) {
    // Each bad COLOR follows one good one, so every message calls it colour 2, counting from 1.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"NAME=\"a\"", "colour 2: holds no RGB, CMYK or SPACE with its values"},
        {"RGB=\"ff8000\"", "colour 2: its RGB \"ff8000\" is no #rrggbb"},
        {"RGB=\"#ff80001\"", "colour 2: its RGB \"#ff80001\" is no #rrggbb"},
        {"CMYK=\"#ff8000\"", "colour 2: its CMYK \"#ff8000\" is no #ccmmyykk"},
        {"SPACE=\"RGB\" R=\"256\"", "colour 2: its R \"256\" lies outside 0 to 255"},
        {"SPACE=\"CMYK\" K=\"-1\"", "colour 2: its K \"-1\" lies outside 0 to 100"},
        {"SPACE=\"Lab\" L=\"fifty\"", "colour 2: its L \"fifty\" is no number"},
    };
    for (const auto& [attributes, problem] : cases) {
        const std::string document = declaration +
                                     "<SCRIBUSCOLORS><COLOR RGB=\"#000000\"/><COLOR " + attributes +
                                     "/></SCRIBUSCOLORS>";
        EXPECT_EQ(readFailure(document), "p.xml: " + problem) << attributes;
    }
    // A palette with a name but no COLOR is refused outright.
    EXPECT_EQ(readFailure(declaration + "<SCRIBUSCOLORS Name=\"empty\"/>"),
              "p.xml: the palette holds no colours");
}

TEST(Scribus, IsWrittenWithNamesAndRgb) {
    const PaletteExtras extras = namedExtras("Gr\u00fcn & co", {"", "\u9752"});
    // The extras' name is written, not the options' "file", with & escaped. RGB comes before NAME,
    // and the empty name becomes the colour's value.
    EXPECT_EQ(paletteBytes({{255, 128, 0}, {1, 2, 3}}, FormatTag::SCRIBUS,
                           WriteOptions{.name = "file", .extras = &extras}),
              declaration + "<SCRIBUSCOLORS Name=\"Gr\u00fcn &amp; co\">\n"
                            " <COLOR RGB=\"#ff8000\" NAME=\"#ff8000\"/>\n"
                            " <COLOR RGB=\"#010203\" NAME=\"\u9752\"/>\n"
                            "</SCRIBUSCOLORS>\n");
}

// Names, the palette's name where both hold it, and every byte, through GIMP and back.
TEST(XmlFormats, RoundTripsThroughGimpKeepNames) {
    // Through GIMP's format the colours and names survive, and converting back gives the first
    // bytes exactly, as does converting a format to itself.
    const PaletteColours colours{{0, 0, 0}, {0, 255, 0}, {0, 0, 255}, {0, 0, 0}, {255, 128, 0}};
    std::vector<std::string> names = utf8Names;
    names.push_back("");
    const PaletteExtras extras = namedExtras("Designer's \U0001F3A8", names);
    for (const FormatTag tag : {FormatTag::SOC, FormatTag::SCRIBUS}) {
        SCOPED_TRACE(std::string(formatInfo(tag).name));
        const std::string written =
            paletteBytes(colours, tag, WriteOptions{.name = "file", .extras = &extras});
        // convertedBytes names the file with the source format's extension, so each reading is
        // told the right format.
        const std::string gimp = convertedBytes(written, tag, FormatTag::GPL);
        const ReadResult viaGimp = readBytes(gimp, FormatTag::GPL, FormatTag::GPL);
        EXPECT_EQ(viaGimp.colours, colours);
        EXPECT_EQ(viaGimp.extras.names, names);
        EXPECT_EQ(convertedBytes(gimp, FormatTag::GPL, tag), written);
        EXPECT_EQ(convertedBytes(written, tag, tag), written);
    }
}

// Characters XML cannot hold (a zero, other controls, U+FFFF, ill-formed UTF-8) are written as
// U+FFFD, in every XML format alike, so that what is written reads back and writes again the same.
TEST(XmlFormats, NamesXmlCannotHoldAreWrittenAsReplacements) {
    const std::string r = "\uFFFD";
    // The length 3 keeps the zero inside the string, and "a\x01" "b" is split so that the escape
    // does not take b as another hex digit.
    const PaletteExtras extras = namedExtras(std::string("p\0q", 3), {"a\x01"
                                                                      "b",
                                                                      "c\uFFFF", "\xFF"});
    const PaletteExtras expected = namedExtras("p" + r + "q", {"a" + r + "b", "c" + r, r});
    const PaletteColours colours{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    // KPL joins the two formats here; the palette name is checked only where the format keeps one.
    for (const FormatTag tag : {FormatTag::SOC, FormatTag::SCRIBUS, FormatTag::KPL}) {
        SCOPED_TRACE(std::string(formatInfo(tag).name));
        const std::string written =
            paletteBytes(colours, tag, WriteOptions{.name = "file", .extras = &extras});
        const ReadResult read = readBytes(written, tag, tag);
        EXPECT_EQ(read.extras.names, expected.names);
        if (formatInfo(tag).keeps.paletteName) {
            EXPECT_EQ(read.extras.name, expected.name);
        }
        // Writing what was read gives the same bytes again, so the replacement is stable.
        EXPECT_EQ(paletteBytes(colours, tag, WriteOptions{.name = "file", .extras = &read.extras}),
                  written);
    }
}

// Hostile documents, each in a file that would otherwise be a palette: refused through the
// whole conversion, before anything in them is expanded or fetched.
TEST(XmlFormats, RefusesHostileDocuments) {
    test::ScratchFolder folder;
    // A palette that would be read in place of the document's own if the external entity or subset
    // were fetched.
    const fs::path palette = fs::absolute(folder.path() / "fetched.xml");
    test::writeFile(palette,
                    declaration + "<SCRIBUSCOLORS><COLOR RGB=\"#010203\"/></SCRIBUSCOLORS>");
    const std::string colours = "<COLOR NAME=\"&x;\" RGB=\"#000000\"/>";

    // Thirty levels of ten references each, so x would expand to 10^30 copies of "ha".
    std::string laughs = declaration + "<!DOCTYPE SCRIBUSCOLORS [\n<!ENTITY x0 \"ha\">\n";
    for (int i = 1; i <= 30; ++i) {
        laughs += "<!ENTITY x" + std::to_string(i) + " \"";
        for (int j = 0; j < 10; ++j)
            laughs += "&x" + std::to_string(i - 1) + ";";
        laughs += "\">\n";
    }
    laughs += "<!ENTITY x \"&x30;\">\n]>\n<SCRIBUSCOLORS>" + colours + "</SCRIBUSCOLORS>\n";
    const std::string external =
        declaration + "<!DOCTYPE SCRIBUSCOLORS [\n<!ENTITY x SYSTEM \"file://" +
        palette.generic_string() + "\">\n]>\n<SCRIBUSCOLORS>" + colours + "</SCRIBUSCOLORS>\n";
    const std::string dtd = declaration + "<!DOCTYPE SCRIBUSCOLORS SYSTEM \"file://" +
                            palette.generic_string() + "\">\n<SCRIBUSCOLORS>" +
                            "<COLOR RGB=\"#000000\"/></SCRIBUSCOLORS>\n";
    // The root, maxXmlDepth − 1 colours and x nest maxXmlDepth + 1 deep, one past the bound, which
    // the message gives as 64.
    std::string deep = declaration + "<SCRIBUSCOLORS>";
    for (int i = 1; i < os::maxXmlDepth; ++i)
        deep += "<COLOR RGB=\"#000000\">";
    deep += "<x/>";

    const std::vector<std::pair<std::string, std::string>> cases{
        {laughs, "p.xml, line 2: the document has a DTD, which no palette needs"},
        {external, "p.xml, line 2: the document has a DTD, which no palette needs"},
        {dtd, "p.xml, line 2: the document has a DTD, which no palette needs"},
        {deep, "p.xml, line 2: elements nest more than 64 deep"},
        {declaration + "<SCRIBUSCOLORS>" + colours + "</SCRIBUSCOLORS>",
         "p.xml, line 2: it refers to an entity other than XML's five, which no palette needs"},
        {declaration + "<SCRIBUSCOLORS><COLOR RGB=\"#000000\"/>",
         "p.xml, line 2: the document ends before its root element does"},
    };
    // The same text as the last case, so that the Wine check below can recognise it.
    const std::string unclosed = declaration + "<SCRIBUSCOLORS><COLOR RGB=\"#000000\"/>";
    for (const auto& [document, message] : cases) {
        SCOPED_TRACE(document.substr(0, 80));
        // Wine's XmlLite gives the last element again at the end of an unclosed root, so
        // the format's own check speaks first.
        if (test::underWine() && document == unclosed)
            continue;
        // Each document is refused the same way when its format is given and through a whole
        // conversion; it is also refused when told by content, with the laughs as the one
        // exception.
        EXPECT_EQ(readFailure(document, FormatTag::SCRIBUS), message);
        EXPECT_EQ(
            test::failureOf([&] { convertedBytes(document, FormatTag::SCRIBUS, FormatTag::GPL); }),
            message);
        // Told by content, where the start shows the root (the laughs' DTD hides it).
        EXPECT_EQ(readFailure(document),
                  document == laughs
                      ? "p.xml is an XML file, but no palette format: it begins with a DTD, "
                        "which no palette needs; tintmill-convert --help lists the formats it "
                        "reads"
                      : message);
    }

    // A file larger than any XML palette is refused before it is read.
    std::string large = declaration + "<SCRIBUSCOLORS>";
    // One byte past 16 MiB, padded with spaces, is already too large; the message puts it at
    // offset 0, before any parsing.
    large.resize((16u << 20) + 1, ' ');
    EXPECT_EQ(readFailure(large),
              "p.xml, offset 0: it is larger than 16 MiB, more than any XML palette");
    // Placed after every check, so those checks run under Wine too before the test is marked as
    // skipped.
    if (test::underWine())
        GTEST_SKIP() << "Wine's XmlLite reads on past an unclosed root: not checked there";
}

// Detection finds no palette, and the conversion names what the file is. The cases are an SVG
// picture told by its namespace, a root that differs only in letter case, one in another
// namespace, and a root past the first 1024 bytes.
TEST(XmlFormats, XmlThatIsNoPaletteIsSaidToBeSo) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {declaration + "<svg xmlns=\"http://www.w3.org/2000/svg\"/>",
         "an SVG picture, but no palette format: its root element is svg, in the namespace "
         "http://www.w3.org/2000/svg"},
        {"<scribuscolors/>",
         "an XML file, but no palette format: its root element is scribuscolors"},
        {"<SCRIBUSCOLORS xmlns=\"urn:other\"/>",
         "an XML file, but no palette format: its root element is SCRIBUSCOLORS, in the "
         "namespace urn:other"},
        {declaration + "<!--" + std::string(startLength, 'x') + "-->\n<SCRIBUSCOLORS/>",
         "an XML file, but no palette format: its root element does not begin within its first "
         "1024 bytes"},
    };
    for (const auto& [document, description] : cases) {
        SCOPED_TRACE(document.substr(0, 80));
        EXPECT_EQ(detectPaletteFormat({.path = "p.xml", .bytes = document}), std::nullopt);
        EXPECT_EQ(test::failureOf([&] {
                      convertPalette({.path = "p.xml", .bytes = document}, std::nullopt,
                                     FormatTag::GPL, {});
                  }),
                  "p.xml is " + description +
                      "; tintmill-convert --help lists the formats it reads");
    }
}

} // namespace
} // namespace tintmill
