#include "shading/colorspace.h"

#include <cmath>

#include "ri_common/rierror.h"
#include "ri_common/same_string.h"

namespace {

bool unchanged_space(const char *space)
{
    return is(space, "rgb") || is(space, "current") || is(space, "RGB");
}

bool unknown(const char *space)
{
    ri_error(RIE_LIMIT, RIE_ERROR, "unknown color space in shader: %s", space);
    return false;
}

// Hue (0..1) from the component holding the maximum; 0 for a grey.
float hue(const Color &c, float mx, float mn)
{
    float d = mx - mn;
    if (!(d > 0)) return 0;
    float h;
    if (c.x == mx) h = (c.y - c.z) / d;
    else if (c.y == mx) h = (c.z - c.x) / d + 2;
    else h = (c.x - c.y) / d + 4;
    h *= 1.0f / 6;
    if (h < 0) h += 1;
    return h;
}

// The primaries of rgb and its white (CIE illuminant C) as xy chromaticities:
// white has Y = 1, and Y weighs red, green and blue as the YIQ luminance.
const double PRIMARIES[3][2] = {{0.67, 0.33}, {0.21, 0.71}, {0.14, 0.08}};
const double WHITE[2] = {0.3101, 0.3162};

// XYZ of chromaticity (x, y) at Y = 1.
void xyz_of(const double xy[2], double out[3])
{
    out[0] = xy[0] / xy[1];
    out[1] = 1;
    out[2] = (1 - xy[0] - xy[1]) / xy[1];
}

void invert3(const double m[3][3], double out[3][3])
{
    double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                 m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                 m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            // Cofactor of (j, i) over the determinant.
            int r0 = (j + 1) % 3, r1 = (j + 2) % 3, c0 = (i + 1) % 3, c1 = (i + 2) % 3;
            out[i][j] = (m[r0][c0] * m[r1][c1] - m[r0][c1] * m[r1][c0]) / det;
        }
}

struct XyzMatrices {
    float to_xyz[3][3], from_xyz[3][3];
};

// Each primary's XYZ scaled so that the three add up to the white.
XyzMatrices make_xyz_matrices()
{
    double p[3][3], w[3], inv[3][3], scale[3], to[3][3], from[3][3];
    for (int j = 0; j < 3; ++j) {
        double col[3];
        xyz_of(PRIMARIES[j], col);
        for (int i = 0; i < 3; ++i) p[i][j] = col[i];
    }
    xyz_of(WHITE, w);
    invert3(p, inv);
    for (int j = 0; j < 3; ++j) scale[j] = inv[j][0] * w[0] + inv[j][1] * w[1] + inv[j][2] * w[2];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) to[i][j] = p[i][j] * scale[j];
    invert3(to, from);
    XyzMatrices m;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            m.to_xyz[i][j] = static_cast<float>(to[i][j]);
            m.from_xyz[i][j] = static_cast<float>(from[i][j]);
        }
    return m;
}

const XyzMatrices &xyz_matrices()
{
    static const XyzMatrices m = make_xyz_matrices();
    return m;
}

Color times(const float m[3][3], const Color &c)
{
    return Color(m[0][0] * c.x + m[0][1] * c.y + m[0][2] * c.z, m[1][0] * c.x + m[1][1] * c.y + m[1][2] * c.z,
                 m[2][0] * c.x + m[2][1] * c.y + m[2][2] * c.z);
}

// xyY from XYZ; black keeps the white's chromaticity.
Color xyz_to_xyy(const Color &c)
{
    float sum = c.x + c.y + c.z;
    if (sum == 0) return Color(static_cast<float>(WHITE[0]), static_cast<float>(WHITE[1]), 0);
    return Color(c.x / sum, c.y / sum, c.y);
}

// XYZ from xyY; y = 0 has no luminance.
Color xyy_to_xyz(const Color &c)
{
    if (c.y == 0) return Color(0, 0, 0);
    return Color(c.x * c.z / c.y, c.z, (1 - c.x - c.y) * c.z / c.y);
}

} // namespace

Color rgb_to_xyz(const Color &c)
{
    return times(xyz_matrices().to_xyz, c);
}

Color xyz_to_rgb(const Color &c)
{
    return times(xyz_matrices().from_xyz, c);
}

Color yiq_to_rgb(const Color &c)
{
    return Color(c.x + 0.9557f * c.y + 0.6199f * c.z, c.x - 0.2716f * c.y - 0.6469f * c.z,
                 c.x - 1.1082f * c.y + 1.7051f * c.z);
}

Color hsv_to_rgb(const Color &c)
{
    float h = c.x, s = c.y, v = c.z;
    if (s < 0.0001f) return Color(v, v, v);
    float hh = 6 * (h - std::floor(h));
    float fi = std::floor(hh);
    // A hue just below a whole number can round up to 6; NaN counts as 0.
    int i = (fi >= 0 && fi <= 5) ? static_cast<int>(fi) : 0;
    float f = hh - fi;
    if (i == 0 && !(fi == 0)) f = 0;
    float p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    switch (i) {
    case 0: return Color(v, t, p);
    case 1: return Color(q, v, p);
    case 2: return Color(p, v, t);
    case 3: return Color(p, q, v);
    case 4: return Color(t, p, v);
    default: return Color(v, p, q);
    }
}

bool color_to_rgb(const char *space, Color &c)
{
    if (!space) space = "";
    if (unchanged_space(space)) return true;
    if (is(space, "hsv")) {
        c = hsv_to_rgb(c);
    } else if (is(space, "xyz") || is(space, "XYZ")) {
        c = xyz_to_rgb(c);
    } else if (is(space, "xyY")) {
        c = xyz_to_rgb(xyy_to_xyz(c));
    } else if (is(space, "hsl")) {
        float l = c.z, s = c.y;
        float m = l <= 0.5f ? l * (1 + s) : l + s - l * s;
        if (m <= 0) c = Color(0, 0, 0);
        else c = hsv_to_rgb(Color(c.x, (m - (2 * l - m)) / m, m));
    } else if (is(space, "YIQ")) {
        c = yiq_to_rgb(c);
    } else {
        return unknown(space);
    }
    return true;
}

bool color_from_rgb(const char *space, Color &c)
{
    if (!space) space = "";
    if (unchanged_space(space)) return true;
    float mx = std::fmax(c.x, std::fmax(c.y, c.z));
    float mn = std::fmin(c.x, std::fmin(c.y, c.z));
    if (is(space, "hsv")) {
        float s = mx == 0 ? 0 : (mx - mn) / mx;
        c = Color(s == 0 ? 0 : hue(c, mx, mn), s, mx);
    } else if (is(space, "hsl")) {
        float l = (mx + mn) / 2;
        float d = mx - mn;
        // A grey (black and white included) has no saturation and no hue.
        float s = d == 0 ? 0 : l > 0.5f ? d / (2 - mx - mn) : d / (mx + mn);
        c = Color(hue(c, mx, mn), s, l);
    } else if (is(space, "xyz") || is(space, "XYZ")) {
        c = rgb_to_xyz(c);
    } else if (is(space, "xyY")) {
        c = xyz_to_xyy(rgb_to_xyz(c));
    } else if (is(space, "YIQ")) {
        c = Color(0.299f * c.x + 0.587f * c.y + 0.114f * c.z,
                  0.596f * c.x - 0.275f * c.y - 0.321f * c.z,
                  0.212f * c.x - 0.523f * c.y + 0.311f * c.z);
    } else {
        return unknown(space);
    }
    return true;
}

bool ctransform(const char *from, const char *to, Color &c)
{
    return color_to_rgb(from, c) && color_from_rgb(to, c);
}
