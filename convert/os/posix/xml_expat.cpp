// XML through expat: namespaces resolved by expat itself, everything a palette does not need
// stopped where it starts. A DOCTYPE stops the parse before any declaration in it is read, so
// no entity is ever defined (a billion laughs never expands) and nothing is fetched: the only
// entities left are XML's five and character references.
#include "os/xml_parser.h"

#include <expat.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace tintmill::os {

namespace {

// Between a namespace and a local name in the names expat gives; no name or namespace holds it.
constexpr char namespaceSeparator = '\x01';

// expat takes at most an int's worth at once.
constexpr std::size_t chunkSize = 1 << 20;

struct ParserDeleter {
    void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};

// "namespace\x01local" or "local" as its two parts.
void splitName(const XML_Char* name, std::string_view& namespaceUri, std::string_view& localName) {
    const std::string_view whole(name);
    const std::size_t separator = whole.find(namespaceSeparator);
    if (separator == std::string_view::npos) {
        namespaceUri = {};
        localName = whole;
    } else {
        namespaceUri = whole.substr(0, separator);
        localName = whole.substr(separator + 1);
    }
}

class ExpatReader {
public:
    explicit ExpatReader(XmlHandler& handler) : m_handler(handler) {
        m_parser.reset(XML_ParserCreateNS(nullptr, namespaceSeparator));
        if (!m_parser)
            throw std::bad_alloc();
        XML_Parser parser = m_parser.get();
        XML_SetUserData(parser, this);
        XML_SetElementHandler(parser, &ExpatReader::onStart, &ExpatReader::onEnd);
        XML_SetCharacterDataHandler(parser, &ExpatReader::onText);
        XML_SetStartDoctypeDeclHandler(parser, &ExpatReader::onDoctype);
        XML_SetEntityDeclHandler(parser, &ExpatReader::onEntityDeclaration);
        // Never reached without a DTD; said all the same, so that no setting elsewhere can
        // make expat read a parameter entity or fetch an external one.
        XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
    }

    void read(std::string_view bytes) {
        XML_Parser parser = m_parser.get();
        do {
            const std::size_t size = std::min(bytes.size(), chunkSize);
            const bool last = size == bytes.size();
            const XML_Status status = XML_Parse(parser, bytes.data(), static_cast<int>(size),
                                                last ? XML_TRUE : XML_FALSE);
            if (m_failure)
                std::rethrow_exception(m_failure);
            if (status != XML_STATUS_OK)
                fail(problemOf(XML_GetErrorCode(parser)));
            bytes.remove_prefix(size);
        } while (!bytes.empty());
    }

private:
    static std::string problemOf(XML_Error code) {
        switch (code) {
        case XML_ERROR_UNDEFINED_ENTITY:
            return "it refers to an entity other than XML's five, which no palette needs";
        case XML_ERROR_NO_ELEMENTS:
            return "the document ends before its root element does";
        default:
            return "the document is not well-formed XML";
        }
    }

    [[noreturn]] void fail(const std::string& problem) const {
        throw XmlError("line " + std::to_string(XML_GetCurrentLineNumber(m_parser.get())) + ": " +
                       problem);
    }

    // Stops the parse with `failure`, which read() throws once expat has returned; nothing
    // may be thrown through expat's own frames.
    void stop(std::exception_ptr failure) {
        if (!m_failure)
            m_failure = std::move(failure);
        XML_StopParser(m_parser.get(), XML_FALSE);
    }
    void stopWith(const std::string& problem) {
        try {
            fail(problem);
        } catch (...) {
            stop(std::current_exception());
        }
    }

    template <typename Call> void guard(Call call) {
        if (m_failure)
            return;
        try {
            call();
        } catch (...) {
            stop(std::current_exception());
        }
    }

    static void XMLCALL onStart(void* data, const XML_Char* name, const XML_Char** attributes) {
        auto& self = *static_cast<ExpatReader*>(data);
        if (self.m_failure)
            return;
        if (++self.m_depth > maxXmlDepth) {
            self.stopWith("elements nest more than " + std::to_string(maxXmlDepth) + " deep");
            return;
        }
        self.guard([&] {
            self.m_attributes.clear();
            for (const XML_Char** pair = attributes; pair[0]; pair += 2) {
                XmlAttribute attribute;
                splitName(pair[0], attribute.namespaceUri, attribute.localName);
                attribute.value = pair[1];
                self.m_attributes.push_back(attribute);
            }
            XmlElement element{};
            splitName(name, element.namespaceUri, element.localName);
            element.attributes = self.m_attributes;
            element.depth = self.m_depth;
            self.m_handler.startElement(element);
        });
    }

    static void XMLCALL onEnd(void* data, const XML_Char* name) {
        auto& self = *static_cast<ExpatReader*>(data);
        self.guard([&] {
            XmlElement element{};
            splitName(name, element.namespaceUri, element.localName);
            element.depth = self.m_depth;
            self.m_handler.endElement(element);
        });
        --self.m_depth;
    }

    static void XMLCALL onText(void* data, const XML_Char* text, int length) {
        auto& self = *static_cast<ExpatReader*>(data);
        self.guard(
            [&] { self.m_handler.text(std::string_view(text, static_cast<std::size_t>(length))); });
    }

    static void XMLCALL onDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*,
                                  int) {
        static_cast<ExpatReader*>(data)->stopWith("the document has a DTD, which no palette needs");
    }

    static void XMLCALL onEntityDeclaration(void* data, const XML_Char*, int, const XML_Char*, int,
                                            const XML_Char*, const XML_Char*, const XML_Char*,
                                            const XML_Char*) {
        static_cast<ExpatReader*>(data)->stopWith(
            "the document declares an entity, which no palette needs");
    }

    XmlHandler& m_handler;
    std::unique_ptr<XML_ParserStruct, ParserDeleter> m_parser;
    std::vector<XmlAttribute> m_attributes;
    int m_depth = 0;
    std::exception_ptr m_failure;
};

} // namespace

void readXml(std::string_view bytes, XmlHandler& handler) {
    ExpatReader(handler).read(bytes);
}

} // namespace tintmill::os
