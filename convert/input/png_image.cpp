#include "input/png_image.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string_view>

namespace tintmill {

namespace {

constexpr std::string_view signature{"\x89PNG\r\n\x1a\n", 8};

const std::string cutShort = "it ends before its image does; the file is cut short";
const std::string outOfOrder = "its chunks are out of order; the file is damaged";
const std::string badHeader = "its header (IHDR) is invalid; the file is damaged";
const std::string badChecksum = "a chunk's checksum is wrong; the file is damaged";

PngError tooLarge() {
    return PngError("it is larger than " + std::to_string(maxPngFileSize >> 20) +
                    " MiB, more than any palette image");
}

std::uint32_t bigEndian(const unsigned char* bytes) {
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
           (std::uint32_t{bytes[2]} << 8) | bytes[3];
}

std::uint32_t crcOf(std::uint32_t crc, const void* bytes, std::size_t size) {
    return static_cast<std::uint32_t>(
        ::crc32(crc, static_cast<const Bytef*>(bytes), static_cast<uInt>(size)));
}

bool isLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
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

PngHeader headerOf(const unsigned char* data) {
    PngHeader header{.width = bigEndian(data),
                     .height = bigEndian(data + 4),
                     .bitDepth = data[8],
                     .colourType = static_cast<PngColourType>(data[9]),
                     .interlaced = data[12] == 1};
    const bool knownType =
        data[9] == 0 || data[9] == 2 || data[9] == 3 || data[9] == 4 || data[9] == 6;
    if (header.width == 0 || header.height == 0 || header.width > 0x7fffffffu ||
        header.height > 0x7fffffffu || !knownType ||
        !validDepth(header.colourType, header.bitDepth) || data[10] != 0 || data[11] != 0 ||
        data[12] > 1)
        throw PngError(badHeader);
    return header;
}

} // namespace

// The file's chunks, walked from the signature to IEND: each checked as it comes, the
// critical ones (and a tRNS that applies) handed on as the file holds them, the others
// skipped. Walked once to the end before the codec is opened, so that a damaged file is
// refused alike on every system; then again as the codec reads.
class PngChunkWalk final : public os::PngStream {
public:
    explicit PngChunkWalk(PaletteInput& input) : m_input(input) { begin(); }

    // What the walk found: so far, until it has walked to the end.
    const os::PngFacts& facts() const { return m_walked ? m_checked : m_facts; }

    // The rest of the file, to IEND.
    void walkToEnd() {
        std::array<unsigned char, 1 << 16> scratch{};
        while (read(scratch.data(), scratch.size()) > 0) {
        }
        m_size = m_given;
        m_checked = m_facts;
        m_walked = true;
    }

    std::size_t read(unsigned char* into, std::size_t size) override {
        std::size_t given = 0;
        while (given < size) {
            if (m_pendingPos < m_pending.size()) {
                const std::size_t count = std::min(size - given, m_pending.size() - m_pendingPos);
                std::memcpy(into + given, m_pending.data() + m_pendingPos, count);
                m_pendingPos += count;
                given += count;
            } else if (m_dataLeft > 0) {
                const std::size_t count =
                    static_cast<std::size_t>(std::min<std::uint64_t>(size - given, m_dataLeft));
                if (m_input.read(into + given, count) != count)
                    throw PngError(cutShort);
                m_crc = crcOf(m_crc, into + given, count);
                m_dataLeft -= count;
                given += count;
                if (m_dataLeft == 0)
                    endPassedChunk();
            } else if (m_ended) {
                break;
            } else {
                m_pending.clear();
                m_pendingPos = 0;
                nextChunk();
            }
        }
        m_given += given;
        return given;
    }

    void restart() override {
        m_input.rewind();
        const std::string header = m_ihdr;
        begin();
        // The size checked was that of the header first read: a file changed since is not
        // decoded under another.
        if (m_ihdr != header)
            throw PngError("it changed while it was being read");
    }

    std::uint64_t size() const override { return m_size; }

private:
    void begin() {
        m_pending.clear();
        m_pendingPos = 0;
        m_dataLeft = 0;
        m_given = 0;
        m_ended = m_seenHeader = m_seenPalette = m_seenData = m_dataEnded = m_keptTrns = false;
        m_facts = {};
        std::array<char, 8> start{};
        const std::size_t got =
            m_input.read(reinterpret_cast<unsigned char*>(start.data()), start.size());
        const std::string_view read(start.data(), got);
        if (read != signature) {
            throw PngError(signature.starts_with(read)
                               ? cutShort
                               : "it does not start with the PNG signature");
        }
        if (const auto total = m_input.size(); total && *total > maxPngFileSize)
            throw tooLarge();
        m_pending.assign(signature);
        nextChunk();
    }

    // Reads the next chunk's length and type, checks them, and sets it up to be handed on
    // (into m_pending, and m_dataLeft bytes of IDAT's data from the file) or skips it.
    void nextChunk() {
        std::array<unsigned char, 8> head{};
        if (m_input.read(head.data(), head.size()) != head.size())
            throw PngError(cutShort);
        const std::uint32_t length = bigEndian(head.data());
        const std::string type(reinterpret_cast<const char*>(head.data() + 4), 4);
        if (!m_seenHeader && length != 13)
            throw PngError(badHeader);
        if (!m_seenHeader && type != "IHDR")
            throw PngError(outOfOrder);
        if (length > 0x7fffffffu)
            throw PngError("it is damaged (a chunk's length is invalid)");
        if (!std::ranges::all_of(type, isLetter))
            throw PngError("it is damaged (a chunk's type is invalid)");
        const std::uint64_t end = m_input.offset() + length + 4;
        if (const auto total = m_input.size(); total && end > *total)
            throw PngError(cutShort);
        if (end > maxPngFileSize)
            throw tooLarge();
        if (m_seenData && type != "IDAT")
            m_dataEnded = true;
        const bool critical = !(type[0] & 0x20);
        if (!critical) {
            if (type == "tRNS" && transparencyFits(length)) {
                if (const auto data = readData(type, length, false)) {
                    m_keptTrns = true;
                    m_facts.transparency = data->substr(0, length);
                    applyTransparency();
                    pass(head, *data);
                }
                return;
            }
            skip(std::uint64_t{length} + 4);
            return;
        }
        if (type == "IHDR") {
            if (m_seenHeader)
                throw PngError(outOfOrder);
            const std::string data = *readData(type, length, true);
            m_facts.header = headerOf(reinterpret_cast<const unsigned char*>(data.data()));
            m_ihdr = data;
            m_seenHeader = true;
            pass(head, data);
        } else if (type == "PLTE") {
            const PngColourType colourType = m_facts.header.colourType;
            if (m_seenPalette || m_seenData || length % 3 != 0 || length == 0 || length > 768 ||
                colourType == PngColourType::grey || colourType == PngColourType::greyAlpha)
                throw PngError(outOfOrder);
            const std::string data = *readData(type, length, true);
            m_seenPalette = true;
            // An RGB image's suggested palette is of no use to its reading.
            if (colourType != PngColourType::indexed)
                return;
            for (std::size_t i = 0; i < length; i += 3) {
                m_facts.palette.push_back({static_cast<unsigned char>(data[i]),
                                           static_cast<unsigned char>(data[i + 1]),
                                           static_cast<unsigned char>(data[i + 2]), 255});
            }
            pass(head, data);
        } else if (type == "IDAT") {
            if (m_dataEnded ||
                (m_facts.header.colourType == PngColourType::indexed && !m_seenPalette))
                throw PngError(outOfOrder);
            m_seenData = true;
            m_pending.append(reinterpret_cast<const char*>(head.data()), head.size());
            m_crc = crcOf(crcOf(0, nullptr, 0), type.data(), type.size());
            m_dataLeft = length;
            if (length == 0)
                endPassedChunk();
        } else if (type == "IEND") {
            if (!m_seenData)
                throw PngError(outOfOrder);
            pass(head, *readData(type, length, true));
            m_ended = true;
        } else {
            throw PngError("it holds a chunk " + type + " it cannot be read without");
        }
    }

    // Whether a tRNS here applies: the first, before the image data, after an indexed image's
    // palette and no longer than it, or one colour of the image's own samples. Any other is
    // skipped, as PNG lets a decoder skip a misplaced ancillary chunk.
    bool transparencyFits(std::uint32_t length) const {
        if (m_keptTrns || m_seenData)
            return false;
        switch (m_facts.header.colourType) {
        case PngColourType::indexed:
            return m_seenPalette && length <= m_facts.palette.size();
        case PngColourType::grey:
            return length == 2;
        case PngColourType::rgb:
            return length == 6;
        default:
            return false;
        }
    }

    // The palette's alpha, or (for a colour key) nothing: a key beyond the samples' range
    // matches no pixel, and is dropped so that no codec reads it otherwise.
    void applyTransparency() {
        const std::string& trns = m_facts.transparency;
        if (m_facts.header.colourType == PngColourType::indexed) {
            for (std::size_t i = 0; i < trns.size(); ++i)
                m_facts.palette[i].alpha = static_cast<unsigned char>(trns[i]);
            return;
        }
        const unsigned top = (1u << m_facts.header.bitDepth) - 1;
        for (std::size_t i = 0; i < trns.size(); i += 2) {
            const unsigned value = (static_cast<unsigned char>(trns[i]) << 8) |
                                   static_cast<unsigned char>(trns[i + 1]);
            if (value > top) {
                m_facts.transparency.clear();
                return;
            }
        }
    }

    // A chunk's data and its checksum, checked: a critical chunk's fault fails; an ancillary
    // one's (`critical` false) gives none, and the chunk is skipped.
    std::optional<std::string> readData(const std::string& type, std::uint32_t length,
                                        bool critical) {
        std::string data(length + 4, '\0');
        auto* bytes = reinterpret_cast<unsigned char*>(data.data());
        if (m_input.read(bytes, data.size()) != data.size())
            throw PngError(cutShort);
        const std::uint32_t crc = crcOf(crcOf(crcOf(0, nullptr, 0), type.data(), 4), bytes, length);
        if (crc != bigEndian(bytes + length)) {
            if (critical)
                throw PngError(badChecksum);
            return std::nullopt;
        }
        return data;
    }

    // Hands on a chunk whose data (with its checksum) was read whole.
    void pass(const std::array<unsigned char, 8>& head, const std::string& dataAndCrc) {
        m_pending.append(reinterpret_cast<const char*>(head.data()), head.size());
        m_pending += dataAndCrc;
    }

    // After the last of IDAT's data: its checksum, checked and handed on.
    void endPassedChunk() {
        std::array<unsigned char, 4> crc{};
        if (m_input.read(crc.data(), crc.size()) != crc.size())
            throw PngError(cutShort);
        if (bigEndian(crc.data()) != m_crc)
            throw PngError(badChecksum);
        m_pending.append(reinterpret_cast<const char*>(crc.data()), crc.size());
    }

    void skip(std::uint64_t count) {
        std::array<unsigned char, 1 << 16> scratch{};
        while (count > 0) {
            const auto size =
                static_cast<std::size_t>(std::min<std::uint64_t>(count, scratch.size()));
            if (m_input.read(scratch.data(), size) != size)
                throw PngError(cutShort);
            count -= size;
        }
    }

    PaletteInput& m_input;
    os::PngFacts m_facts;   // of the walk under way
    os::PngFacts m_checked; // of the first walk, to the end
    bool m_walked = false;
    std::string m_ihdr;    // IHDR's data and checksum as first read
    std::string m_pending; // bytes to hand on before reading more of the file
    std::size_t m_pendingPos = 0;
    std::uint64_t m_dataLeft = 0; // of the IDAT being handed on
    std::uint32_t m_crc = 0;      // of that IDAT so far
    std::uint64_t m_given = 0;    // bytes handed on since the start
    std::uint64_t m_size = 0;     // all of them, once walked to the end
    bool m_ended = false;
    bool m_seenHeader = false;
    bool m_seenPalette = false;
    bool m_seenData = false;
    bool m_dataEnded = false; // a chunk other than IDAT followed the image data
    bool m_keptTrns = false;
};

PngReading::PngReading(PaletteInput& input) : m_walk(std::make_unique<PngChunkWalk>(input)) {}

PngReading::~PngReading() = default;

const PngHeader& PngReading::header() const {
    return m_walk->facts().header;
}

PngDecoder& PngReading::decode() {
    m_walk->walkToEnd();
    m_walk->restart();
    m_decoder = os::pngDecoder(*m_walk, m_walk->facts());
    m_decoder->start();
    return *m_decoder;
}

const std::vector<PngPixel>& PngReading::palette() const {
    return m_walk->facts().palette;
}

} // namespace tintmill
