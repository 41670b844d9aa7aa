// PNG images through the Windows Imaging Component, Windows' own codec, over COM: no DLL
// beyond Windows' own. WIC reads from a stream it may seek in, so the file is read into
// memory first (bounded); its chunks are walked here (lengths, checksums, order; never the
// compressed data), so that a damaged file is told as on every system.
#include "os/png_codec.h"

#include <windows.h>

#include <objbase.h>
#include <wincodec.h>

#include <array>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tintmill::os {

namespace {

// Far larger than any palette image's file (a 16384-pixel square of noise compresses to
// about 1 GiB, which is no palette).
constexpr std::size_t maxFileSize = 256 << 20;

constexpr std::string_view signature{"\x89PNG\r\n\x1a\n", 8};

const std::string cutShort = "it ends before its image does; the file is cut short";
const std::string outOfOrder = "its chunks are out of order; the file is damaged";
const std::string badHeader = "its header (IHDR) is invalid; the file is damaged";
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

bool validDepth(PngColourType type, int depth) {
    switch (type) {
    case PngColourType::grey:
        return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case PngColourType::indexed:
        return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case PngColourType::rgb:
    case PngColourType::greyAlpha:
    case PngColourType::rgba:
        return depth == 8 || depth == 16;
    }
    return false;
}

unsigned char eightBits(std::uint16_t value) {
    return static_cast<unsigned char>((value * 255u + 32767u) / 65535u);
}

// An interface pointer, released with its holder.
template <typename T> class Com {
public:
    Com() = default;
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

class WicDecoder final : public PngDecoder {
public:
    explicit WicDecoder(const PngRead& read) {
        for (;;) {
            const std::size_t had = m_bytes.size();
            const std::size_t more = 1 << 16;
            if (had >= maxFileSize)
                throw PngError("it is larger than " + std::to_string(maxFileSize >> 20) +
                               " MiB, more than any palette image");
            m_bytes.resize(had + more);
            const std::size_t got = read(m_bytes.data() + had, more);
            m_bytes.resize(had + got);
            if (got < more)
                break;
        }
        walkChunks();
    }

    const PngHeader& header() const override { return m_header; }

    void start() override {
        m_wide = m_header.bitDepth == 16;
        createFactory(m_factory);
        check(m_factory->CreateStream(m_stream.put()), badData);
        check(m_stream->InitializeFromMemory(m_bytes.data(), static_cast<DWORD>(m_bytes.size())),
              badData);
        check(m_factory->CreateDecoderFromStream(m_stream.get(), nullptr,
                                                 WICDecodeMetadataCacheOnDemand, m_decoder.put()),
              badData);
        check(m_decoder->GetFrame(0, m_frame.put()), badData);
        // 16-bit pixels are read as decoded where they are grey, RGB or RGBA: not every WIC
        // converts them (Wine's decodes 16-bit grey as RGB, and converts it no further).
        WICPixelFormatGUID decoded{};
        check(m_frame->GetPixelFormat(&decoded), badData);
        m_channels = 4;
        bool asDecoded = false;
        if (IsEqualGUID(decoded, GUID_WICPixelFormat8bppIndexed) &&
            m_header.colourType == PngColourType::indexed) {
            // Indices looked up in the palette read here, an index past it black and opaque
            // as on every system (WIC makes it transparent). Grey with a tRNS may be decoded
            // as indices too (Wine's is), into a palette of WIC's own: converted, below.
            m_channels = 1;
            m_indexed = true;
            asDecoded = true;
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
            check(m_factory->CreateFormatConverter(m_converter.put()), badData);
            check(m_converter->Initialize(
                      m_frame.get(),
                      m_wide ? GUID_WICPixelFormat64bppRGBA : GUID_WICPixelFormat32bppRGBA,
                      WICBitmapDitherTypeNone, nullptr, 0.0, WICBitmapPaletteTypeCustom),
                  badData);
            m_source = m_converter.get();
        }
        m_rowBytes.resize(std::size_t{m_header.width} * m_channels * (m_wide ? 2 : 1));
    }

    std::vector<PngPixel> palette() override { return m_palette; }

    void nextRow(std::span<PngPixel> row) override {
        const WICRect rect{0, static_cast<INT>(m_row), static_cast<INT>(m_header.width), 1};
        ++m_row;
        check(m_source->CopyPixels(&rect, static_cast<UINT>(m_rowBytes.size()),
                                   static_cast<UINT>(m_rowBytes.size()), m_rowBytes.data()),
              badData);
        const unsigned char* bytes = m_rowBytes.data();
        if (m_indexed) {
            for (PngPixel& pixel : row) {
                const unsigned char index = *bytes++;
                pixel = index < m_palette.size() ? m_palette[index] : PngPixel{};
            }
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

    void finish() override {}

private:
    // The chunks from IHDR to IEND: each whole and with its checksum, in the order PNG asks;
    // the palette and the transparent colour taken on the way.
    void walkChunks() {
        const std::string_view file(reinterpret_cast<const char*>(m_bytes.data()), m_bytes.size());
        if (!file.starts_with(signature)) {
            throw PngError(signature.starts_with(file)
                               ? cutShort
                               : "it does not start with the PNG signature");
        }
        std::size_t pos = signature.size();
        bool seenHeader = false;
        bool seenPalette = false;
        bool seenData = false;
        bool dataEnded = false;
        std::string_view transparency;
        for (;;) {
            if (m_bytes.size() - pos < 12)
                throw PngError(cutShort);
            const unsigned char* chunk = m_bytes.data() + pos;
            const std::uint32_t length = bigEndian(chunk);
            if (length > 0x7fffffffu)
                throw PngError("it is damaged (a chunk's length is invalid)");
            if (m_bytes.size() - pos - 12 < length)
                throw PngError(cutShort);
            const std::string_view type = file.substr(pos + 4, 4);
            const unsigned char* data = chunk + 8;
            if (!seenHeader && length != 13)
                throw PngError(badHeader);
            if (!seenHeader && type != "IHDR")
                throw PngError(outOfOrder);
            if (crc32(chunk + 4, 4 + std::size_t{length}) != bigEndian(data + length))
                throw PngError("a chunk's checksum is wrong; the file is damaged");
            pos += 12 + std::size_t{length};
            if (!seenHeader) {
                readHeader(data);
                seenHeader = true;
                continue;
            }
            if (seenData && type != "IDAT")
                dataEnded = true;
            if (type == "IHDR") {
                throw PngError(outOfOrder);
            } else if (type == "PLTE") {
                if (seenPalette || seenData || length % 3 != 0 || length == 0 || length > 768)
                    throw PngError(outOfOrder);
                for (std::uint32_t i = 0; i < length; i += 3)
                    m_palette.push_back({data[i], data[i + 1], data[i + 2], 255});
                seenPalette = true;
            } else if (type == "tRNS") {
                if (seenData)
                    throw PngError(outOfOrder);
                transparency = file.substr(pos - 4 - length, length);
            } else if (type == "IDAT") {
                if (dataEnded)
                    throw PngError(outOfOrder);
                if (m_header.colourType == PngColourType::indexed && !seenPalette)
                    throw PngError(outOfOrder);
                seenData = true;
            } else if (type == "IEND") {
                if (!seenData)
                    throw PngError(outOfOrder);
                break;
            } else if (!(type[0] & 0x20)) {
                throw PngError("it holds a chunk " + std::string(type) +
                               " it cannot be read without");
            }
        }
        applyTransparency(transparency);
    }

    void readHeader(const unsigned char* data) {
        m_header.width = bigEndian(data);
        m_header.height = bigEndian(data + 4);
        m_header.bitDepth = data[8];
        m_header.colourType = static_cast<PngColourType>(data[9]);
        m_header.interlaced = data[12] == 1;
        const bool knownType =
            data[9] == 0 || data[9] == 2 || data[9] == 3 || data[9] == 4 || data[9] == 6;
        if (m_header.width == 0 || m_header.height == 0 || m_header.width > 0x7fffffffu ||
            m_header.height > 0x7fffffffu || !knownType ||
            !validDepth(m_header.colourType, m_header.bitDepth) || data[10] != 0 || data[11] != 0 ||
            data[12] > 1)
            throw PngError(badHeader);
    }

    // tRNS: the palette's alpha, or the one colour (as 8 bits) that is transparent.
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
        case PngColourType::indexed:
            for (std::size_t i = 0; i < trns.size() && i < m_palette.size(); ++i)
                m_palette[i].alpha = static_cast<unsigned char>(trns[i]);
            break;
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

    std::vector<unsigned char> m_bytes;
    PngHeader m_header;
    std::vector<PngPixel> m_palette;
    std::optional<PngPixel> m_key; // the colour tRNS makes transparent, grey or RGB
    std::optional<std::array<std::uint16_t, 3>> m_wideKey; // that of a 16-bit image
    bool m_wide = false;
    unsigned m_channels = 4; // of the pixels read: 1 (grey or an index), 3 (RGB) or 4
    bool m_indexed = false;  // 8-bit indices, looked up in m_palette
    std::uint32_t m_row = 0;
    std::vector<unsigned char> m_rowBytes;
    ComScope m_com; // before the interfaces, which are released first
    Com<IWICImagingFactory> m_factory;
    Com<IWICStream> m_stream;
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

std::unique_ptr<PngDecoder> pngDecoder(PngRead read) {
    return std::make_unique<WicDecoder>(read);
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
