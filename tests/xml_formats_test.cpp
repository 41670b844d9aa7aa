// The XML side of the designers' swatch formats: the system's parser as the formats get it
// (names and namespaces resolved, no DTD, no entity but XML's five, depth bounded, alike on
// every system), and the formats read through it.
#include "os/xml_parser.h"
#include "support/palette_files.h"
#include "tintmill/palette.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace tintmill {
namespace {

namespace fs = std::filesystem;
using os::XmlError;

// Every element, attribute and piece of text the parser gives, one line each, namespaces in
// braces: "2 {urn:d}color name=Black".
class Recorder : public os::XmlHandler {
public:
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
        lines.push_back(std::to_string(element.depth) + " /" + qualified(element));
    }
    void text(std::string_view piece) override {
        if (lines.empty() || !lines.back().starts_with("text "))
            lines.push_back("text ");
        lines.back() += piece;
    }

    std::vector<std::string> lines;

private:
    static std::string qualified(const os::XmlElement& element) {
        if (element.namespaceUri.empty())
            return std::string(element.localName);
        return "{" + std::string(element.namespaceUri) + "}" + std::string(element.localName);
    }
};

std::vector<std::string> elementsOf(std::string_view document) {
    Recorder recorder;
    os::readXml(document, recorder);
    return recorder.lines;
}

// The XmlError reading `document` throws, or "no failure".
std::string xmlFailureOf(std::string_view document) {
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

TEST(XmlParser, givesValuesAndTextAsUtf8WithXmlsEntitiesReplaced) {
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
    const std::u16string units =
        u"<r n=\"&lt;&amp;&gt;&quot;&apos; \u00e9\u20ac\U0001d11e\">a&amp;b "
        u"\u00e9</r>";
    std::string little = "\xff\xfe", big = "\xfe\xff";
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
    test::ScratchFolder folder;
    const fs::path secret = fs::absolute(folder.path() / "secret.xml");
    test::writeFile(secret, "<leak>fetched</leak>");

    std::string laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [\n<!ENTITY lol \"lol\">\n";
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
    EXPECT_EQ(xmlFailureOf("<r>\n&nbsp;</r>"),
              "line 2: it refers to an entity other than XML's five, which no palette needs");
    EXPECT_EQ(xmlFailureOf("<r a='&x;'/>"),
              "line 1: it refers to an entity other than XML's five, which no palette needs");
}

TEST(XmlParser, boundsTheDepth) {
    EXPECT_EQ(elementsOf(nested(os::maxXmlDepth)).size(), 2u * os::maxXmlDepth);
    EXPECT_EQ(xmlFailureOf(nested(os::maxXmlDepth + 1)),
              "line 1: elements nest more than " + std::to_string(os::maxXmlDepth) + " deep");
    // Far deeper than any stack would take, refused as quickly.
    EXPECT_EQ(xmlFailureOf(nested(100'000)),
              "line 1: elements nest more than " + std::to_string(os::maxXmlDepth) + " deep");
}

TEST(XmlParser, refusesWhatIsNotWellFormed) {
    for (const std::string document :
         {"<r></s>", "<r/><r/>", "<r a='1' a='2'/>", "<p:r/>", "<r>\xff</r>", "text"}) {
        SCOPED_TRACE(document);
        EXPECT_EQ(xmlFailureOf(document), "line 1: the document is not well-formed XML");
    }
    for (const std::string document : {"", "<r>", "<?xml version='1.0'?>\n<!-- none -->"})
        EXPECT_EQ(xmlFailureOf(document).substr(6),
                  ": the document ends before its root element does")
            << document;
}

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
    EXPECT_EQ(refuser.started, 1);
}

} // namespace
} // namespace tintmill
