// PNG images through the Windows Imaging Component, Windows' own codec, over COM: no DLL
// beyond Windows' own. WIC is given a stream of its own over the chunks that
// input/png_image.cpp walked and checked, read as WIC goes: the file is never held.
#include "os/png_codec.h"

#include <windows.h>

#include <objbase.h>
#include <wincodec.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tintmill::os {

namespace {

constexpr std::string_view signature{"\x89PNG\r\n\x1a\n", 8};

const std::string badData = "its image data is damaged";

std::uint32_t bigEndian(const unsigned char* bytes) {
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
           (std::uint32_t{bytes[2]} << 8) | bytes[3];
}

std::uint32_t crc32(const unsigned char* bytes, std::size_t size) {
    static const auto table = [] {
        std::array<std::uint32_t, 256> values{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
            values[n] = c;
        }
        return values;
    }();
    std::uint32_t c = 0xffffffffu;
    for (std::size_t i = 0; i < size; ++i)
        c = table[(c ^ bytes[i]) & 0xff] ^ (c >> 8);
    return c ^ 0xffffffffu;
}

unsigned char eightBits(std::uint16_t value) {
    return static_cast<unsigned char>((value * 255u + 32767u) / 65535u);
}

// An interface pointer, released with its holder.
template <typename T> class Com {
public:
    Com() = default;
    explicit Com(T* p) : m_p(p) {}
    Com(const Com&) = delete;
    Com& operator=(const Com&) = delete;
    ~Com() {
        if (m_p)
            m_p->Release();
    }
    T** put() { return &m_p; }
    T* get() const { return m_p; }
    T* operator->() const { return m_p; }

private:
    T* m_p = nullptr;
};

// COM on this thread for as long as it lives; a thread already in another apartment (the
// desktop program's window thread) keeps its own.
class ComScope {
public:
    ComScope() {
        const HRESULT result = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        m_initialized = SUCCEEDED(result);
        if (FAILED(result) && result != RPC_E_CHANGED_MODE)
            throw PngError("the Windows Imaging Component cannot be used");
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;
    ~ComScope() {
        if (m_initialized)
            CoUninitialize();
    }

private:
    bool m_initialized = false;
};

void check(HRESULT result, const std::string& problem) {
    if (result == E_OUTOFMEMORY)
        throw std::bad_alloc();
    if (FAILED(result))
        throw PngError(problem);
}

void createFactory(Com<IWICImagingFactory>& factory) {
    check(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                           IID_IWICImagingFactory, reinterpret_cast<void**>(factory.put())),
          "the Windows Imaging Component cannot be used");
}

// The checked chunks as a stream WIC reads, and seeks in: a seek back walks the file again
// from its start (WIC reads the chunks' headers once more after the image).
class ChunkStream final : public IStream {
public:
    explicit ChunkStream(PngStream& stream) : m_stream(stream) {}
    ChunkStream(const ChunkStream&) = delete;
    ChunkStream& operator=(const ChunkStream&) = delete;

    // What reading the file threw, to be thrown once WIC has failed.
    void rethrowFailure() {
        if (m_failure)
            std::rethrow_exception(std::exchange(m_failure, nullptr));
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
        if (!object)
            return E_POINTER;
        if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_ISequentialStream) ||
            IsEqualIID(id, IID_IStream)) {
            *object = static_cast<IStream*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_references; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --m_references;
        if (left == 0)
            delete this;
        return left;
    }

    HRESULT STDMETHODCALLTYPE Read(void* into, ULONG size, ULONG* got) override {
        if (got)
            *got = 0;
        try {
            if (m_pos < m_streamPos) {
                m_stream.restart();
                m_streamPos = 0;
            }
            std::array<unsigned char, 4096> scratch{};
            while (m_streamPos < m_pos) {
                const auto ask = static_cast<std::size_t>(
                    std::min<std::uint64_t>(m_pos - m_streamPos, scratch.size()));
                const std::size_t skipped = m_stream.read(scratch.data(), ask);
                m_streamPos += skipped;
                if (skipped < ask)
                    return S_FALSE;
            }
            const std::size_t count = m_stream.read(static_cast<unsigned char*>(into), size);
            m_streamPos += count;
            m_pos = m_streamPos;
            if (got)
                *got = static_cast<ULONG>(count);
            return count == size ? S_OK : S_FALSE;
        } catch (...) {
            m_failure = std::current_exception();
            return E_FAIL;
        }
    }
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin,
                                   ULARGE_INTEGER* position) override {
        const std::int64_t base = origin == STREAM_SEEK_SET   ? 0
                                  : origin == STREAM_SEEK_CUR ? static_cast<std::int64_t>(m_pos)
                                  : origin == STREAM_SEEK_END
                                      ? static_cast<std::int64_t>(m_stream.size())
                                      : -1;
        if (base < 0)
            return STG_E_INVALIDFUNCTION;
        if (base + move.QuadPart < 0)
            return STG_E_INVALIDFUNCTION;
        m_pos = static_cast<std::uint64_t>(base + move.QuadPart);
        if (position)
            position->QuadPart = m_pos;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Stat(STATSTG* status, DWORD) override {
        if (!status)
            return STG_E_INVALIDPOINTER;
        *status = {};
        status->type = STGTY_STREAM;
        status->cbSize.QuadPart = m_stream.size();
        status->grfMode = STGM_READ;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Write(const void*, ULONG, ULONG*) override {
        return STG_E_ACCESSDENIED;
    }
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER) override { return STG_E_ACCESSDENIED; }
    HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*,
                                     ULARGE_INTEGER*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Revert() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
        return STG_E_INVALIDFUNCTION;
    }
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
        return STG_E_INVALIDFUNCTION;
    }
    HRESULT STDMETHODCALLTYPE Clone(IStream**) override { return E_NOTIMPL; }

private:
    ~ChunkStream() = default;

    PngStream& m_stream;
    ULONG m_references = 1;
    std::uint64_t m_pos = 0;       // where WIC reads next
    std::uint64_t m_streamPos = 0; // where m_stream reads next
    std::exception_ptr m_failure;
};

class WicDecoder final : public PngDecoder {
public:
    WicDecoder(PngStream& stream, const PngFacts& facts)
        : m_header(facts.header), m_colours(indexColours(facts.palette)),
          m_stream(new ChunkStream(stream)) {
        applyTransparency(facts.transparency);
    }

    void start() override {
        m_wide = m_header.bitDepth == 16;
        createFactory(m_factory);
        check(m_factory->CreateDecoderFromStream(m_stream.get(), nullptr,
                                                 WICDecodeMetadataCacheOnDemand, m_decoder.put()));
        check(m_decoder->GetFrame(0, m_frame.put()));
        // 16-bit pixels are read as decoded where they are grey, RGB or RGBA: not every WIC
        // converts them (Wine's decodes 16-bit grey as RGB, and converts it no further).
        WICPixelFormatGUID decoded{};
        check(m_frame->GetPixelFormat(&decoded));
        m_channels = 4;
        bool asDecoded = false;
        const std::pair<const GUID*, int> indexFormats[] = {{&GUID_WICPixelFormat1bppIndexed, 1},
                                                            {&GUID_WICPixelFormat2bppIndexed, 2},
                                                            {&GUID_WICPixelFormat4bppIndexed, 4},
                                                            {&GUID_WICPixelFormat8bppIndexed, 8}};
        for (const auto& [format, bits] : indexFormats) {
            // Indices looked up in the palette read here, an index past it black and opaque
            // as on every system (WIC makes it transparent). Grey with a tRNS may be decoded
            // as indices too (Wine's is), into a palette of WIC's own: converted, below.
            if (IsEqualGUID(decoded, *format) && m_header.colourType == PngColourType::indexed) {
                m_indexBits = bits;
                asDecoded = true;
            }
        }
        const std::pair<const GUID*, int> greyFormats[] = {{&GUID_WICPixelFormatBlackWhite, 1},
                                                           {&GUID_WICPixelFormat2bppGray, 2},
                                                           {&GUID_WICPixelFormat4bppGray, 4},
                                                           {&GUID_WICPixelFormat8bppGray, 8}};
        for (const auto& [format, bits] : greyFormats) {
            // Grey without a key is looked up as indices into a ramp: no row of WIC's
            // converter, four bytes a pixel.
            if (IsEqualGUID(decoded, *format) && m_header.colourType == PngColourType::grey &&
                m_header.bitDepth == bits && !m_key) {
                for (unsigned i = 0; i < (1u << bits); ++i) {
                    const auto v = static_cast<unsigned char>(i * 255 / ((1u << bits) - 1));
                    m_colours[i] = {v, v, v, 255};
                }
                m_indexBits = bits;
                asDecoded = true;
            }
        }
        if (asDecoded) {
        } else if (m_wide && IsEqualGUID(decoded, GUID_WICPixelFormat16bppGray)) {
            m_channels = 1;
            asDecoded = true;
        } else if (m_wide && IsEqualGUID(decoded, GUID_WICPixelFormat48bppRGB)) {
            m_channels = 3;
            asDecoded = true;
        } else if (m_wide && IsEqualGUID(decoded, GUID_WICPixelFormat64bppRGBA)) {
            asDecoded = true;
        }
        if (asDecoded) {
            m_source = m_frame.get();
        } else {
            check(m_factory->CreateFormatConverter(m_converter.put()));
            check(m_converter->Initialize(
                m_frame.get(), m_wide ? GUID_WICPixelFormat64bppRGBA : GUID_WICPixelFormat32bppRGBA,
                WICBitmapDitherTypeNone, nullptr, 0.0, WICBitmapPaletteTypeCustom));
            m_source = m_converter.get();
        }
        m_rowBytes.resize(m_indexBits
                              ? (std::size_t{m_header.width} * m_indexBits + 7) / 8
                              : std::size_t{m_header.width} * m_channels * (m_wide ? 2 : 1));
    }

    void nextRow(std::span<PngPixel> row) override {
        const WICRect rect{0, static_cast<INT>(m_row), static_cast<INT>(m_header.width), 1};
        ++m_row;
        check(m_source->CopyPixels(&rect, static_cast<UINT>(m_rowBytes.size()),
                                   static_cast<UINT>(m_rowBytes.size()), m_rowBytes.data()));
        const unsigned char* bytes = m_rowBytes.data();
        if (m_indexBits) {
            lookUpIndices(bytes, m_indexBits, m_colours, row);
            return;
        }
        for (PngPixel& pixel : row) {
            if (m_wide) {
                // Little-endian, as Windows runs; grey as one channel, RGB opaque.
                std::uint16_t channels[4] = {0, 0, 0, 65535};
                std::memcpy(channels, bytes, 2 * m_channels);
                bytes += 2 * m_channels;
                if (m_channels == 1)
                    channels[1] = channels[2] = channels[0];
                // A 16-bit key matches the samples as stored, before they are rounded.
                if (m_wideKey && channels[0] == (*m_wideKey)[0] && channels[1] == (*m_wideKey)[1] &&
                    channels[2] == (*m_wideKey)[2])
                    channels[3] = 0;
                pixel = {eightBits(channels[0]), eightBits(channels[1]), eightBits(channels[2]),
                         eightBits(channels[3])};
                continue;
            }
            pixel = {bytes[0], bytes[1], bytes[2], bytes[3]};
            bytes += 4;
            if (m_key && pixel.red == m_key->red && pixel.green == m_key->green &&
                pixel.blue == m_key->blue)
                pixel.alpha = 0;
        }
    }

private:
    // A failure of WIC's: what reading the file threw, if it did, else damaged data.
    void check(HRESULT result) {
        if (FAILED(result))
            m_stream->rethrowFailure();
        tintmill::os::check(result, badData);
    }

    // tRNS of grey or RGB: the one colour (as 8 bits) that is transparent.
    void applyTransparency(std::string_view trns) {
        const auto stored = [&](std::size_t at) {
            return static_cast<std::uint16_t>((static_cast<unsigned char>(trns[at]) << 8) |
                                              static_cast<unsigned char>(trns[at + 1]));
        };
        const auto sample = [&](std::size_t at) -> unsigned char {
            const unsigned top = (1u << m_header.bitDepth) - 1;
            return static_cast<unsigned char>(stored(at) * 255 / top);
        };
        switch (m_header.colourType) {
        case PngColourType::grey:
            if (trns.size() >= 2 && m_header.bitDepth == 16) {
                m_wideKey = {stored(0), stored(0), stored(0)};
            } else if (trns.size() >= 2) {
                const unsigned char v = sample(0);
                m_key = PngPixel{v, v, v, 0};
            }
            break;
        case PngColourType::rgb:
            if (trns.size() >= 6 && m_header.bitDepth == 16)
                m_wideKey = {stored(0), stored(2), stored(4)};
            else if (trns.size() >= 6)
                m_key = PngPixel{sample(0), sample(2), sample(4), 0};
            break;
        default:
            break;
        }
    }

    PngHeader m_header;
    std::array<PngPixel, 256> m_colours; // of each index, for an indexed image
    std::optional<PngPixel> m_key;       // the colour tRNS makes transparent, grey or RGB
    std::optional<std::array<std::uint16_t, 3>> m_wideKey; // that of a 16-bit image
    bool m_wide = false;
    unsigned m_channels = 4; // of the pixels read: 1 (grey), 3 (RGB) or 4
    int m_indexBits = 0;     // of the indices (or grey values) looked up in m_colours; else 0
    std::uint32_t m_row = 0;
    std::vector<unsigned char> m_rowBytes;
    ComScope m_com; // before the interfaces, which are released first
    Com<ChunkStream> m_stream;
    Com<IWICImagingFactory> m_factory;
    Com<IWICBitmapDecoder> m_decoder;
    Com<IWICBitmapFrameDecode> m_frame;
    Com<IWICFormatConverter> m_converter;
    IWICBitmapSource* m_source = nullptr; // the converter, or the frame as decoded
};

std::string bigEndianBytes(std::uint32_t value) {
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
            static_cast<char>(value >> 8), static_cast<char>(value)};
}

// A chunk as PNG stores it: its length, type, data and checksum.
std::string chunk(std::string_view type, std::string_view data) {
    std::string typed(type);
    typed.append(data);
    const std::uint32_t checksum =
        crc32(reinterpret_cast<const unsigned char*>(typed.data()), typed.size());
    return bigEndianBytes(static_cast<std::uint32_t>(data.size())) + typed +
           bigEndianBytes(checksum);
}

// Of the file WIC wrote, the chunks IHDR, PLTE, IDAT and IEND, copied as they are, and the
// palette's alpha as a tRNS of our own after PLTE: WIC's own (where it writes one) may
// list every entry, where libspng's form stops at the last one not opaque.
std::string essentialChunks(std::string_view file, std::span<const PngPixel> palette) {
    std::string kept(signature);
    std::size_t pos = signature.size();
    while (file.size() - pos >= 12) {
        const auto* start = reinterpret_cast<const unsigned char*>(file.data() + pos);
        const std::size_t size = 12 + std::size_t{bigEndian(start)};
        const std::string_view type = file.substr(pos + 4, 4);
        if (type == "IHDR" || type == "PLTE" || type == "IDAT" || type == "IEND")
            kept.append(file.substr(pos, size));
        if (type == "PLTE") {
            std::string alpha;
            for (std::size_t i = 0; i < transparencyLength(palette); ++i)
                alpha += static_cast<char>(palette[i].alpha);
            if (!alpha.empty())
                kept += chunk("tRNS", alpha);
        }
        pos += size;
    }
    return kept;
}

} // namespace

std::unique_ptr<PngDecoder> pngDecoder(PngStream& stream, const PngFacts& facts) {
    return std::make_unique<WicDecoder>(stream, facts);
}

std::string encodePng(const PngImage& image) {
    const std::string failed = "it cannot be encoded by the Windows Imaging Component";
    ComScope com;
    Com<IWICImagingFactory> factory;
    createFactory(factory);
    Com<IStream> stream;
    check(CreateStreamOnHGlobal(nullptr, TRUE, stream.put()), failed);
    Com<IWICBitmapEncoder> encoder;
    check(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.put()), failed);
    check(encoder->Initialize(stream.get(), WICBitmapEncoderNoCache), failed);
    Com<IWICBitmapFrameEncode> frame;
    Com<IPropertyBag2> options;
    check(encoder->CreateNewFrame(frame.put(), options.put()), failed);
    check(frame->Initialize(options.get()), failed);
    check(frame->SetSize(image.width, image.height), failed);
    const bool indexed = !image.palette.empty();
    WICPixelFormatGUID format = indexed       ? GUID_WICPixelFormat8bppIndexed
                                : image.alpha ? GUID_WICPixelFormat32bppBGRA
                                              : GUID_WICPixelFormat24bppBGR;
    const WICPixelFormatGUID asked = format;
    check(frame->SetPixelFormat(&format), failed);
    if (!IsEqualGUID(format, asked))
        throw PngError(failed);
    if (indexed) {
        // Given opaque: the alpha is written as our own tRNS (essentialChunks).
        std::vector<WICColor> colours;
        for (const PngPixel& colour : image.palette)
            colours.push_back(0xff000000u | (WICColor{colour.red} << 16) |
                              (WICColor{colour.green} << 8) | colour.blue);
        Com<IWICPalette> palette;
        check(factory->CreatePalette(palette.put()), failed);
        check(palette->InitializeCustom(colours.data(), static_cast<UINT>(colours.size())), failed);
        check(frame->SetPalette(palette.get()), failed);
    }
    const std::size_t pixelSize = indexed ? 1 : image.alpha ? 4 : 3;
    const std::size_t stride = std::size_t{image.width} * pixelSize;
    std::vector<unsigned char> row(stride);
    for (std::uint32_t y = 0; y < image.height; ++y) {
        image.row(y, row);
        if (!indexed) {
            for (std::size_t x = 0; x < stride; x += pixelSize)
                std::swap(row[x], row[x + 2]); // WIC's order is blue, green, red
        }
        check(
            frame->WritePixels(1, static_cast<UINT>(stride), static_cast<UINT>(stride), row.data()),
            failed);
    }
    check(frame->Commit(), failed);
    check(encoder->Commit(), failed);
    HGLOBAL memory = nullptr;
    check(GetHGlobalFromStream(stream.get(), &memory), failed);
    STATSTG status{};
    check(stream->Stat(&status, STATFLAG_NONAME), failed);
    const void* bytes = GlobalLock(memory);
    if (!bytes)
        throw PngError(failed);
    const std::string written(static_cast<const char*>(bytes),
                              static_cast<std::size_t>(status.cbSize.QuadPart));
    GlobalUnlock(memory);
    return essentialChunks(written, image.palette);
}

} // namespace tintmill::os
