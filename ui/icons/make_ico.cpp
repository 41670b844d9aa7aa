// Writes the Windows icon file from the program's XPM pictures, so that the pictures stay the
// one source of the icon. Usage: make_ico <output.ico>
// Each XPM becomes a 16-colour (4 bits per pixel) image with a transparency mask.
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "ui/icons/tintmill-16.xpm"
#include "ui/icons/tintmill-32.xpm"

namespace {

using Bytes = std::vector<std::uint8_t>;

void putLittleEndian(Bytes& out, std::uint32_t value, int byteCount) {
    for (int i = 0; i < byteCount; ++i)
        out.push_back(static_cast<std::uint8_t>((value >> (8 * i)) & 0xff));
}

struct Picture {
    int size = 0;
    std::array<std::uint32_t, 16> palette{}; // 0xRRGGBB
    std::vector<int> pixels;                 // palette index, or -1 where transparent
};

// Reads the XPM subset our pictures use: one character per pixel, "c #RRGGBB" or "c None".
Picture readXpm(const char* const* xpm) {
    Picture picture;
    int height = 0, colours = 0, charsPerPixel = 0;
    std::istringstream(xpm[0]) >> picture.size >> height >> colours >> charsPerPixel;
    if (picture.size != height || charsPerPixel != 1 || colours > 17)
        throw std::runtime_error("unexpected XPM layout");
    std::map<char, int> indexOf;
    int next = 0;
    for (int i = 1; i <= colours; ++i) {
        const std::string line = xpm[i];
        const std::string value = line.substr(line.rfind(' ') + 1);
        if (value == "None") {
            indexOf[line[0]] = -1;
        } else {
            picture.palette.at(static_cast<std::size_t>(next)) =
                static_cast<std::uint32_t>(std::stoul(value.substr(1), nullptr, 16));
            indexOf[line[0]] = next++;
        }
    }
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < picture.size; ++x)
            picture.pixels.push_back(indexOf.at(xpm[1 + colours + y][x]));
    }
    return picture;
}

// The image data of one icon entry: header, palette, colour bits, mask, rows bottom-up.
Bytes iconImage(const Picture& p) {
    const int colourRow = (p.size / 2 + 3) / 4 * 4;
    const int maskRow = (p.size / 8 + 3) / 4 * 4;
    Bytes out;
    putLittleEndian(out, 40, 4);         // header size
    putLittleEndian(out, p.size, 4);     // width
    putLittleEndian(out, p.size * 2, 4); // height of colour bits and mask together
    putLittleEndian(out, 1, 2);          // planes
    putLittleEndian(out, 4, 2);          // bits per pixel
    putLittleEndian(out, 0, 4);          // no compression
    putLittleEndian(out, (colourRow + maskRow) * p.size, 4);
    putLittleEndian(out, 0, 4);
    putLittleEndian(out, 0, 4);
    putLittleEndian(out, 16, 4); // colours used
    putLittleEndian(out, 0, 4);
    for (const std::uint32_t rgb : p.palette) {
        out.push_back(static_cast<std::uint8_t>(rgb & 0xff));
        out.push_back(static_cast<std::uint8_t>((rgb >> 8) & 0xff));
        out.push_back(static_cast<std::uint8_t>((rgb >> 16) & 0xff));
        out.push_back(0);
    }
    for (int y = p.size - 1; y >= 0; --y) {
        Bytes row(static_cast<std::size_t>(colourRow), 0);
        for (int x = 0; x < p.size; ++x) {
            const int index = p.pixels[static_cast<std::size_t>(y * p.size + x)];
            const auto nibble = static_cast<std::uint8_t>(index < 0 ? 0 : index);
            row[static_cast<std::size_t>(x / 2)] |= x % 2 ? nibble : nibble << 4;
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    for (int y = p.size - 1; y >= 0; --y) {
        Bytes row(static_cast<std::size_t>(maskRow), 0);
        for (int x = 0; x < p.size; ++x) {
            if (p.pixels[static_cast<std::size_t>(y * p.size + x)] < 0)
                row[static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    const std::vector<Picture> pictures{readXpm(tintmill_16_xpm), readXpm(tintmill_32_xpm)};
    std::vector<Bytes> images;
    for (const auto& picture : pictures)
        images.push_back(iconImage(picture));

    Bytes file;
    putLittleEndian(file, 0, 2); // reserved
    putLittleEndian(file, 1, 2); // an icon
    putLittleEndian(file, static_cast<std::uint32_t>(images.size()), 2);
    std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        file.push_back(static_cast<std::uint8_t>(pictures[i].size));
        file.push_back(static_cast<std::uint8_t>(pictures[i].size));
        file.push_back(16); // colours
        file.push_back(0);
        putLittleEndian(file, 1, 2);
        putLittleEndian(file, 4, 2);
        putLittleEndian(file, static_cast<std::uint32_t>(images[i].size()), 4);
        putLittleEndian(file, offset, 4);
        offset += static_cast<std::uint32_t>(images[i].size());
    }
    for (const auto& image : images)
        file.insert(file.end(), image.begin(), image.end());

    std::ofstream out(argv[1], std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()),
              static_cast<std::streamsize>(file.size()));
    return out ? 0 : 1;
}
