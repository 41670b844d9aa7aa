// XML through XmlLite, Windows' own pull parser: DTDs prohibited (so no entity but XML's five,
// and nothing fetched: no resolver either), depth bounded by the parser and counted here, so
// that the handler sees what expat gives on Linux: names and namespaces resolved, values and
// text as UTF-8, namespace declarations not among the attributes.
//
// MinGW ships xmllite.h but no import library for it: CreateXmlReader is taken from the
// system's own xmllite.dll, loaded from System32 alone.
#include "os/xml_parser.h"

#include <windows.h>

#include <objbase.h>
#include <xmllite.h>

#include <algorithm>
#include <climits>
#include <deque>
#include <new>
#include <string>
#include <vector>

namespace tintmill::os {

namespace {

using CreateReader = HRESULT(WINAPI*)(REFIID, void**, IMalloc*);

// The namespace of the xmlns attributes, which expat does not report as attributes.
constexpr std::wstring_view xmlnsNamespace = L"http://www.w3.org/2000/xmlns/";

template <typename Interface> class Com {
public:
    Com() = default;
    Com(const Com&) = delete;
    Com& operator=(const Com&) = delete;
    ~Com() {
        if (m_pointer)
            m_pointer->Release();
    }
    Interface** out() { return &m_pointer; }
    Interface* operator->() const { return m_pointer; }
    Interface* get() const { return m_pointer; }

private:
    Interface* m_pointer = nullptr;
};

CreateReader createReader() {
    static const CreateReader create = [] {
        const HMODULE library =
            LoadLibraryExW(L"xmllite.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (!library)
            return CreateReader{};
        return reinterpret_cast<CreateReader>(
            reinterpret_cast<void*>(GetProcAddress(library, "CreateXmlReader")));
    }();
    if (!create)
        throw XmlError("line 1: Windows' XML reader (xmllite.dll) cannot be loaded");
    return create;
}

std::string utf8Of(const WCHAR* text, UINT length) {
    if (length == 0)
        return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0,
                                         nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), utf8.data(), size, nullptr,
                        nullptr);
    return utf8;
}

class XmlLiteReader {
public:
    explicit XmlLiteReader(XmlHandler& handler) : m_handler(handler) {}

    void read(std::string_view bytes) {
        if (bytes.size() > UINT_MAX)
            throw XmlError("line 1: the document is too large");
        // A stream over a copy in global memory (ole32's, which the PNG codec uses too), which
        // the stream frees.
        const HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, bytes.empty() ? 1 : bytes.size());
        if (!memory)
            throw std::bad_alloc();
        if (void* const into = ::GlobalLock(memory)) {
            std::copy(bytes.begin(), bytes.end(), static_cast<char*>(into));
            ::GlobalUnlock(memory);
        }
        Com<IStream> stream;
        if (FAILED(::CreateStreamOnHGlobal(memory, TRUE, stream.out()))) {
            ::GlobalFree(memory);
            throw std::bad_alloc();
        }
        // The stream is as long as the document, not the block GlobalAlloc may round up.
        ULARGE_INTEGER size{};
        size.QuadPart = bytes.size();
        check(stream->SetSize(size));
        check(createReader()(__uuidof(IXmlReader), reinterpret_cast<void**>(m_reader.out()),
                             nullptr));
        check(m_reader->SetProperty(XmlReaderProperty_DtdProcessing, DtdProcessing_Prohibit));
        check(m_reader->SetProperty(XmlReaderProperty_XmlResolver, 0));
        // One deeper than ours, so that the depth is refused by the count below, at the same
        // element on every parser.
        check(m_reader->SetProperty(XmlReaderProperty_MaxElementDepth, maxXmlDepth + 1));
        check(m_reader->SetInput(stream.get()));

        bool rootSeen = false;
        XmlNodeType type = XmlNodeType_None;
        HRESULT result;
        // Every node takes a byte of the document at least. Wine's XmlLite, at the end of a
        // document whose root is left open, gives its last element again and again: more
        // nodes than bytes is that, and ends the reading.
        std::size_t nodes = 0;
        while ((result = m_reader->Read(&type)) == S_OK) {
            if (++nodes > bytes.size())
                fail("the document ends before its root element does");
            switch (type) {
            case XmlNodeType_Element:
                rootSeen = true;
                startElement();
                break;
            case XmlNodeType_EndElement:
                endElement();
                break;
            case XmlNodeType_Text:
            case XmlNodeType_CDATA:
            case XmlNodeType_Whitespace:
                if (m_depth > 0)
                    m_handler.text(currentValue());
                break;
            case XmlNodeType_DocumentType:
                fail("the document has a DTD, which no palette needs");
            default:
                break;
            }
        }
        check(result);
        if (!rootSeen || m_depth > 0)
            fail("the document ends before its root element does");
    }

private:
    void startElement() {
        if (++m_depth > maxXmlDepth)
            fail("elements nest more than " + std::to_string(maxXmlDepth) + " deep");
        const bool empty = m_reader->IsEmptyElement();
        m_strings.clear();
        std::vector<XmlAttribute> attributes;
        for (HRESULT more = m_reader->MoveToFirstAttribute(); more == S_OK;
             more = m_reader->MoveToNextAttribute()) {
            check(more);
            const WCHAR* uri = nullptr;
            UINT uriLength = 0;
            check(m_reader->GetNamespaceUri(&uri, &uriLength));
            if (std::wstring_view(uri, uriLength) == xmlnsNamespace)
                continue;
            XmlAttribute attribute;
            attribute.namespaceUri = keep(utf8Of(uri, uriLength));
            attribute.localName = keep(currentLocalName());
            attribute.value = keep(currentValue());
            attributes.push_back(attribute);
        }
        check(m_reader->MoveToElement());
        XmlElement element{};
        element.namespaceUri = keep(currentNamespace());
        element.localName = keep(currentLocalName());
        element.attributes = attributes;
        element.depth = m_depth;
        m_handler.startElement(element);
        if (empty) {
            element.attributes = {};
            m_handler.endElement(element);
            --m_depth;
        }
    }

    void endElement() {
        XmlElement element{};
        const std::string uri = currentNamespace();
        const std::string localName = currentLocalName();
        element.namespaceUri = uri;
        element.localName = localName;
        element.depth = m_depth;
        m_handler.endElement(element);
        --m_depth;
    }

    std::string currentNamespace() {
        const WCHAR* text = nullptr;
        UINT length = 0;
        check(m_reader->GetNamespaceUri(&text, &length));
        return utf8Of(text, length);
    }
    std::string currentLocalName() {
        const WCHAR* text = nullptr;
        UINT length = 0;
        check(m_reader->GetLocalName(&text, &length));
        return utf8Of(text, length);
    }
    std::string currentValue() {
        const WCHAR* text = nullptr;
        UINT length = 0;
        check(m_reader->GetValue(&text, &length));
        return utf8Of(text, length);
    }

    // The strings of the current element, which its views point into while the handler runs.
    std::string_view keep(std::string text) { return m_strings.emplace_back(std::move(text)); }

    void check(HRESULT result) const {
        if (SUCCEEDED(result))
            return;
        const auto code = static_cast<unsigned long>(result);
        if (result == E_OUTOFMEMORY)
            throw std::bad_alloc();
        if (code == WC_E_DTDPROHIBITED)
            fail("the document has a DTD, which no palette needs");
        if (code == SC_E_MAXELEMENTDEPTH)
            fail("elements nest more than " + std::to_string(maxXmlDepth) + " deep");
        if (code == WC_E_UNDECLAREDENTITY)
            fail("it refers to an entity other than XML's five, which no palette needs");
        if (code == MX_E_INPUTEND)
            fail("the document ends before its root element does");
        fail("the document is not well-formed XML");
    }

    [[noreturn]] void fail(const std::string& problem) const {
        UINT line = 1;
        if (m_reader.get() && FAILED(m_reader->GetLineNumber(&line)))
            line = 1;
        throw XmlError("line " + std::to_string(line) + ": " + problem);
    }

    XmlHandler& m_handler;
    Com<IXmlReader> m_reader;
    std::deque<std::string> m_strings; // a deque, so that a view stays put as more are kept
    int m_depth = 0;
};

} // namespace

void readXml(std::string_view bytes, XmlHandler& handler) {
    XmlLiteReader(handler).read(bytes);
}

} // namespace tintmill::os
