// Diced and patch surfaces rendered by raylume: the pixels they cover.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/render_support.h"

namespace {

// Compiles Shading Language sources in dir with murn.
void compile(const velktest::TempDir &dir, const std::string &name, const std::string &source)
{
    velktest::RunResult c = velktest::murn_compile(dir, name, source);
    ASSERT_EQ(c.status, 0) << c.err;
}

// A 16 x 16 frame of whole pixels, written to out.tif.
std::string frame16()
{
    return "Option \"searchpath\" \"shader\" \".:&\"\n"
           "Display \"out.tif\" \"file\" \"rgba\"\n"
           "Format 16 16 1\nPixelSamples 1 1\nPixelFilter \"box\" 1 1\nQuantize \"rgba\" 255 0 255 0\n" +
           e2e::pixel_camera(16, 16);
}

// Renders rib and checks each pixel's coverage: covered(x, y) of the pixel's
// world centre answers 1 (covered), 0 (empty) or -1 (either).
void expect_coverage(const std::string &rib, const std::function<int(float, float)> &covered)
{
    velktest::TempDir dir;
    velktest::RunResult r = e2e::raylume(dir, rib);
    ASSERT_EQ(r.status, 0) << r.err;
    e2e::Image im = e2e::read_tiff(dir.path() + "/out.tif");
    ASSERT_EQ(im.width, 16);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) {
            int want = covered(x + 0.5f, 15.5f - y);
            if (want >= 0) {
                EXPECT_EQ(im.at(x, y, 3), want ? 255 : 0) << x << " " << y;
            }
        }
}

// Control points of a torus (radii 2 and 0.8, scaled by k): tube points
// first, rings of them around the axis.
std::string torus_points(int tube, int around, double k = 1)
{
    std::ostringstream points;
    for (int j = 0; j < around; j++)
        for (int i = 0; i < tube; i++) {
            double a = 2 * M_PI * j / around, b = 2 * M_PI * i / tube, r = 2 + 0.8 * std::cos(b);
            points << k * r * std::cos(a) << " " << k * r * std::sin(a) << " " << k * 0.8 * std::sin(b) << " ";
        }
    return points.str();
}

} // namespace

TEST(DicedSurfaces, TrueDisplacementMovesTheSilhouette)
{
    velktest::TempDir dir;
    compile(dir, "puff", "displacement puff() { P += 1.5 * normalize(N); N = calculatenormal(P); }\n");
    // A sphere of radius 4 around the frame's centre, pushed out to 5.5 when
    // displaced truly; pixel (12, 8) has its centre 4.5 from the middle.
    auto rib = [](int on) {
        return frame16() + "WorldBegin\nSurface \"constant\"\nAttribute \"render\" \"truedisplacement\" " +
               std::to_string(on) +
               "\nAttribute \"displacementbound\" \"sphere\" 2\nDisplacement \"puff\"\n"
               "Translate 8 8 0\nSphere 4 -4 4 360\nWorldEnd\n";
    };
    for (int on : {0, 1}) {
        velktest::RunResult r = e2e::raylume(dir, rib(on));
        ASSERT_EQ(r.status, 0) << r.err;
        e2e::Image im = e2e::read_tiff(dir.path() + "/out.tif");
        ASSERT_EQ(im.width, 16);
        EXPECT_EQ(im.at(8, 8, 3), 255);
        EXPECT_EQ(im.at(12, 8, 3), on ? 255 : 0) << on;
        EXPECT_EQ(im.at(8, 3, 3), on ? 255 : 0) << on;
        EXPECT_EQ(im.at(0, 0, 3), 0);
    }
    // A ball of radius 2 pushed out to 3.5: the rows above its undisplaced
    // box are traced before any ray has met that box (and diced the ball),
    // alone, as an operand of a solid and made by a procedural.
    const std::string ball = "AttributeBegin\nAttribute \"render\" \"truedisplacement\" 1\n"
                             "Attribute \"displacementbound\" \"sphere\" 2\nDisplacement \"puff\"\n"
                             "Translate 8 8 0\nSphere 2 -2 2 360\nAttributeEnd\n";
    dir.write("ball.rib", ball);
    for (const std::string &held :
         {ball, "SolidBegin \"union\"\n" + ball + "Translate 8 8 0\nSphere 0.5 -0.5 0.5 360\nSolidEnd\n",
          std::string("Procedural \"DelayedReadArchive\" [\"ball.rib\"] [4 12 4 12 -4 4]\n")}) {
        SCOPED_TRACE(held);
        velktest::RunResult r = e2e::raylume(dir, frame16() + "WorldBegin\nSurface \"constant\"\n" + held + "WorldEnd\n");
        ASSERT_EQ(r.status, 0) << r.err;
        e2e::Image im = e2e::read_tiff(dir.path() + "/out.tif");
        ASSERT_EQ(im.width, 16);
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 16; x++) {
                const float d = std::hypot(x + 0.5f - 8, 7.5f - y);
                if (std::fabs(d - 3.5f) > 0.15f) {
                    EXPECT_EQ(im.at(x, y, 3), d < 3.5f ? 255 : 0) << x << " " << y;
                }
            }
    }
}

TEST(DicedSurfaces, TwistedHyperboloidIsTracedAsItIsDiced)
{
    // A partial hyperboloid whose generating line is skew to the axis: a
    // displacement of nothing makes it diced, and both forms must cover the
    // same pixels.
    velktest::TempDir dir;
    compile(dir, "still", "displacement still() { P += 0 * N; }\n");
    auto coverage = [&](int diced) {
        std::string rib = "Option \"searchpath\" \"shader\" \".:&\"\nDisplay \"out.tif\" \"file\" \"rgba\"\n"
                          "Format 64 64 1\nPixelSamples 1 1\nPixelFilter \"box\" 1 1\nQuantize \"rgba\" 255 0 255 0\n"
                          "Projection \"perspective\" \"fov\" 40\nTranslate 0 0 5\nRotate -60 1 0 0\n"
                          "WorldBegin\nSurface \"constant\"\nAttribute \"render\" \"truedisplacement\" " +
                          std::to_string(diced) +
                          "\nAttribute \"displacementbound\" \"sphere\" 0.01\nDisplacement \"still\"\n"
                          "Hyperboloid 1 0 -1 -1 0.3 1 120\nWorldEnd\n";
        velktest::RunResult r = e2e::raylume(dir, rib);
        EXPECT_EQ(r.status, 0) << r.err;
        e2e::Image im = e2e::read_tiff(dir.path() + "/out.tif");
        std::vector<bool> lit;
        for (int i = 0; i < im.width * im.height; i++) lit.push_back(im.values[size_t(i) * 4 + 3] > 127);
        return lit;
    };
    std::vector<bool> traced = coverage(0), diced = coverage(1);
    ASSERT_EQ(traced.size(), size_t(64 * 64));
    ASSERT_EQ(diced.size(), traced.size());
    int lit = 0, differ = 0;
    for (size_t i = 0; i < traced.size(); i++) {
        lit += diced[i];
        differ += traced[i] != diced[i];
    }
    EXPECT_GT(lit, 150);
    EXPECT_LE(differ, 2);
}

TEST(DicedSurfaces, BicubicTorusCastsNoShadowSpecksOnItself)
{
    // A torus of periodic B-spline patches lit near its terminators: every
    // pixel whose eight neighbours are covered and unshadowed must not be
    // darkened alone by its shadow rays meeting the neighbouring flat cells.
    const std::string points = torus_points(8, 12, 1.05);
    auto render = [&](const std::string &from, bool shadows) {
        e2e::Render r = e2e::render_floatdump(
            e2e::exact_floatdump_options(200, 150) +
            "Projection \"perspective\" \"fov\" 40\nTranslate 0 0 9\nRotate -50 1 0 0\nWorldBegin\n"
            "Attribute \"light\" \"shadows\" \"" + std::string(shadows ? "on" : "off") +
            "\"\nLightSource \"distantlight\" 1 \"from\" [" + from + "] \"to\" [0 0 0]\n"
            "Surface \"matte\"\nBasis \"b-spline\" 1 \"b-spline\" 1\n"
            "PatchMesh \"bicubic\" 8 \"periodic\" 12 \"periodic\" \"P\" [" + points + "]\nWorldEnd\n");
        EXPECT_EQ(r.run.status, 0) << r.run.err;
        return r.image;
    };
    for (const char *from : {"1 1 0", "-3 1 0"}) {
        SCOPED_TRACE(from);
        e2e::Image lit = render(from, true), plain = render(from, false);
        ASSERT_EQ(lit.width, 200);
        ASSERT_EQ(plain.values.size(), lit.values.size());
        auto darkened = [&](int x, int y) { return plain.at(x, y, 0) - lit.at(x, y, 0) > 0.02f; };
        int covered = 0;
        for (int y = 1; y < 149; y++)
            for (int x = 1; x < 199; x++) {
                bool inside = true;
                int dark = 0;
                for (int dy = -1; dy <= 1; dy++)
                    for (int dx = -1; dx <= 1; dx++) {
                        inside = inside && lit.at(x + dx, y + dy, 3) >= 1;
                        dark += darkened(x + dx, y + dy);
                    }
                covered += inside;
                EXPECT_FALSE(inside && dark == 1 && darkened(x, y)) << "speck at " << x << ", " << y;
            }
        EXPECT_GT(covered, 4000);
    }
}

TEST(DicedSurfaces, ClosedPatchSurfacesShowNoBackgroundFromInside)
{
    // An eye inside the tube of tori built of patches that meet along
    // shared edges, each diced at its own rates: every ray meets the surface.
    std::vector<std::string> tori;
    for (const char *basis : {"b-spline", "catmull-rom"})
        tori.push_back("Basis \"" + std::string(basis) + "\" 1 \"" + basis + "\" 1\nPatchMesh \"bicubic\" 8 \"periodic\" 12 "
                       "\"periodic\" \"P\" [" + torus_points(8, 12) + "]\n");
    tori.push_back("Basis \"b-spline\" 1 \"b-spline\" 1\nPatchMesh \"bicubic\" 6 \"periodic\" 16 \"periodic\" \"P\" [" +
                   torus_points(6, 16) + "]\n");
    // Uniform cubic NURBS pieces of one torus: 3 and 5 of its 8 tube spans,
    // each wrapping the 24 spans around (their own probe lattices differ).
    std::istringstream in(torus_points(8, 24));
    std::vector<std::string> cv(8 * 24);
    for (std::string &p : cv) {
        std::string y, z;
        in >> p >> y >> z;
        p += " " + y + " " + z;
    }
    std::string nurbs;
    for (int first : {0, 3}) {
        int spans = first ? 5 : 3, nu = 27, nv = spans + 3;
        std::string uk, vk, P;
        for (int k = 0; k < nu + 4; k++) uk += std::to_string(k) + " ";
        for (int k = 0; k < nv + 4; k++) vk += std::to_string(k) + " ";
        for (int i = 0; i < nv; i++)
            for (int j = 0; j < nu; j++) P += cv[(first + i) % 8 + 8 * (j % 24)] + " ";
        nurbs += "NuPatch 27 4 [" + uk + "] 3 27 " + std::to_string(nv) + " 4 [" + vk + "] 3 " + std::to_string(nv) +
                 " \"P\" [" + P + "]\n";
    }
    tori.push_back(nurbs);
    for (size_t k = 0; k < tori.size(); k++) {
        e2e::Render r = e2e::render_floatdump(e2e::exact_floatdump_options(160, 160) +
                                              "Projection \"perspective\" \"fov\" 90\nRotate 90 1 0 0\nRotate -15 0 1 0\n"
                                              "Translate -2 0 0\nWorldBegin\nSurface \"constant\"\n" +
                                              tori[k] + "WorldEnd\n");
        ASSERT_EQ(r.run.status, 0) << r.run.err;
        ASSERT_EQ(r.image.width, 160) << k;
        int background = 0;
        for (int y = 0; y < 160; y++)
            for (int x = 0; x < 160; x++) background += r.image.at(x, y, 3) < 1;
        EXPECT_EQ(background, 0) << "torus " << k;
    }
}

TEST(PatchSurfaces, BilinearPatchAndMeshCoverTheirPixels)
{
    // A square patch over x 2..12, y 2..10 and, from a 2 x 2 mesh, the piece
    // over x 13..15, y 12..14 (world y grows upwards: row = 15 - y).
    std::string rib = frame16() +
                      "WorldBegin\nSurface \"constant\"\n"
                      "Patch \"bilinear\" \"P\" [2 2 0  12 2 0  2 10 0  12 10 0]\n"
                      "PatchMesh \"bilinear\" 2 \"nonperiodic\" 2 \"nonperiodic\" "
                      "\"P\" [13 12 0  15 12 0  13 14 0  15 14 0]\nWorldEnd\n";
    expect_coverage(rib, [](float wx, float wy) {
        return (wx > 2 && wx < 12 && wy > 2 && wy < 10) || (wx > 13 && wx < 15 && wy > 12 && wy < 14);
    });
}

TEST(PatchSurfaces, BicubicPatchCoversItsPixels)
{
    // A Bezier patch over x 2..14, y 4..10 whose inner points bulge towards
    // the eye, and the same square with the B-spline basis, which keeps to
    // the middle third of its control points (x 6..10, y 12..14 of the 12..16
    // strip reaches y 13.33..14.67).
    std::string points, flat;
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) {
            float z = (r == 1 || r == 2) && (c == 1 || c == 2) ? -3 : 0;
            points += std::to_string(2 + 4 * c) + " " + std::to_string(4 + 2 * r) + " " + std::to_string(z) + "  ";
            flat += std::to_string(2 + 4 * c) + " " + std::to_string(12 + 4 * r / 3.0) + " 0  ";
        }
    std::string rib = frame16() + "WorldBegin\nSurface \"constant\"\nPatch \"bicubic\" \"P\" [" + points +
                      "]\nBasis \"b-spline\" 1 \"b-spline\" 1\nPatch \"bicubic\" \"P\" [" + flat + "]\nWorldEnd\n";
    expect_coverage(rib, [](float wx, float wy) {
        bool bezier = wx > 2 && wx < 14 && wy > 4 && wy < 10;
        bool bspline = wx > 6 && wx < 10 && wy > 13.4f && wy < 14.6f;
        return bezier || bspline;
    });
}

TEST(PatchSurfaces, TrimmedNurbsPatchShowsItsColoursAndItsHole)
{
    velktest::TempDir dir;
    // A flat linear patch over x 2..14, y 2..14 whose red runs with u from 0
    // to 1; the square trim loop over u, v 0.25..0.75 (x, y 5..11) is cut out
    // with the sense "outside", and is all that is left with "inside".
    auto rib = [](const char *sense) {
        return frame16() + "WorldBegin\nSurface \"constant\"\n"
                           "TrimCurve [1] [2] [0 0 1 2 3 4 4] [0] [4] [5] [0.25 0.75 0.75 0.25 0.25] "
                           "[0.25 0.25 0.75 0.75 0.25] [1 1 1 1 1]\n"
                           "Attribute \"trimcurve\" \"sense\" \"" +
               std::string(sense) +
               "\"\nNuPatch 2 2 [0 0 1 1] 0 1 2 2 [0 0 1 1] 0 1 \"P\" [2 2 0 14 2 0 2 14 0 14 14 0] "
               "\"Cs\" [0 0 1  1 0 1  0 0 1  1 0 1]\nWorldEnd\n";
    };
    for (const char *sense : {"outside", "inside"}) {
        velktest::RunResult r = e2e::raylume(dir, rib(sense));
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        e2e::Image im = e2e::read_tiff(dir.path() + "/out.tif");
        ASSERT_EQ(im.width, 16);
        bool cut_hole = sense[0] == 'o';
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 16; x++) {
                float wx = x + 0.5f, wy = 15.5f - y;
                bool patch = wx > 2 && wx < 14 && wy > 2 && wy < 14;
                bool loop = wx > 5 && wx < 11 && wy > 5 && wy < 11;
                bool shown = patch && (cut_hole ? !loop : loop);
                ASSERT_EQ(im.at(x, y, 3), shown ? 255 : 0) << sense << " " << x << " " << y;
                if (!shown) continue;
                float u = (wx - 2) / 12;
                EXPECT_NEAR(im.at(x, y, 0), 255 * u, 1.5) << x << " " << y;
                EXPECT_NEAR(im.at(x, y, 2), 255, 1);
            }
    }
}

TEST(PatchSurfaces, RationalNurbsDiskIsRound)
{
    // A disk of radius 6 around the frame's centre: a rational quadratic
    // circle in u, its centre (the rim's points weighted alike) in v.
    const char *h = "0.70710678";
    std::string rim, centre;
    const float c[9][3] = {{1, 0, 1}, {1, 1, 0}, {0, 1, 1}, {-1, 1, 0}, {-1, 0, 1},
                           {-1, -1, 0}, {0, -1, 1}, {1, -1, 0}, {1, 0, 1}};
    for (const auto &p : c) {
        // Corner points carry weight 1; the others the weight h (so x h).
        std::string w = p[2] ? "1" : h;
        std::string x = p[2] ? std::to_string((int)p[0]) : (p[0] < 0 ? "-" : "") + std::string(h);
        std::string y = p[2] ? std::to_string((int)p[1]) : (p[1] < 0 ? "-" : "") + std::string(h);
        rim += x + " " + y + " 0 " + w + "  ";
        centre += "0 0 0 " + w + "  ";
    }
    std::string rib = frame16() + "WorldBegin\nSurface \"constant\"\nTranslate 8 8 0\nScale 6 6 1\n"
                                  "NuPatch 9 3 [0 0 0 1 1 2 2 3 3 4 4 4] 0 4 2 2 [0 0 1 1] 0 1 \"Pw\" [" +
                      rim + centre + "]\nWorldEnd\n";
    expect_coverage(rib, [](float wx, float wy) {
        float d = std::hypot(wx - 8, wy - 8);
        return std::fabs(d - 6) < 0.15f ? -1 : d < 6;   // the diced rim may fall either way
    });
}

TEST(PatchSurfaces, NurbsStepsAreInKnotUnits)
{
    // The same flat patch over x, y 2..14 with u knots over 0..1 and over
    // 0..4: the shader's du (red, scaled) is four times larger on the second,
    // dv (green) the same.
    velktest::TempDir dir;
    compile(dir, "showdu", "surface showdu() { Ci = color(du * 10, dv * 10, 0); Oi = 1; }");
    const char *u_knots_and_range[2] = {"[0 0 1 1] 0 1", "[0 0 4 4] 0 4"};
    float red[2], green[2];
    for (int i = 0; i < 2; i++) {
        std::string rib = frame16() + "Quantize \"rgba\" 0 0 0 0\nWorldBegin\nSurface \"showdu\"\n"
                          "NuPatch 2 2 " + u_knots_and_range[i] + " 2 2 [0 0 1 1] 0 1 "
                          "\"P\" [2 2 0 14 2 0 2 14 0 14 14 0]\nWorldEnd\n";
        velktest::RunResult r = e2e::raylume(dir, rib);
        ASSERT_EQ(r.status, 0) << r.err;
        e2e::Image im = e2e::read_tiff(dir.path() + "/out.tif");
        ASSERT_EQ(im.width, 16);
        red[i] = im.at(8, 8, 0);
        green[i] = im.at(8, 8, 1);
    }
    ASSERT_GT(red[0], 0);
    EXPECT_NEAR(red[1] / red[0], 4, 0.04);
    EXPECT_NEAR(green[1], green[0], 1e-4 * green[0]);
}

TEST(PatchSurfaces, ParametersAtTheBordersFollowThePosition)
{
    // Patch meshes lying over x, y 2..14 with x and y linear in u and v and
    // a z that bends most along the first and last rows: u and v read at
    // every covered pixel are its x and y scaled, also in the cells along the
    // borders, whose vertices were moved onto the polylines the edges are
    // diced at.
    velktest::TempDir dir;
    compile(dir, "showuv", "surface showuv() { Ci = color(u, v, 0); Oi = 1; }");
    // Control points at the given parameters of a row, z bending.
    auto points = [](const std::vector<float> &at) {
        std::ostringstream s;
        const int n = (int)at.size();
        for (int j = 0; j < n; j++)
            for (int i = 0; i < n; i++)
                s << 2 + 12 * at[i] << " " << 2 + 12 * at[j] << " "
                  << 1.5f * std::sin(2.0f * i) * (j == 0 || j == n - 1 ? 1 : 0.2f) << "  ";
        return s.str();
    };
    const std::string meshes[] = {
        "PatchMesh \"bicubic\" 7 \"nonperiodic\" 7 \"nonperiodic\" \"P\" [" +
            points({0, 1 / 6.0f, 2 / 6.0f, 3 / 6.0f, 4 / 6.0f, 5 / 6.0f, 1}) + "]",
        "Basis \"catmull-rom\" 1 \"catmull-rom\" 1\nPatchMesh \"bicubic\" 7 \"nonperiodic\" 7 \"nonperiodic\" \"P\" [" +
            points({-0.25f, 0, 0.25f, 0.5f, 0.75f, 1, 1.25f}) + "]",
    };
    const int R = 24;   // pixels over 16 units
    for (const std::string &mesh : meshes) {
        SCOPED_TRACE(mesh.substr(0, 40));
        e2e::Render r = e2e::render_floatdump(e2e::exact_floatdump_options(R, R) +
                                              "Option \"searchpath\" \"shader\" [\"" + dir.path() +
                                              ":&\"]\nProjection \"orthographic\"\n"
                                              "ScreenWindow 0 16 0 16\nTranslate 0 0 5\nWorldBegin\n"
                                              "Surface \"showuv\"\n" + mesh + "\nWorldEnd\n");
        ASSERT_FALSE(r.image.empty()) << r.run.err;
        int seen = 0;
        for (int y = 0; y < R; y++)
            for (int x = 0; x < R; x++) {
                if (r.image.at(x, y, 3) < 0.5f) continue;
                seen++;
                EXPECT_NEAR(r.image.at(x, y, 0), ((x + 0.5f) * 16 / R - 2) / 12, 0.01f) << x << ", " << y;
                EXPECT_NEAR(r.image.at(x, y, 1), ((R - 0.5f - y) * 16 / R - 2) / 12, 0.01f) << x << ", " << y;
            }
        EXPECT_GE(seen, 18 * 18);
    }
}

TEST(PatchSurfaces, NurbsVaryingAndUniformValuesFollowTheKnots)
{
    // Linear patches over x 2..14 whose varying colour is given at the knots
    // as red (x - 2) / 12, and whose uniform colour steps from span to span:
    // each pixel shows the value of where it lies, whatever part of the
    // knot range the patch keeps and however unevenly its knots lie.
    const struct {
        const char *knots_and_range, *x;   // u knots and range; the control points' x
        const char *uniform;               // one red per span
        float span_ends[2];                // x where the second and third spans start
    } patches[] = {
        {"[0 0 1 2 3 3] 0.5 2.5", "2 6 10 14", "0.1 0 0  0.5 0 0  0.9 0 0", {6, 10}},
        {"[0 0 1 3 4 4] 0 4", "2 5 11 14", "0.1 0 0  0.5 0 0  0.9 0 0", {5, 11}},
    };
    for (const auto &p : patches) {
        SCOPED_TRACE(p.knots_and_range);
        std::istringstream xs(p.x);
        std::string P, red;
        for (int j = 0; j < 2; j++) {
            xs.clear();
            xs.seekg(0);
            float x;
            while (xs >> x) {
                P += std::to_string(x) + (j ? " 14 0  " : " 2 0  ");
                red += std::to_string((x - 2) / 12) + " 0 0  ";
            }
        }
        const std::string patch =
            std::string("NuPatch 4 2 ") + p.knots_and_range + " 2 2 [0 0 1 1] 0 1 \"P\" [" + P + "]";
        for (bool uniform : {false, true}) {
            const std::string colour =
                uniform ? " \"uniform color Cs\" [" + std::string(p.uniform) : " \"varying color Cs\" [" + red;
            e2e::Render r = e2e::render_floatdump(e2e::exact_floatdump_options(16, 16) + e2e::pixel_camera(16, 16) +
                                                  "WorldBegin\nSurface \"constant\"\n" + patch + colour +
                                                  "]\nWorldEnd\n");
            ASSERT_FALSE(r.image.empty()) << r.run.err;
            int seen = 0;
            for (int x = 0; x < 16; x++) {
                if (r.image.at(x, 8, 3) < 0.5f) continue;
                seen++;
                const float wx = x + 0.5f;
                const float step = wx < p.span_ends[0] ? 0.1f : wx < p.span_ends[1] ? 0.5f : 0.9f;
                const float want = uniform ? step : (wx - 2) / 12;
                EXPECT_NEAR(r.image.at(x, 8, 0), want, 1e-3f) << x << (uniform ? " uniform" : " varying");
            }
            EXPECT_GE(seen, 6);
        }
    }
}

TEST(PatchSurfaces, MovingPatchesStandWhereTheirKeysTimesPutThem)
{
    // A 2 x 2 square moved 8 units by the keys of a motion block at times 0
    // and 1, seen at one instant: at 0 its first key, at 1 its second, half
    // way between at 0.5, as a bicubic patch, a patch mesh and a NURBS patch.
    auto square = [](const char *kind, int x) {
        std::ostringstream s;
        if (kind[0] == 'N') {
            s << "NuPatch 2 2 [0 0 1 1] 0 1 2 2 [0 0 1 1] 0 1 \"P\" [" << x << " 7 0 " << x + 2 << " 7 0 " << x
              << " 9 0 " << x + 2 << " 9 0]\n";
            return s.str();
        }
        s << kind << " \"P\" [";
        for (int j = 0; j < 4; j++)
            for (int i = 0; i < 4; i++) s << x + 2.0f * i / 3 << " " << 7 + 2.0f * j / 3 << " 0  ";
        s << "]\n";
        return s.str();
    };
    const char *kinds[] = {"Patch \"bicubic\"", "PatchMesh \"bicubic\" 4 \"nonperiodic\" 4 \"nonperiodic\"", "NuPatch"};
    for (const char *kind : kinds)
        for (float t : {0.0f, 0.5f, 1.0f}) {
            SCOPED_TRACE(std::string(kind) + " at " + std::to_string(t));
            const std::string shutter = "Shutter " + std::to_string(t) + " " + std::to_string(t) + "\n";
            e2e::Render r = e2e::render_floatdump(e2e::exact_floatdump_options(16, 16) + shutter +
                                                  e2e::pixel_camera(16, 16) +
                                                  "WorldBegin\nSurface \"constant\"\nMotionBegin [0 1]\n" +
                                                  square(kind, 2) + square(kind, 10) + "MotionEnd\nWorldEnd\n");
            ASSERT_FALSE(r.image.empty()) << r.run.err;
            const int left = 2 + int(8 * t);
            for (int x = 0; x < 16; x++) EXPECT_EQ(r.image.at(x, 7, 3) > 0.5f, x == left || x == left + 1) << x;
        }
}

TEST(PatchSurfaces, TwistedBilinearPatchesAreMetWhereTheyFoldOver)
{
    // Twisted patches seen at a slant fold over themselves near their
    // outlines, where rays meet them twice: they cover the pixels a fine
    // mesh of flat pieces over the same surface covers.
    const float corners[3][12] = {
        {-0.99f, 1.71f, -2.59f, 18.24f, 2.27f, -0.31f, 0.26f, 18.92f, 3.27f, 17.23f, 20.90f, -7.63f},
        {1.76f, 2.99f, -5.42f, 17.19f, 2.95f, 0.54f, 0.62f, 17.95f, 1.50f, 20.31f, 18.82f, -1.25f},
        {-0.78f, 2.66f, -7.48f, 18.97f, 2.35f, -5.91f, 1.93f, 20.80f, 2.09f, 20.15f, 17.43f, -1.05f},
    };
    auto coverage = [](const std::string &surface) {
        e2e::Render r = e2e::render_floatdump(e2e::exact_floatdump_options(24, 24) +
                                              "Projection \"orthographic\"\nScreenWindow -2 22 -2 22\n"
                                              "Translate 0 0 50\nWorldBegin\nSides 2\nSurface \"constant\"\n"
                                              "Translate 10 10 0\nRotate 70 1 0.3 0\nTranslate -10 -10 0\n" +
                                              surface + "WorldEnd\n");
        std::vector<bool> seen;
        for (size_t i = 3; i < r.image.values.size(); i += 4) seen.push_back(r.image.values[i] > 0.5f);
        return seen;
    };
    for (const auto &c : corners) {
        std::ostringstream patch, mesh;
        patch << "Patch \"bilinear\" \"P\" [";
        for (float x : c) patch << x << " ";
        patch << "]\n";
        const int n = 48;
        mesh << "PatchMesh \"bilinear\" " << n + 1 << " \"nonperiodic\" " << n + 1 << " \"nonperiodic\" \"P\" [";
        for (int j = 0; j <= n; j++)
            for (int i = 0; i <= n; i++) {
                const float u = float(i) / n, v = float(j) / n;
                for (int k = 0; k < 3; k++)
                    mesh << (1 - u) * (1 - v) * c[k] + u * (1 - v) * c[3 + k] + (1 - u) * v * c[6 + k] +
                                u * v * c[9 + k]
                         << " ";
            }
        mesh << "]\n";
        SCOPED_TRACE(patch.str());
        std::vector<bool> exact = coverage(patch.str()), fine = coverage(mesh.str());
        ASSERT_EQ(exact.size(), size_t(24 * 24));
        EXPECT_EQ(exact, fine);
        EXPECT_GT(std::count(exact.begin(), exact.end(), true), 15);
    }
}
