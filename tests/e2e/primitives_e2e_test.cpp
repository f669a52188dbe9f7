// Tori, polygons with holes, CSG solids and procedurals rendered by raylume on
// a camera where one world unit is one pixel: the pixels they cover follow
// from their geometry.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>

#include "tests/support/render_support.h"

namespace {

const int W = 16, H = 16;

// Renders a world of constant-shaded red objects; the alpha of each pixel.
e2e::Image render(const std::string &world, const std::string &options = "")
{
    e2e::Render r = e2e::render_floatdump(e2e::exact_floatdump_options(W, H) + e2e::pixel_camera(W, H) + options +
                                          "WorldBegin\nSurface \"constant\"\nColor [1 0 0]\n" + world +
                                          "WorldEnd\n");
    EXPECT_EQ(r.run.status, 0) << r.run.err;
    EXPECT_FALSE(r.image.empty()) << r.run.out << r.run.err;
    return r.image;
}

// Whether the pixel centred on world (x + 0.5, y + 0.5) is covered.
bool covered(const e2e::Image &im, int x, int y)
{
    return im.at(x, H - 1 - y, 3) > 0.5f;
}

// Compares every pixel with the coverage the geometry gives at its centre;
// centres closer than margin to an edge of the shape are not judged.
void expect_coverage(const e2e::Image &im, const std::function<float(float, float)> &signed_distance,
                     float margin = 0.05f)
{
    if (im.empty()) return;
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            float d = signed_distance(x + 0.5f, y + 0.5f);
            if (std::fabs(d) < margin) continue;
            EXPECT_EQ(covered(im, x, y), d < 0) << "pixel at world " << x << ", " << y;
        }
}

// Negative inside an axis-aligned box [x0, x1] x [y0, y1].
float box_distance(float x, float y, float x0, float x1, float y0, float y1)
{
    return std::fmax(std::fmax(x0 - x, x - x1), std::fmax(y0 - y, y - y1));
}

} // namespace

TEST(PrimitivePixels, TorusSeenAlongItsAxisIsARing)
{
    e2e::Image im = render("Translate 8 8 0\nTorus 5 1.5 0 360 360\n");
    expect_coverage(im, [](float x, float y) {
        float d = std::hypot(x - 8, y - 8);
        return std::fabs(d - 5) - 1.5f;
    });
}

TEST(PrimitivePixels, PartialTorusKeepsItsSweep)
{
    // A quarter sweep: only the ring's part with x and y above the centre.
    e2e::Image im = render("Translate 8 8 0\nTorus 5 1.5 0 360 90\n");
    expect_coverage(im, [](float x, float y) {
        float d = std::fabs(std::hypot(x - 8, y - 8) - 5) - 1.5f;
        return std::fmax(d, std::fmax(8 - x, 8 - y));
    });
}

TEST(PrimitivePixels, GeneralPolygonShowsItsHole)
{
    e2e::Image im = render("GeneralPolygon [4 4] \"P\" [2 2 0 14 2 0 14 14 0 2 14 0  5 5 0 11 5 0 11 11 0 5 11 0]\n");
    expect_coverage(im, [](float x, float y) {
        return std::fmax(box_distance(x, y, 2, 14, 2, 14), -box_distance(x, y, 5, 11, 5, 11));
    });
}

TEST(PrimitivePixels, MeshOfTrianglesAndQuadsCoversItsFaces)
{
    // A quadrilateral and two triangles side by side.
    e2e::Image im = render("PointsPolygons [4 3 3] [0 1 4 3  1 2 4  2 5 4] "
                           "\"P\" [1 1 0  8 1 0  15 1 0  1 6 0  8 6 0  15 6 0]\n");
    expect_coverage(im, [](float x, float y) { return box_distance(x, y, 1, 15, 1, 6); });
}

namespace {

// The six faces of the box [x0, x1] x [y0, y1] x [z0, z1] as flat patches of
// a diced kind: bicubic (linear rows of the default basis) or linear NURBS.
std::string patch_box(bool nurbs, float x0, float x1, float y0, float y1, float z0, float z1)
{
    const float c[8][3] = {{x0, y0, z0}, {x1, y0, z0}, {x0, y1, z0}, {x1, y1, z0},
                           {x0, y0, z1}, {x1, y0, z1}, {x0, y1, z1}, {x1, y1, z1}};
    const int faces[6][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 2, 4, 6}, {1, 3, 5, 7}, {0, 1, 4, 5}, {2, 3, 6, 7}};
    std::ostringstream s;
    for (const auto &f : faces) {
        const int n = nurbs ? 2 : 4;
        s << (nurbs ? "NuPatch 2 2 [0 0 1 1] 0 1 2 2 [0 0 1 1] 0 1 \"P\" [" : "Patch \"bicubic\" \"P\" [");
        for (int j = 0; j < n; j++)
            for (int i = 0; i < n; i++) {
                const float u = float(i) / (n - 1), v = float(j) / (n - 1);
                for (int k = 0; k < 3; k++)
                    s << (1 - u) * (1 - v) * c[f[0]][k] + u * (1 - v) * c[f[1]][k] + (1 - u) * v * c[f[2]][k] +
                             u * v * c[f[3]][k]
                      << " ";
            }
        s << "]\n";
    }
    return s.str();
}

} // namespace

TEST(PrimitivePixels, DifferenceShowsTheHoleThroughABall)
{
    // A ball less a capped cylinder along the view: a ring. Less a box of
    // patches (bicubic; NURBS, also under the operand's own tree) that holds
    // the rays' origins: a square hole, which the box's faces behind the
    // origins (diced grids) must open.
    const std::string ball = "AttributeBegin\nTranslate 8 8 10\nSphere 6 -6 6 360\nAttributeEnd\n";
    e2e::Image im = render("SolidBegin \"difference\"\n" + ball +
                           "SolidBegin \"primitive\"\nAttributeBegin\nTranslate 8 8 0\n"
                           "Cylinder 3 0 20 360\nDisk 0 3 360\nDisk 20 3 360\nAttributeEnd\nSolidEnd\n"
                           "SolidEnd\n");
    expect_coverage(im, [](float x, float y) {
        float d = std::hypot(x - 8, y - 8);
        return std::fmax(d - 6, 3 - d);
    });
    for (int kind = 0; kind < 3; kind++) {
        SCOPED_TRACE(kind);
        if (kind == 2) setenv("RAYLUME_CSG_ACCEL", "1", 1);
        im = render("SolidBegin \"difference\"\n" + ball + "SolidBegin \"primitive\"\n" +
                    patch_box(kind > 0, 5, 11, 6, 10, -10, 30) + "SolidEnd\nSolidEnd\n");
        unsetenv("RAYLUME_CSG_ACCEL");
        expect_coverage(im, [](float x, float y) {
            return std::fmax(std::hypot(x - 8, y - 8) - 6, -box_distance(x, y, 5, 11, 6, 10));
        });
    }
}

TEST(PrimitivePixels, ADifferenceFacesItsHollowOutOfTheSolid)
{
    // A bite out of the front of a ball: the bite's wall faces the eye, so it
    // is seen under Sides 1 and its N faces the eye under Sides 2. Bitten by
    // a ball, by a union of two, and by a ball less a smaller one inside it,
    // whose front then shows facing the eye.
    velktest::TempDir dir;
    ASSERT_EQ(velktest::murn_compile(dir, "facing", "surface facing() { Oi = 1; Ci = N . I < 0 ? 1 : 0.25; }\n").status, 0);
    const std::string ball = "AttributeBegin\nTranslate 8 8 10\nSphere 6 -6 6 360\nAttributeEnd\n";
    auto operand = [](const std::string &body) { return "SolidBegin \"primitive\"\n" + body + "SolidEnd\n"; };
    auto sphere = [](float x, float z, float r) {
        std::ostringstream s;
        s << "AttributeBegin\nTranslate " << x << " 8 " << z << "\nSphere " << r << " " << -r << " " << r << " 360\nAttributeEnd\n";
        return s.str();
    };
    const std::string bites[] = {
        operand(sphere(8, 4, 4)),
        "SolidBegin \"union\"\n" + operand(sphere(7, 4, 3)) + operand(sphere(9, 4, 3)) + "SolidEnd\n",
        "SolidBegin \"difference\"\n" + operand(sphere(8, 4, 4)) + operand(sphere(8, 6, 1.5f)) + "SolidEnd\n",
    };
    for (const std::string &bite : bites)
        for (int sides = 1; sides <= 2; ++sides) {
            SCOPED_TRACE(bite + " Sides " + std::to_string(sides));
            std::ostringstream world;
            world << "Sides " << sides << "\nSurface \"facing\"\nSolidBegin \"difference\"\n" << operand(ball) << bite
                  << "SolidEnd\n";
            e2e::Render r = e2e::render_floatdump(e2e::exact_floatdump_options(W, H) + e2e::pixel_camera(W, H) +
                                                  "Option \"searchpath\" \"shader\" [\"" + dir.path() +
                                                  ":&\"]\nWorldBegin\n" + world.str() + "WorldEnd\n");
            ASSERT_FALSE(r.image.empty()) << r.run.err;
            EXPECT_EQ(r.image.at(8, 8, 0), 1.0f);
            EXPECT_EQ(r.image.at(8, 2, 0), 1.0f);   // the ball's own front
        }
}

TEST(PrimitivePixels, IntersectionOfTwoBallsIsTheirLens)
{
    e2e::Image im = render("SolidBegin \"intersection\"\n"
                           "AttributeBegin\nTranslate 5.5 8 10\nSphere 5 -5 5 360\nAttributeEnd\n"
                           "AttributeBegin\nTranslate 10.5 8 10\nSphere 5 -5 5 360\nAttributeEnd\n"
                           "SolidEnd\n");
    expect_coverage(im, [](float x, float y) {
        return std::fmax(std::hypot(x - 5.5f, y - 8) - 5, std::hypot(x - 10.5f, y - 8) - 5);
    });
}

TEST(PrimitivePixels, SolidsOfManyOperandsCombineThemAll)
{
    // Solids of 20 to 36 operands, the number at which a solid walks only the
    // operands a ray's line may meet: every operand must still count, the
    // first (the minuend) and the last alike.
    auto ball = [](float x, float y, float r) {
        std::ostringstream s;
        s << "SolidBegin \"primitive\"\nAttributeBegin\nTranslate " << x << " " << y << " 10\nSphere " << r << " "
          << -r << " " << r << " 360\nAttributeEnd\nSolidEnd\n";
        return s.str();
    };
    // Union and composite: 36 balls of radius 0.7 on a grid of 2 units.
    for (const char *op : {"union", "primitive"}) {
        SCOPED_TRACE(op);
        std::string world = std::string("SolidBegin \"") + op + "\"\n";
        for (int i = 0; i < 36; ++i) world += ball(3 + 2 * (i % 6), 3 + 2 * (i / 6), 0.7f);
        expect_coverage(render(world + "SolidEnd\n"), [](float x, float y) {
            float d = 1e9f;
            for (int i = 0; i < 36; ++i)
                d = std::fmin(d, std::hypot(x - float(3 + 2 * (i % 6)), y - float(3 + 2 * (i / 6))) - 0.7f);
            return d;
        });
    }
    // Intersection: 20 balls of radius 6 around a ring of radius 2.5.
    std::string world = "SolidBegin \"intersection\"\n";
    for (int i = 0; i < 20; ++i)
        world += ball(8 + 2.5f * std::cos(0.314159f * i), 8 + 2.5f * std::sin(0.314159f * i), 6);
    expect_coverage(render(world + "SolidEnd\n"), [](float x, float y) {
        float d = -1e9f;
        for (int i = 0; i < 20; ++i)
            d = std::fmax(d, std::hypot(x - 8 - 2.5f * std::cos(0.314159f * i), y - 8 - 2.5f * std::sin(0.314159f * i)) - 6);
        return d;
    });
    // Difference: a ball of radius 7 less 24 capped tubes along the view.
    world = "SolidBegin \"difference\"\n" + ball(8, 8, 7);
    auto hole = [](int i, float &x, float &y) {
        x = 2.5f + float(i % 6) * 2.2f;
        y = 4.5f + float(i / 6) * 2.3f;
    };
    for (int i = 0; i < 24; ++i) {
        float x, y;
        hole(i, x, y);
        std::ostringstream s;
        s << "SolidBegin \"primitive\"\nAttributeBegin\nTranslate " << x << " " << y
          << " 0\nCylinder 0.6 0 20 360\nDisk 0 0.6 360\nDisk 20 0.6 360\nAttributeEnd\nSolidEnd\n";
        world += s.str();
    }
    expect_coverage(render(world + "SolidEnd\n"), [&](float x, float y) {
        float d = std::hypot(x - 8, y - 8) - 7;
        for (int i = 0; i < 24; ++i) {
            float hx, hy;
            hole(i, hx, hy);
            d = std::fmax(d, 0.6f - std::hypot(x - hx, y - hy));
        }
        return d;
    });
}

TEST(PrimitivePixels, AnInstancePlacesTheDefinitionsTransformationsInsideItsOwn)
{
    // One primitive of every kind and a solid, each under a transformation of
    // its own; instanced, they must cover exactly what they cover written
    // out under the same transformations.
    const std::string prims =
        "AttributeBegin Translate 3 3 0 Sphere 2 -2 2 360 AttributeEnd\n"
        "AttributeBegin Translate 9 3 0 Rotate 180 1 0 0 Cone 1 2 360 AttributeEnd\n"
        "AttributeBegin Translate 15 3 0 Rotate 90 1 0 0 Cylinder 2 -1 1 360 AttributeEnd\n"
        "AttributeBegin Translate 21 3 0 Disk 0 2 300 AttributeEnd\n"
        "AttributeBegin Translate 3 9 0 Rotate 90 1 0 0 Hyperboloid 1 0 -1 2 0 1 360 AttributeEnd\n"
        "AttributeBegin Translate 9 9 0 Rotate 180 1 0 0 Paraboloid 2 0 1 360 AttributeEnd\n"
        "AttributeBegin Translate 15 9 0 Torus 1.5 0.5 0 360 360 AttributeEnd\n"
        "Polygon \"P\" [19 7 0  23 7 0  22 11 0]\n"
        "GeneralPolygon [4 3] \"P\" [1 13 0 5 13 0 5 17 0 1 17 0  2 14 0 4 14 0 3 16 0]\n"
        "PointsPolygons [3 3] [0 1 2 0 2 3] \"P\" [7 13 0 11 13 0 11 17 0 7 16 0]\n"
        "Patch \"bilinear\" \"P\" [13 13 0 17 13 0 13 17 0 17 16 0]\n"
        "Patch \"bicubic\" \"P\" [19 13 0 20 13 0 22 13 0 23 13 0  19 14 0 20 14 -1 22 14 -1 23 14 0 "
        " 19 16 0 20 16 -1 22 16 -1 23 16 0  19 17 0 20 17 0 22 17 0 23 17 0]\n"
        "NuPatch 2 2 [0 0 1 1] 0 1 2 2 [0 0 1 1] 0 1 \"P\" [1 19 0 5 19 0 1 23 0 4 23 0]\n"
        "PatchMesh \"bilinear\" 2 \"nonperiodic\" 2 \"nonperiodic\" \"P\" [7 19 0 11 19 0 7 23 0 11 22 0]\n"
        "SolidBegin \"difference\"\n"
        "SolidBegin \"primitive\" AttributeBegin Translate 15 21 0 Sphere 2 -2 2 360 AttributeEnd SolidEnd\n"
        "SolidBegin \"primitive\" AttributeBegin Translate 16 21 -3 Sphere 1.2 -1.2 1.2 360 AttributeEnd SolidEnd\n"
        "SolidEnd\n";
    auto frame = [](const std::string &world) {
        e2e::Render r = e2e::render_floatdump(e2e::exact_floatdump_options(24, 24) +
                                              "Projection \"orthographic\"\nScreenWindow -12 12 -12 12\n"
                                              "Translate 0 0 20\nWorldBegin\nSurface \"constant\"\n" +
                                              world + "WorldEnd\n");
        EXPECT_EQ(r.run.status, 0);
        EXPECT_EQ(r.run.err, "");
        return r.image;
    };
    e2e::Image written = frame("Translate -14 -10 0\nRotate 8 0 0 1\nTranslate 1 -1 0\n" + prims);
    e2e::Image instanced = frame("ObjectBegin 1\nTranslate 1 -1 0\n" + prims +
                                 "ObjectEnd\nTranslate -14 -10 0\nRotate 8 0 0 1\nObjectInstance 1\n");
    ASSERT_EQ(written.values.size(), size_t(24 * 24 * 4));
    ASSERT_EQ(instanced.values.size(), written.values.size());
    int lit = 0;
    for (size_t i = 3; i < written.values.size(); i += 4) lit += written.values[i] > 0.5f;
    EXPECT_GT(lit, 120);
    for (size_t i = 0; i < written.values.size(); ++i)
        EXPECT_EQ(instanced.values[i], written.values[i]) << "pixel " << i / 4 % 24 << ", " << i / 96;
}

TEST(Primitives, InstancesOfADefinitionKeptForLaterFramesTakeEachFramesState)
{
    velktest::TempDir dir;
    std::string frames = "ObjectBegin 1\nSphere 1 -1 1 360\nObjectEnd\n";
    const char *colours[2] = {"1 0 0", "0 0 1"};
    for (int f = 1; f <= 2; f++)
        frames += "FrameBegin " + std::to_string(f) + "\nDisplay \"f" + std::to_string(f) +
                  ".tif\" \"file\" \"rgba\"\nFormat 16 16 1\nPixelSamples 1 1\nProjection \"perspective\" "
                  "\"fov\" 40\nTranslate 0 0 5\nWorldBegin\nSurface \"constant\"\nAttributeBegin\nColor [" +
                  colours[f - 1] + "]\nTranslate " + std::to_string(f - 1) + " 0 0\nObjectInstance 1\n"
                  "AttributeEnd\nWorldEnd\nFrameEnd\n";
    velktest::RunResult run = e2e::raylume(dir, frames);
    ASSERT_EQ(run.status, 0) << run.err;
    e2e::Image first = e2e::read_tiff(dir.path() + "/f1.tif"), second = e2e::read_tiff(dir.path() + "/f2.tif");
    ASSERT_FALSE(first.empty() || second.empty());
    // The middle of the first frame's red ball, then of the second's blue one.
    EXPECT_GT(first.at(8, 8, 0), 200);
    EXPECT_LT(first.at(8, 8, 2), 30);
    EXPECT_LT(second.at(11, 8, 0), 30);
    EXPECT_GT(second.at(11, 8, 2), 200);
}

namespace {

const std::string PROCEDURAL_PATH = "Option \"searchpath\" \"procedural\" [\"" VELK_PROCEDURAL_DIR "\"]\n";

// A sphere of radius 5 made by a procedural at the middle of the frame, and
// the disk it covers.
std::string procedural_at_centre(const std::string &kind, const std::string &name, const std::string &args)
{
    return "AttributeBegin\nTranslate 8 8 10\nProcedural \"" + kind + "\" [\"" + name + "\" \"" + args +
           "\"] [-5 5 -5 5 -5 5]\nAttributeEnd\n";
}

float disk_at_centre(float x, float y)
{
    return std::hypot(x - 8, y - 8) - 5;
}

// The number of covered pixels.
int coverage(const e2e::Image &im)
{
    int n = 0;
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) n += covered(im, x, y);
    return n;
}

} // namespace

TEST(ProceduralPixels, ArchiveIsReadWhenTheFirstRayReachesItsBound)
{
    velktest::TempDir dir;
    std::string archive = dir.write("ball.rib", "Sphere 5 -5 5 360\n");
    expect_coverage(render(procedural_at_centre("DelayedReadArchive", archive, "")), disk_at_centre);
}

TEST(ProceduralPixels, ProgramIsRunWithTheDetailAndItsRibIsRendered)
{
    velktest::TempDir dir;
    std::string note = dir.path() + "/request.txt";
    e2e::Image im = render(procedural_at_centre("RunProgram", std::string(VELK_RIB_PROGRAM) + " " + note, "5 rest"));
    expect_coverage(im, disk_at_centre);
    // Run once, with the bound's area in pixels: 10 by 10.
    std::string line = dir.read("request.txt");
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(line.substr(line.find(' ')), " 5 rest\n");
    EXPECT_NEAR(std::atof(line.c_str()), 100, 0.01);
    // A flat 6 by 3 bound turned a quarter: 3 by 6 pixels.
    render("AttributeBegin\nTranslate 8 8 10\nRotate 90 0 0 1\nProcedural \"RunProgram\" [\"" +
           std::string(VELK_RIB_PROGRAM) + " " + note + "\" \"1\"] [-3 3 -1.5 1.5 0 0]\nAttributeEnd\n");
    EXPECT_NEAR(std::atof(dir.read("request.txt").c_str()), 18, 0.01);
}

TEST(ProceduralPixels, GeneratorAnswersEndWithTheFFByte)
{
    velktest::TempDir dir;
    // Generators loop over requests and end each answer with \377; one of
    // them stays on after answering, never reading its input again.
    const std::string answer = "printf 'Sphere %s -%s %s 360\\n\\377' \"$r\" \"$r\" \"$r\"\n";
    const std::string looping = dir.write("loop.sh", "while read d r; do\n" + answer + "done\n");
    const std::string staying = dir.write("stay.sh", "read d r\n" + answer + "exec sleep 1000\n");
    // Errors in an answer name the program.
    const std::string faulty = dir.write("bad.sh", "read d r\nprintf 'Spheer\\n\\377'\n");
    for (const std::string &script : {looping, staying}) {
        e2e::Render r = e2e::render_floatdump(e2e::exact_floatdump_options(W, H) + e2e::pixel_camera(W, H) +
                                              "WorldBegin\nSurface \"constant\"\n" +
                                              procedural_at_centre("RunProgram", "sh " + script, "5") +
                                              "WorldEnd\n");
        EXPECT_EQ(r.run.err, "") << script;
        expect_coverage(r.image, disk_at_centre);
    }
    e2e::Render r = e2e::render_floatdump(e2e::exact_floatdump_options(W, H) + e2e::pixel_camera(W, H) +
                                          "WorldBegin\n" + procedural_at_centre("RunProgram", "sh " + faulty, "5") +
                                          "WorldEnd\n");
    EXPECT_EQ(r.run.err, "ERROR: sh " + faulty + " (1): Syntax error\n    --> \"Spheer\" is not a valid RenderMan 3.1 "
                         "RIB request\n");
}

TEST(ProceduralPixels, BinaryAnswersEndOnlyWhereARequestMayBegin)
{
    velktest::TempDir dir;
    // Radius 4.9999995 as a binary float (40 9f ff ff), -5 as a two-byte
    // fixed-point number (ff fb), names holding the byte in an ASCII string,
    // a binary string and a comment; the generator stays on after the \377.
    const std::string generator = dir.write(
        "binary.sh", "read d r\n"
                     "printf 'Attribute \"identifier\" \"name\" \"a\\377b\"\\n# \\377\\n'\n"
                     "printf 'Attribute \"identifier\" \"name\" \\222\\377\\377\\n'\n"
                     "printf 'Sphere \\244\\100\\237\\377\\377 \\201\\377\\373 \\200\\005 360\\n\\377'\n"
                     "exec sleep 1000\n");
    e2e::Render r = e2e::render_floatdump(e2e::exact_floatdump_options(W, H) + e2e::pixel_camera(W, H) +
                                          "WorldBegin\nSurface \"constant\"\n" +
                                          procedural_at_centre("RunProgram", "sh " + generator, "5") + "WorldEnd\n");
    EXPECT_EQ(r.run.err, "");
    expect_coverage(r.image, disk_at_centre);
}

TEST(ProceduralPixels, EndlessAnswersAreStoppedAndTheRestRenders)
{
    velktest::TempDir dir;
    // One answers without end, one trickles; each notes its process id.
    const std::string note = "echo $$ > " + dir.path() + "/pid\n";
    const std::string flood = dir.write("flood.sh", "read d r\n" + note + "while :; do echo '# more'; done\n");
    const std::string trickle =
        dir.write("trickle.sh", "read d r\n" + note + "while :; do echo '# more'; sleep 0.1; done\n");
    const std::string limits = "Option \"limits\" \"integer programanswer\" [64] \"integer programtime\" [1]\n";
    const struct {
        std::string script, message;
    } cases[] = {
        {flood, "answered more than 65536 bytes without ending; it was stopped"},
        {trickle, "did not end its answer within 1 seconds; it was stopped"},
    };
    for (const auto &c : cases) {
        e2e::Render r = e2e::render_floatdump(e2e::exact_floatdump_options(W, H) + e2e::pixel_camera(W, H) +
                                              limits + "WorldBegin\nSurface \"constant\"\n" +
                                              procedural_at_centre("RunProgram", "sh " + c.script, "5") +
                                              e2e::unit_disk(1, 1) + "WorldEnd\n");
        EXPECT_EQ(r.run.status, 0);
        EXPECT_NE(r.run.err.find(c.message), std::string::npos) << r.run.err;
        ASSERT_FALSE(r.image.empty());
        EXPECT_TRUE(covered(r.image, 1, 1));
        EXPECT_EQ(coverage(r.image), 1);
        std::string pid = dir.read("pid");
        ASSERT_FALSE(pid.empty());
        std::string stat = dir.read("/proc/" + pid.substr(0, pid.size() - 1) + "/stat");
        EXPECT_TRUE(stat.empty() || stat.find(") Z") != std::string::npos) << stat;
    }
}

TEST(ProceduralPixels, GeneratorsDoNotOutliveAnEndedRenderer)
{
    velktest::TempDir dir;
    const std::string silent = dir.write("silent.sh", "read d r\necho $$ > silent.pid\nexec sleep 1000\n");
    dir.write("scene.rib", e2e::exact_floatdump_options(W, H) + e2e::pixel_camera(W, H) + "WorldBegin\n" +
                               procedural_at_centre("RunProgram", "sh " + silent, "5") + "WorldEnd\n");
    for (const char *how : {"TERM", "KILL"}) {
        // The renderer is ended while it waits for the answer.
        velktest::RunResult run = velktest::run(
            {"/bin/sh", "-c",
             "rm -f silent.pid; " + velktest::program("raylume") + " -silent scene.rib > /dev/null & r=$!; "
             "while [ ! -s silent.pid ]; do sleep 0.05; done; kill -" + how + " $r; wait $r; sleep 0.3; "
             "p=$(cat silent.pid); if [ -d /proc/$p ] && ! grep -q ') Z' /proc/$p/stat; then echo left $p; "
             "kill -9 $p; fi"},
            [&] {
                velktest::RunOptions o;
                o.cwd = dir.path();
                o.timeout_seconds = 30;
                return o;
            }());
        EXPECT_EQ(run.out, "") << how;
        EXPECT_FALSE(run.timed_out);
    }
}

TEST(ProceduralPixels, SelfCopyingProceduralsStopAtTheFrameBound)
{
    velktest::TempDir dir;
    // The archive names itself twice; the generator emits two copies of itself.
    const std::string archive = dir.path() + "/twice.rib";
    const std::string copy = "Procedural \"DelayedReadArchive\" [\"" + archive + "\"] [-5 5 -5 5 -5 5]\n";
    dir.write("twice.rib", copy + copy);
    const std::string program = "Procedural \"RunProgram\" [\"sh " + dir.path() + "/twice.sh\" \"\"] [-5 5 -5 5 -5 5]\n";
    dir.write("twice.sh", "read d r\ncat <<'END'\n" + program + program + "END\n");
    // And a plain archive that reads itself twice.
    const std::string read = "ReadArchive \"" + dir.path() + "/read.rib\"\n";
    dir.write("read.rib", read + read);
    for (const std::string &start : {copy, program, read}) {
        e2e::Render r = e2e::render_floatdump(e2e::exact_floatdump_options(W, H) + e2e::pixel_camera(W, H) +
                                              "Option \"limits\" \"integer expansions\" [100]\n"
                                              "WorldBegin\nSurface \"constant\"\nAttributeBegin\nTranslate 8 8 10\n" +
                                              start + "AttributeEnd\n" + e2e::unit_disk(1, 1) + "WorldEnd\n");
        EXPECT_EQ(r.run.status, 0) << start;
        // Reported even after the nesting limit has been (on the same line).
        const std::string message = "More than 100 archives and procedurals expanded in one frame";
        size_t at = r.run.err.find(message);
        EXPECT_NE(at, std::string::npos) << start << r.run.err;
        EXPECT_EQ(r.run.err.find(message, at + 1), std::string::npos) << start;
        // The rest renders.
        ASSERT_FALSE(r.image.empty()) << start;
        EXPECT_TRUE(covered(r.image, 1, 1)) << start;
    }
}

TEST(ProceduralPixels, LibraryCallsBackIntoTheRenderer)
{
    expect_coverage(render(procedural_at_centre("DynamicLoad", "procsphere.so", "5"), PROCEDURAL_PATH),
                    disk_at_centre);
}

TEST(ProceduralPixels, FailuresAreReportedOnceAndLeaveTheBoundEmpty)
{
    velktest::TempDir dir;
    const struct {
        std::string kind, name, message;
    } cases[] = {
        {"RunProgram", dir.path() + "/no-such-program",
         "RiProcRunProgram could not run program \"" + dir.path() + "/no-such-program\""},
        {"DynamicLoad", "no-such-$ARCH.so", "ProcDynamicLoad could not find DSO \"no-such-$ARCH.so\""},
        {"DynamicLoad", "procnofree.so", "Proc DSO \"procnofree.so\" had no Free routine"},
    };
    for (const auto &c : cases) {
        e2e::Render r = e2e::render_floatdump(e2e::exact_floatdump_options(W, H) + e2e::pixel_camera(W, H) +
                                              PROCEDURAL_PATH + "WorldBegin\nSurface \"constant\"\n" +
                                              procedural_at_centre(c.kind, c.name, "5") + "WorldEnd\n");
        EXPECT_EQ(r.run.status, 0) << r.run.err;
        ASSERT_FALSE(r.image.empty()) << c.name << r.run.err;
        EXPECT_EQ(coverage(r.image), 0) << c.name;
        size_t at = r.run.err.find(c.message);
        ASSERT_NE(at, std::string::npos) << r.run.err;
        EXPECT_EQ(r.run.err.find(c.message, at + 1), std::string::npos) << r.run.err;
    }
}

TEST(PrimitivePixels, ConcaveOutlinesFaceTheSideTheyWindAbout)
{
    // Concave outlines whose second corner turns back against the loop:
    // wound one way they face the eye and show whole under Sides 1, wound
    // the other way they face away and are culled, whatever their corners.
    // A notched square, an L and an arrowhead (the corner that turns back
    // second), as polygons with a hole and without, alone and in a mesh.
    const std::vector<std::vector<float>> outlines = {
        {14, 14, 8, 6, 2, 14, 2, 2, 14, 2},
        {14, 7, 7, 7, 7, 14, 2, 14, 2, 2, 14, 2},
        {2, 2, 8, 6, 14, 2, 8, 14},
    };
    for (const std::vector<float> &xy : outlines)
        for (bool facing : {false, true}) {
            // Facing the eye: the loop reversed, still starting before its notch.
            const int n = int(xy.size() / 2);
            std::ostringstream P, indices;
            for (int k = 0; k < n; k++) {
                const int i = facing ? (2 - k + n) % n : k;
                P << xy[2 * i] << " " << xy[2 * i + 1] << " 0  ";
                indices << k << " ";
            }
            const std::string hole = "4 4 0  5 4 0  5 5 0  4 5 0";
            const std::string requests[] = {
                "GeneralPolygon [" + std::to_string(n) + "] \"P\" [" + P.str() + "]\n",
                "GeneralPolygon [" + std::to_string(n) + " 4] \"P\" [" + P.str() + hole + "]\n",
                "PointsGeneralPolygons [1] [" + std::to_string(n) + "] [" + indices.str() + "] \"P\" [" + P.str() +
                    "]\n",
            };
            for (const std::string &request : requests) {
                SCOPED_TRACE(request);
                e2e::Image one = render("Sides 1\n" + request), two = render(request);
                ASSERT_EQ(one.values.size(), two.values.size());
                int seen = 0;
                for (int y = 0; y < H; y++)
                    for (int x = 0; x < W; x++) {
                        seen += covered(two, x, y);
                        EXPECT_EQ(covered(one, x, y), facing && covered(two, x, y)) << x << ", " << y;
                    }
                EXPECT_GT(seen, 30);
            }
        }
}

TEST(PrimitivePixels, PolygonsWithHolesBlendVertexValuesOverTheirWholeArea)
{
    // Texture coordinates and colours given at the vertices as one linear
    // function of position, (x - 2) / 12 and (y - 2) / 12: every pixel a
    // polygon covers shows that function, past its first four vertices, in
    // its concave parts and around its holes.
    velktest::TempDir dir;
    ASSERT_EQ(velktest::murn_compile(dir, "showst", "surface showst() { Ci = color(s, t, 0); Oi = 1; }\n").status, 0);
    const std::vector<std::vector<std::vector<float>>> shapes = {
        {{2, 2, 14, 2, 14, 10, 8, 14, 2, 10}},                                      // convex, five corners
        {{14, 14, 8, 6, 2, 14, 2, 2, 14, 2}},                                       // notched
        {{14, 7, 7, 7, 7, 14, 2, 14, 2, 2, 14, 2}},                                 // an L
        {{2, 2, 14, 2, 14, 14, 2, 14}, {4, 4, 7, 4, 7, 7, 4, 7}, {9, 9, 9, 12, 12, 12, 12, 9}},   // two holes
    };
    for (const auto &loops : shapes)
        for (int kind = 0; kind < 3; kind++) {
            std::ostringstream counts, P, values, indices;
            int n = 0;
            for (const auto &loop : loops) {
                counts << loop.size() / 2 << " ";
                for (size_t i = 0; i < loop.size(); i += 2, n++) {
                    P << loop[i] << " " << loop[i + 1] << " 0  ";
                    values << (loop[i] - 2) / 12 << " " << (loop[i + 1] - 2) / 12 << (kind == 2 ? " 0  " : "  ");
                    indices << n << " ";
                }
            }
            const std::string data = (kind == 2 ? "\"Cs\" [" : "\"st\" [") + values.str() + "]";
            const std::string request =
                (kind == 1 ? "PointsGeneralPolygons [" + std::to_string(loops.size()) + "] [" + counts.str() + "] [" +
                                 indices.str() + "]"
                           : "GeneralPolygon [" + counts.str() + "]") +
                " \"P\" [" + P.str() + "] " + data + "\n";
            SCOPED_TRACE(request);
            e2e::Render r = e2e::render_floatdump(
                e2e::exact_floatdump_options(W, H) + e2e::pixel_camera(W, H) + "Option \"searchpath\" \"shader\" [\"" +
                dir.path() + ":&\"]\nWorldBegin\nSurface \"" + (kind == 2 ? "constant" : "showst") + "\"\n" + request +
                "WorldEnd\n");
            ASSERT_FALSE(r.image.empty()) << r.run.err;
            EXPECT_EQ(r.run.err, "");
            int seen = 0;
            for (int y = 0; y < H; y++)
                for (int x = 0; x < W; x++) {
                    if (!covered(r.image, x, y)) continue;
                    seen++;
                    EXPECT_NEAR(r.image.at(x, H - 1 - y, 0), (x + 0.5f - 2) / 12, 1e-3f) << x << ", " << y;
                    EXPECT_NEAR(r.image.at(x, H - 1 - y, 1), (y + 0.5f - 2) / 12, 1e-3f) << x << ", " << y;
                }
            EXPECT_GT(seen, 60);
        }
}

TEST(PrimitivePixels, ADisplacementThatMovesNothingKeepsEveryQuadricsNormal)
{
    // N = calculatenormal(P) after moving nothing must face as the surface's
    // own N does, whichever way its z range, sweep or radius runs.
    velktest::TempDir dir;
    ASSERT_EQ(velktest::murn_compile(dir, "facing", "surface facing() { Oi = 1; Ci = N . I < 0 ? 1 : 0.25; }\n").status, 0);
    ASSERT_EQ(velktest::murn_compile(dir, "still", "displacement still() { P += 0 * N; N = calculatenormal(P); }\n").status,
              0);
    const char *quadrics[] = {
        "Paraboloid 6 6 -1 270", "Paraboloid 6 -1 6 -270", "Paraboloid -6 5 1 300", "Sphere 6 5 -4 270",
        "Cylinder 6 5 -5 -270",  "Cone -6 6 270",          "Hyperboloid 3 1 4 6 -1 -4 270", "Torus 5 1.5 300 0 270",
    };
    for (const char *q : quadrics) {
        SCOPED_TRACE(q);
        e2e::Image plain, displaced;
        for (e2e::Image *im : {&plain, &displaced}) {
            e2e::Render r = e2e::render_floatdump(
                e2e::exact_floatdump_options(W, H) + e2e::pixel_camera(W, H) + "Option \"searchpath\" \"shader\" [\"" +
                dir.path() + ":&\"]\nWorldBegin\nSides 2\nSurface \"facing\"\n" +
                (im == &displaced ? "Displacement \"still\"\n" : "") + "Translate 8 8 10\nRotate 35 1 0 0\n" + q +
                "\nWorldEnd\n");
            ASSERT_FALSE(r.image.empty()) << r.run.err;
            *im = r.image;
        }
        int seen = 0;
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++) {
                if (!covered(plain, x, y)) continue;
                seen++;
                EXPECT_EQ(displaced.at(x, H - 1 - y, 0), plain.at(x, H - 1 - y, 0)) << x << ", " << y;
            }
        EXPECT_GT(seen, 20);
    }
}

TEST(PrimitivePixels, ADisplacementThatMovesNothingKeepsTheNormalsAtTheEdges)
{
    // Every vertex of a displaced grid keeps the normal its own shading
    // gave, on the first and last rows and columns too: shading along a cut
    // or a sweep's end must stay the plain surface's. Only a pole borrows.
    velktest::TempDir dir;
    ASSERT_EQ(velktest::murn_compile(dir, "shown", "surface shown() { Oi = 1; Ci = color(normalize(ntransform(\"world\", N))); }\n")
                  .status,
              0);
    ASSERT_EQ(velktest::murn_compile(dir, "still", "displacement still() { P += 0 * N; N = calculatenormal(P); }\n").status,
              0);
    const char *surfaces[][2] = {{"Sphere 6 -5 6 360", "Rotate 35 1 0 0"},
                                 {"Sphere 6 5 -6 360", "Rotate 145 1 0 0"},
                                 {"Sphere 6 -4 6 270", "Rotate 35 1 0 0"},
                                 {"Cylinder 6 -4 4 270", "Rotate -35 1 0 0"},
                                 {"Hyperboloid 3 1 4 6 -1 -4 270", "Rotate 145 1 0 0"}};
    for (auto &q : surfaces) {
        SCOPED_TRACE(q[0]);
        e2e::Image plain, displaced;
        for (e2e::Image *im : {&plain, &displaced}) {
            e2e::Render r = e2e::render_floatdump(
                e2e::exact_floatdump_options(W, H) + e2e::pixel_camera(W, H) + "Option \"searchpath\" \"shader\" [\"" +
                dir.path() + ":&\"]\nWorldBegin\nSurface \"shown\"\n" +
                (im == &displaced ? "Attribute \"render\" \"truedisplacement\" 1\nDisplacement \"still\"\n" : "") +
                "Translate 8 8 10\n" + q[1] + "\n" + q[0] + "\nWorldEnd\n");
            ASSERT_FALSE(r.image.empty()) << r.run.err;
            *im = r.image;
        }
        int seen = 0;
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++) {
                if (!covered(plain, x, y) || !covered(displaced, x, y)) continue;
                seen++;
                float d = 0;
                for (int c = 0; c < 3; c++) d += std::pow(displaced.at(x, H - 1 - y, c) - plain.at(x, H - 1 - y, c), 2.0f);
                EXPECT_LT(std::sqrt(d), 0.04f) << x << ", " << y;
            }
        EXPECT_GT(seen, 40);
    }
}

TEST(PrimitivePixels, AFlatHyperboloidIsTheLimitOfSteepOnes)
{
    // Both ends at one height: the ring the line sweeps, with the u, v and
    // normal a hyperboloid rising by a hair gives, whichever end lies inside,
    // wherever the line starts and however it is twisted or swept.
    velktest::TempDir dir;
    ASSERT_EQ(velktest::murn_compile(dir, "uvn", "surface uvn() { Oi = 1; "
                                                 "Ci = color(u, v, zcomp(normalize(ntransform(\"object\", N)))); }\n")
                  .status,
              0);
    const char *lines[] = {"2 0 0  5 0 ", "5 0 0  2 0 ", "0 2 0  0 5 ", "3 -2 0  -1 4 "};
    for (const char *line : lines)
        for (const char *sweep : {" 270", " -200"}) {
            SCOPED_TRACE(std::string(line) + sweep);
            e2e::Image im[2];
            for (int steep = 0; steep < 2; steep++) {
                e2e::Render r = e2e::render_floatdump(
                    e2e::exact_floatdump_options(W, H) + e2e::pixel_camera(W, H) +
                    "Option \"searchpath\" \"shader\" [\"" + dir.path() + ":&\"]\nWorldBegin\nSides 2\n"
                    "Surface \"uvn\"\nTranslate 8 8 0\nHyperboloid " + line + (steep ? "0.001" : "0") + sweep +
                    "\nWorldEnd\n");
                ASSERT_FALSE(r.image.empty()) << r.run.err;
                EXPECT_EQ(r.run.err, "");
                im[steep] = r.image;
            }
            int seen = 0;
            for (int y = 0; y < H; y++)
                for (int x = 0; x < W; x++) {
                    ASSERT_EQ(covered(im[0], x, y), covered(im[1], x, y)) << x << ", " << y;
                    if (!covered(im[0], x, y)) continue;
                    seen++;
                    for (int c = 0; c < 3; c++)
                        EXPECT_NEAR(im[0].at(x, H - 1 - y, c), im[1].at(x, H - 1 - y, c), 0.02f) << x << ", " << y;
                }
            EXPECT_GT(seen, 30);
        }
}
