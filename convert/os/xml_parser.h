// Reading an XML document through the system's parser (expat on Linux, XmlLite on Windows),
// element by element; what the elements mean as a palette is the format's, not this.
// Internal.
//
// Whatever the parser could do, the document gets only what a palette file needs: no DTD
// (and so no entity but XML's five, and nothing fetched from outside), at most maxXmlDepth
// elements deep, names and namespaces resolved, both systems alike.
#pragma once

#ifndef TINTMILL_CONVERT_INTERNALS
#error "internal to the conversion library; programs include its headers in tintmill/"
#endif

#include <cstddef>
#include <span>
#include <stdexcept>
#include <string_view>

namespace tintmill::os {

inline constexpr int maxXmlDepth = 64;

struct XmlAttribute {
    std::string_view namespaceUri; // empty for none (attributes without a prefix have none)
    std::string_view localName;
    std::string_view value; // entities and character references replaced, as UTF-8
};

struct XmlElement {
    std::string_view namespaceUri; // empty for none
    std::string_view localName;
    std::span<const XmlAttribute> attributes;
    int depth; // 1 for the root
};

// What a format does with the elements, in document order; each view lasts for the call.
class XmlHandler {
public:
    virtual ~XmlHandler() = default;
    virtual void startElement(const XmlElement& element) = 0;
    virtual void endElement(const XmlElement& element) { static_cast<void>(element); }
    // Character data inside the current element, in one or more pieces, as UTF-8.
    virtual void text(std::string_view piece) { static_cast<void>(piece); }
};

// Why a document cannot be read, as a user reads it, without the file's name: "line 3:
// the document has a DTD, which no palette needs".
class XmlError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads the whole document in `bytes` (UTF-8, or UTF-16 with its byte-order mark), telling
// `handler` of each element. Throws XmlError for a document that is not well formed, that has
// a DTD or an entity beyond the five, or that nests deeper than maxXmlDepth; and whatever
// `handler` throws, unchanged.
void readXml(std::string_view bytes, XmlHandler& handler);

} // namespace tintmill::os
