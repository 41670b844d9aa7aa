#include "input/colour_spaces.h"

#include <array>
#include <cmath>

namespace tintmill {

namespace {

using Matrix = std::array<std::array<double, 3>, 3>;

constexpr Matrix product(const Matrix& left, const Matrix& right) {
    Matrix result{};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            for (int i = 0; i < 3; ++i)
                result[row][column] += left[row][i] * right[i][column];
        }
    }
    return result;
}

// The D50 white, in which Adobe keeps Lab.
constexpr std::array<double, 3> whiteD50{0.96422, 1.0, 0.82521};

// Bradford's chromatic adaptation from D50 to D65.
constexpr Matrix bradfordD50ToD65{{{0.9555766, -0.0230393, 0.0631636},
                                   {-0.0282895, 1.0099416, 0.0210077},
                                   {0.0122982, -0.0204830, 1.3299098}}};

// XYZ under D65 to linear sRGB (IEC 61966-2-1).
constexpr Matrix xyzD65ToLinearSrgb{{{3.2404542, -1.5371385, -0.4985314},
                                     {-0.9692660, 1.8760108, 0.0415560},
                                     {0.0556434, -0.2040259, 1.0572252}}};

constexpr Matrix xyzD50ToLinearSrgb = product(xyzD65ToLinearSrgb, bradfordD50ToD65);

// The inverse of Lab's companding function f.
double labInverse(double t) {
    constexpr double delta = 6.0 / 29.0;
    return t > delta ? t * t * t : 3 * delta * delta * (t - 4.0 / 29.0);
}

// sRGB's transfer curve, on a linear value of any sign (mirrored below zero).
double srgbEncoded(double linear) {
    const double magnitude = std::fabs(linear);
    const double encoded =
        magnitude <= 0.0031308 ? 12.92 * magnitude : 1.055 * std::pow(magnitude, 1 / 2.4) - 0.055;
    return std::copysign(encoded, linear);
}

// sRGB's curve undone, which Display P3 shares.
double srgbDecoded(double encoded) {
    return encoded <= 0.04045 ? encoded / 12.92 : std::pow((encoded + 0.055) / 1.055, 2.4);
}

// Linear Display P3 to linear sRGB: both under D65, so no adaptation.
constexpr Matrix linearP3ToLinearSrgb{{{1.2249401, -0.2249404, 0.0},
                                       {-0.0420569, 1.0420571, 0.0},
                                       {-0.0196376, -0.0786361, 1.0982735}}};

// Hue 0 to 1, saturation and brightness 0 to 1, as red, green and blue 0 to 1.
std::array<double, 3> hsbToRgb(double hue, double saturation, double brightness) {
    const double sector = (hue - std::floor(hue)) * 6; // 0 to 6, a sixth of the circle each
    const int index = static_cast<int>(sector) % 6;
    const double fraction = sector - std::floor(sector);
    const double v = brightness;
    const double p = v * (1 - saturation);
    const double q = v * (1 - saturation * fraction);
    const double t = v * (1 - saturation * (1 - fraction));
    const std::array<std::array<double, 3>, 6> sectors{
        {{v, t, p}, {q, v, p}, {p, v, t}, {p, q, v}, {t, p, v}, {v, p, q}}};
    return sectors[static_cast<std::size_t>(index)];
}

// `colour` through `toLinearSrgb` into sRGB's bytes, clipped to them; a colour outside sRGB
// is counted in `clipped`.
PaletteEntry clippedSrgb(const Matrix& toLinearSrgb, const std::array<double, 3>& colour,
                         int& clipped) {
    std::array<unsigned char, 3> bytes{};
    bool outside = false;
    for (std::size_t channel = 0; channel < 3; ++channel) {
        double linear = 0;
        for (std::size_t i = 0; i < 3; ++i)
            linear += toLinearSrgb[channel][i] * colour[i];
        const double scaled = srgbEncoded(linear) * 255;
        // Outside by less than half a step rounds into the range: white stays inside.
        if (!(scaled >= -0.5 && scaled < 255.5))
            outside = true;
        bytes[channel] = unitToByte(scaled / 255);
    }
    clipped += outside ? 1 : 0;
    return {bytes[0], bytes[1], bytes[2]};
}

} // namespace

unsigned char unitToByte(double value) {
    if (!(value > 0))
        return 0;
    if (value >= 1)
        return 255;
    return static_cast<unsigned char>(std::lround(value * 255));
}

PaletteEntry fromGray(double gray) {
    const unsigned char value = unitToByte(gray);
    return {value, value, value};
}

PaletteEntry fromCmyk(double cyan, double magenta, double yellow, double black) {
    return {unitToByte((1 - cyan) * (1 - black)), unitToByte((1 - magenta) * (1 - black)),
            unitToByte((1 - yellow) * (1 - black))};
}

PaletteEntry fromHsb(double hue, double saturation, double brightness) {
    const auto rgb = hsbToRgb(hue, saturation, brightness);
    return {unitToByte(rgb[0]), unitToByte(rgb[1]), unitToByte(rgb[2])};
}

PaletteEntry DisplayP3ToSrgb::fromHsb(double hue, double saturation, double brightness) {
    std::array<double, 3> linearP3{};
    const auto p3 = hsbToRgb(hue, saturation, brightness);
    for (std::size_t i = 0; i < 3; ++i)
        linearP3[i] = srgbDecoded(p3[i]);
    return clippedSrgb(linearP3ToLinearSrgb, linearP3, m_clipped);
}

std::string DisplayP3ToSrgb::note(std::string_view name) const {
    if (m_clipped == 0)
        return {};
    return std::string(name) + ": " + std::to_string(m_clipped) + " of its Display P3 colours " +
           (m_clipped == 1 ? "lies outside sRGB and is clipped to it"
                           : "lie outside sRGB and are clipped to it");
}

PaletteEntry LabToSrgb::operator()(double lightness, double a, double b) {
    const double fy = (lightness + 16) / 116;
    const std::array<double, 3> xyz{whiteD50[0] * labInverse(fy + a / 500),
                                    whiteD50[1] * labInverse(fy),
                                    whiteD50[2] * labInverse(fy - b / 200)};
    return clippedSrgb(xyzD50ToLinearSrgb, xyz, m_clipped);
}

std::string LabToSrgb::note(std::string_view name) const {
    if (m_clipped == 0)
        return {};
    return std::string(name) + ": " + std::to_string(m_clipped) + " of its Lab colours " +
           (m_clipped == 1 ? "lies outside sRGB and is clipped to it"
                           : "lie outside sRGB and are clipped to it");
}

} // namespace tintmill
