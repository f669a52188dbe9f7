#include "shading_files/tiffimage.h"
#include "shading_files/tiff_lzw.h"

#include "tests/support/run_program.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

TiffImageInfo describe(int w, int h, int samples, int bits, int format, int tw = 0, int tl = 0)
{
    TiffImageInfo info;
    info.width = w;
    info.height = h;
    info.samples = samples;
    info.bits = bits;
    info.sampleformat = format;
    info.tile_width = tw;
    info.tile_length = tl;
    return info;
}

std::vector<unsigned char> pattern(size_t n)
{
    std::vector<unsigned char> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = (unsigned char)(i * 7 + i / 251);
    return v;
}

// Writes a file directly through libtiff with fields the helpers never write.
void write_raw(const std::string &path, int w, int h, int samples, int bits, int planar,
               int compression, const std::vector<unsigned char> &rows, int tile = 0)
{
    TIFF *tif = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tif, nullptr);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(w));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(h));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(samples));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(bits));
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, uint16_t(planar));
    TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t(compression));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    if (tile) {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, uint32_t(tile));
        TIFFSetField(tif, TIFFTAG_TILELENGTH, uint32_t(tile));
    } else {
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(h));
    }
    size_t plane_row = size_t(w) * bits / 8 * (planar == PLANARCONFIG_SEPARATE ? 1 : samples);
    int planes = planar == PLANARCONFIG_SEPARATE ? samples : 1;
    std::vector<unsigned char> buf;
    for (int s = 0; s < planes; ++s) {
        if (tile) {
            // One tile covers the whole (small) image here.
            buf.assign(size_t(tile) * tile * bits / 8 * (planes > 1 ? 1 : samples), 0);
            for (int y = 0; y < h; ++y)
                std::memcpy(buf.data() + size_t(y) * tile * (buf.size() / (size_t(tile) * tile)),
                            rows.data() + (size_t(s) * h + y) * plane_row, plane_row);
            ASSERT_GE(TIFFWriteTile(tif, buf.data(), 0, 0, 0, uint16_t(s)), 0);
        } else {
            for (int y = 0; y < h; ++y) {
                buf.assign(rows.begin() + (size_t(s) * h + y) * plane_row,
                           rows.begin() + (size_t(s) * h + y + 1) * plane_row);
                ASSERT_GE(TIFFWriteScanline(tif, buf.data(), uint32_t(y), uint16_t(s)), 0);
            }
        }
    }
    TIFFClose(tif);
}

// A one-sample picture of one row with the given coding; a palette when
// map (three tables of 1 << bits entries) is given.
void write_coded(const std::string &path, int w, int bits, int format, int photometric, const void *row,
                 const std::vector<uint16_t> &map = {})
{
    TIFF *tif = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tif, nullptr);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(w));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 1u);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(bits));
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, uint16_t(format));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, uint16_t(photometric));
    if (!map.empty()) {
        const size_t n = size_t(1) << bits;
        TIFFSetField(tif, TIFFTAG_COLORMAP, map.data(), map.data() + n, map.data() + 2 * n);
    }
    std::vector<unsigned char> line(size_t(w) * bits / 8);
    std::memcpy(line.data(), row, line.size());
    ASSERT_GE(TIFFWriteScanline(tif, line.data(), 0, 0), 0);
    TIFFClose(tif);
}

// Reads path whole; its probe must describe the same samples.
std::vector<unsigned char> read_checked(const std::string &path, TiffImageInfo &info)
{
    std::vector<unsigned char> data;
    TiffImageInfo probe;
    EXPECT_TRUE(tiff_probe(path.c_str(), probe));
    EXPECT_TRUE(tiff_read_image(path.c_str(), info, data)) << tiff_error_text();
    EXPECT_EQ(probe.samples, info.samples);
    EXPECT_EQ(probe.bits, info.bits);
    EXPECT_EQ(data.size(), tiff_image_bytes(info));
    return data;
}

} // namespace

TEST(TiffImage, PalettesInvertedGreyAndHalfFloatsReadAsTheValuesTheyMean)
{
    velktest::TempDir dir;
    const std::string path = dir.path() + "/coded.tif";
    TiffImageInfo info;

    // 8-bit palettes give 8-bit RGB, whether the map holds 16-bit or 8-bit colours.
    const unsigned char indices[2] = {0, 1};
    for (uint16_t one : {uint16_t(65535), uint16_t(255)}) {
        std::vector<uint16_t> map(3 * 256, 0);
        map[0] = one, map[2 * 256] = uint16_t(one / 2 + 1), map[256 + 1] = one;
        write_coded(path, 2, 8, SAMPLEFORMAT_UINT, PHOTOMETRIC_PALETTE, indices, map);
        std::vector<unsigned char> rgb = read_checked(path, info);
        EXPECT_EQ(info.samples, 3);
        EXPECT_EQ(rgb, (std::vector<unsigned char>{255, 0, 128, 0, 255, 0})) << one;
    }
    // A 16-bit palette gives 16-bit RGB.
    std::vector<uint16_t> map(3 * 65536, 0);
    map[65535] = 1000, map[65536 + 65535] = 2000, map[2 * 65536 + 65535] = 3000;
    const uint16_t wide[2] = {65535, 0};
    write_coded(path, 2, 16, SAMPLEFORMAT_UINT, PHOTOMETRIC_PALETTE, wide, map);
    std::vector<unsigned char> rgb16 = read_checked(path, info);
    uint16_t got[6];
    ASSERT_EQ(rgb16.size(), sizeof got);
    std::memcpy(got, rgb16.data(), sizeof got);
    EXPECT_EQ(std::vector<uint16_t>(got, got + 6), (std::vector<uint16_t>{1000, 2000, 3000, 0, 0, 0}));

    // Min-is-white grey reads with black at 0.
    const unsigned char grey8[2] = {0, 200};
    write_coded(path, 2, 8, SAMPLEFORMAT_UINT, PHOTOMETRIC_MINISWHITE, grey8);
    EXPECT_EQ(read_checked(path, info), (std::vector<unsigned char>{255, 55}));
    const uint16_t grey16[1] = {1000};
    write_coded(path, 1, 16, SAMPLEFORMAT_UINT, PHOTOMETRIC_MINISWHITE, grey16);
    std::vector<unsigned char> g16 = read_checked(path, info);
    ASSERT_EQ(g16.size(), 2u);
    EXPECT_EQ(g16[0] | g16[1] << 8, 64535);

    // 16-bit floats read as 32-bit floats.
    const uint16_t halves[4] = {0x3c00, 0xc000, 0x3555, 0x0001};
    write_coded(path, 4, 16, SAMPLEFORMAT_IEEEFP, PHOTOMETRIC_MINISBLACK, halves);
    std::vector<unsigned char> f = read_checked(path, info);
    EXPECT_EQ(info.bits, 32);
    EXPECT_EQ(info.sampleformat, SAMPLEFORMAT_IEEEFP);
    float floats[4];
    ASSERT_EQ(f.size(), sizeof floats);
    std::memcpy(floats, f.data(), sizeof floats);
    EXPECT_EQ(floats[0], 1.0f);
    EXPECT_EQ(floats[1], -2.0f);
    EXPECT_EQ(floats[2], 0.333251953125f);
    EXPECT_EQ(floats[3], std::ldexp(1.0f, -24));

    // Signed samples and 8-bit floats are refused rather than misread.
    const unsigned char minus[2] = {0xff, 0xff};
    std::vector<unsigned char> data;
    for (int bits : {8, 16}) {
        write_coded(path, 1, bits, SAMPLEFORMAT_INT, PHOTOMETRIC_MINISBLACK, minus);
        EXPECT_FALSE(tiff_read_image(path.c_str(), info, data));
        EXPECT_STREQ(tiff_error_text(), "Bad TIFF sampleformat");
    }
    write_coded(path, 1, 8, SAMPLEFORMAT_IEEEFP, PHOTOMETRIC_MINISBLACK, minus);
    EXPECT_FALSE(tiff_probe(path.c_str(), info));
    EXPECT_STREQ(tiff_error_text(), "Bad TIFF sampleformat");
}

TEST(TiffImage, JpegColoursReadAsRgbAndOtherColourModelsAreRefused)
{
    velktest::TempDir dir;
    const std::string path = dir.path() + "/colours.tif";
    for (uint16_t photometric : {PHOTOMETRIC_YCBCR, PHOTOMETRIC_SEPARATED, PHOTOMETRIC_CIELAB}) {
        const bool jpeg = photometric == PHOTOMETRIC_YCBCR;
        const uint16_t samples = photometric == PHOTOMETRIC_SEPARATED ? 4 : 3;
        TIFF *tif = TIFFOpen(path.c_str(), "w");
        ASSERT_NE(tif, nullptr);
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 16u);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 16u);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 16u);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, jpeg ? COMPRESSION_JPEG : COMPRESSION_NONE);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
        if (jpeg) TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);   // given RGB, stored YCbCr
        std::vector<unsigned char> row;
        for (int x = 0; x < 16; ++x) row.insert(row.end(), {200, 100, 50, 0});
        if (samples == 3)
            for (size_t i = 3; i < row.size(); i += 3) row.erase(row.begin() + long(i));
        for (uint32_t y = 0; y < 16; ++y) ASSERT_GE(TIFFWriteScanline(tif, row.data(), y, 0), 0);
        TIFFClose(tif);
        TiffImageInfo info;
        std::vector<unsigned char> data;
        if (!jpeg) {
            EXPECT_FALSE(tiff_read_image(path.c_str(), info, data)) << photometric;
            EXPECT_STREQ(tiff_error_text(), "Bad TIFF photometric");
            continue;
        }
        data = read_checked(path, info);
        ASSERT_EQ(data.size(), 16u * 16 * 3);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(data[size_t(17 * 3 + k)], row[size_t(k)], 3) << k;
    }
}

TEST(TiffImage, PicturesStoredFromAnyCornerReadAsSeen)
{
    // Seen as 3 wide and 2 high, pixel (x, y) holds 10 y + x; each
    // orientation stores it from its own corner, the last four by columns.
    velktest::TempDir dir;
    const std::string path = dir.path() + "/turned.tif";
    for (uint16_t o = ORIENTATION_TOPLEFT; o <= ORIENTATION_LEFTBOT; ++o) {
        const bool transposed = o >= ORIENTATION_LEFTTOP;
        const bool mirror_columns = o == 2 || o == 3 || o == 7 || o == 8, mirror_rows = o == 3 || o == 4 || o == 6 || o == 7;
        const int rows = transposed ? 3 : 2, columns = transposed ? 2 : 3;
        std::vector<unsigned char> stored;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c) {
                const int rr = mirror_rows ? rows - 1 - r : r, cc = mirror_columns ? columns - 1 - c : c;
                stored.push_back((unsigned char)(transposed ? 10 * cc + rr : 10 * rr + cc));
            }
        for (int tile : {0, 16}) {
            write_raw(path, columns, rows, 1, 8, PLANARCONFIG_CONTIG, COMPRESSION_NONE, stored, tile);
            TIFF *tif = TIFFOpen(path.c_str(), "r+");
            ASSERT_NE(tif, nullptr);
            TIFFSetField(tif, TIFFTAG_ORIENTATION, o);
            TIFFRewriteDirectory(tif);
            TIFFClose(tif);
            TiffImageInfo info;
            std::vector<unsigned char> seen = read_checked(path, info);
            EXPECT_EQ(info.width, 3) << o;
            EXPECT_EQ(seen, (std::vector<unsigned char>{0, 1, 2, 10, 11, 12})) << "orientation " << o << " tile " << tile;
        }
    }
}

TEST(TiffImage, TiledAndScanlineRoundTrips)
{
    velktest::TempDir dir;
    struct Case { TiffImageInfo info; int compression; };
    const Case cases[] = {
        {describe(100, 70, 3, 8, 1, 64, 64), COMPRESSION_NONE},   // tiles overhang the image
        {describe(100, 70, 4, 8, 1, 64, 64), COMPRESSION_LZW},
        {describe(33, 17, 1, 16, 1), COMPRESSION_LZW},
        {describe(20, 9, 4, 32, 3), COMPRESSION_ADOBE_DEFLATE},
        {describe(5, 3, 2, 16, 1, 16, 16), COMPRESSION_NONE},
    };
    for (const Case &c : cases) {
        std::string path = dir.path() + "/img.tif";
        std::vector<unsigned char> data = pattern(tiff_image_bytes(c.info));
        ASSERT_EQ(tiff_write_image(path.c_str(), data.data(), c.info, c.compression), 0);

        TiffImageInfo probe;
        ASSERT_TRUE(tiff_probe(path.c_str(), probe));
        EXPECT_EQ(probe.width, c.info.width);
        EXPECT_EQ(probe.height, c.info.height);
        EXPECT_EQ(probe.samples, c.info.samples);
        EXPECT_EQ(probe.bits, c.info.bits);
        EXPECT_EQ(probe.sampleformat, c.info.sampleformat);
        EXPECT_EQ(probe.tile_width, c.info.tile_width);
        EXPECT_EQ(probe.tile_length, c.info.tile_length);

        TiffImageInfo info;
        std::vector<unsigned char> back;
        ASSERT_TRUE(tiff_read_image(path.c_str(), info, back));
        EXPECT_EQ(back, data) << c.info.width << "x" << c.info.height;
    }
}

// The LZW strips coded apart from libtiff are its own bytes: code widths,
// the resets of a full table and of a falling ratio, the end code and the
// predictor, on rows that compress well, badly and not at all.
TEST(TiffImage, LzwStripsAreTheBytesLibtiffCodes)
{
    velktest::TempDir dir;
    std::mt19937 rng(7);
    struct Case {
        int w, h, samples, bits, noise;   // noise: 0 smooth, 1 small, 2 any byte, 3 flat then small
    } cases[] = {{640, 24, 4, 8, 1}, {300, 20, 3, 16, 2}, {97, 17, 1, 32, 0}, {1, 1, 2, 8, 2},
                 {500, 40, 4, 8, 2},  {33, 9, 5, 16, 0},  {640, 16, 4, 8, 3}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << "x" << c.samples << " bits " << c.bits);
        TiffImageInfo info = describe(c.w, c.h, c.samples, c.bits, c.bits == 32 ? 3 : 1);
        std::vector<unsigned char> data(tiff_image_bytes(info));
        const size_t row_bytes = data.size() / size_t(c.h);
        for (size_t i = 0; i < data.size(); ++i) {
            const bool flat = c.noise == 0 || (c.noise == 3 && i / row_bytes % 8 < 4);
            data[i] = flat ? (unsigned char)(i / 13)
                           : c.noise == 2 ? (unsigned char)rng() : (unsigned char)(i / 97 + rng() % (c.noise == 3 ? 2 : 6));
        }
        std::string path = dir.path() + "/lzw.tif";
        ASSERT_EQ(tiff_write_image(path.c_str(), data.data(), info, COMPRESSION_LZW), 0);
        TIFF *tif = tiff_open(path.c_str());
        ASSERT_NE(tif, nullptr);
        std::vector<unsigned char> row(row_bytes), theirs;
        TiffLzwStrip strip;
        for (int s = 0; s * 8 < c.h; ++s) {
            strip.begin();
            for (int y = s * 8; y < c.h && y < s * 8 + 8; ++y) {
                const unsigned char *pixels = data.data() + size_t(y) * row_bytes;
                if (c.bits < 32) TiffLzwStrip::difference_row(pixels, row.data(), c.w, c.samples, c.bits);
                else std::memcpy(row.data(), pixels, row_bytes);
                strip.add(row.data(), row_bytes);
            }
            strip.finish();
            theirs.assign(size_t(TIFFRawStripSize(tif, uint32_t(s))), 0);
            ASSERT_EQ(TIFFReadRawStrip(tif, uint32_t(s), theirs.data(), tmsize_t(theirs.size())), tmsize_t(theirs.size()));
            ASSERT_EQ(std::vector<unsigned char>(strip.data(), strip.data() + strip.size()), theirs) << "strip " << s;
        }
        TIFFClose(tif);
    }
}

TEST(TiffImage, WrittenFields)
{
    velktest::TempDir dir;
    std::string path = dir.path() + "/w.tif";
    TiffImageInfo info = describe(10, 20, 4, 8, 1);
    std::vector<unsigned char> data(tiff_image_bytes(info), 9);
    ASSERT_EQ(tiff_write_image(path.c_str(), data.data(), info, COMPRESSION_LZW), 0);
    TIFF *tif = TIFFOpen(path.c_str(), "r");
    ASSERT_NE(tif, nullptr);
    uint16_t v16 = 0, count = 0, *extra = nullptr;
    uint32_t v32 = 0;
    float res = 0;
    EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_PREDICTOR, &v16));
    EXPECT_EQ(v16, PREDICTOR_HORIZONTAL);
    EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_ROWSPERSTRIP, &v32));
    EXPECT_EQ(v32, 8u);
    EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &v16));
    EXPECT_EQ(v16, PHOTOMETRIC_RGB);
    EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &count, &extra));
    ASSERT_EQ(count, 1);
    EXPECT_EQ(extra[0], EXTRASAMPLE_ASSOCALPHA);
    EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_XRESOLUTION, &res));
    EXPECT_EQ(res, 72.0f);
    TIFFClose(tif);

    // No predictor on float data.
    info = describe(4, 4, 1, 32, 3);
    std::vector<unsigned char> floats(tiff_image_bytes(info), 0);
    ASSERT_EQ(tiff_write_image(path.c_str(), floats.data(), info, COMPRESSION_LZW), 0);
    tif = TIFFOpen(path.c_str(), "r");
    ASSERT_NE(tif, nullptr);
    EXPECT_FALSE(TIFFGetField(tif, TIFFTAG_PREDICTOR, &v16));
    TIFFClose(tif);
}

TEST(TiffImage, Failures)
{
    velktest::TempDir dir;
    TiffImageInfo info;
    std::vector<unsigned char> data;
    EXPECT_FALSE(tiff_probe((dir.path() + "/none.tif").c_str(), info));
    EXPECT_STREQ(tiff_error_text(), "TIFF file not found");

    std::string twelve = dir.path() + "/twelve.tif";
    write_raw(twelve, 4, 2, 1, 12, PLANARCONFIG_CONTIG, COMPRESSION_NONE, std::vector<unsigned char>(12, 1));
    EXPECT_FALSE(tiff_read_image(twelve.c_str(), info, data));
    EXPECT_STREQ(tiff_error_text(), "Bad TIFF bitspersample");

    TiffImageInfo out = describe(4, 4, 1, 8, 1);
    std::vector<unsigned char> pixels(16, 0);
    EXPECT_EQ(tiff_write_image((dir.path() + "/no/dir.tif").c_str(), pixels.data(), out, 1), -1);
    EXPECT_STREQ(tiff_error_text(), "Could not open TIFF file for writing");

    // A file cut short reads as a failure, not as an image.
    std::string path = dir.path() + "/cut.tif";
    out = describe(64, 64, 3, 8, 1);
    pixels = pattern(tiff_image_bytes(out));
    ASSERT_EQ(tiff_write_image(path.c_str(), pixels.data(), out, COMPRESSION_NONE), 0);
    std::string bytes = dir.read("cut.tif");
    dir.write("cut.tif", bytes.substr(0, bytes.size() / 2));
    testing::internal::CaptureStderr();
    bool ok = tiff_read_image(path.c_str(), info, data);
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(ok);
}

TEST(TiffImage, PixarLogReadsAsFloat)
{
    velktest::TempDir dir;
    std::string path = dir.path() + "/pixar.tif";
    std::vector<unsigned char> rows = {0, 51, 102, 153, 204, 255, 255, 0, 128, 64, 32, 16};
    write_raw(path, 2, 2, 3, 8, PLANARCONFIG_CONTIG, COMPRESSION_PIXARLOG, rows);
    TiffImageInfo probe, info;
    ASSERT_TRUE(tiff_probe(path.c_str(), probe));
    EXPECT_EQ(probe.bits, 32);
    EXPECT_EQ(probe.sampleformat, 3);
    std::vector<unsigned char> data;
    ASSERT_TRUE(tiff_read_image(path.c_str(), info, data));
    EXPECT_EQ(info.bits, 32);
    EXPECT_EQ(info.sampleformat, 3);
    ASSERT_EQ(data.size(), rows.size() * sizeof(float));
    for (size_t i = 0; i < rows.size(); ++i) {
        float f;
        std::memcpy(&f, data.data() + 4 * i, 4);
        EXPECT_NEAR(f, rows[i] / 255.0f, 0.01f) << i;
    }
}

TEST(TiffImage, SeparatePlanesAreInterleaved)
{
    velktest::TempDir dir;
    // Planes R, G, B of a 3x2 image, one after the other.
    std::vector<unsigned char> planes;
    for (int s = 0; s < 3; ++s)
        for (int i = 0; i < 6; ++i) planes.push_back((unsigned char)(s * 100 + i));
    for (int tile : {0, 16}) {
        std::string path = dir.path() + "/planes.tif";
        write_raw(path, 3, 2, 3, 8, PLANARCONFIG_SEPARATE, COMPRESSION_NONE, planes, tile);
        TiffImageInfo info;
        std::vector<unsigned char> data;
        ASSERT_TRUE(tiff_read_image(path.c_str(), info, data)) << tiff_error_text();
        ASSERT_EQ(data.size(), 18u);
        for (int i = 0; i < 6; ++i)
            for (int s = 0; s < 3; ++s) EXPECT_EQ(data[i * 3 + s], s * 100 + i) << "tile " << tile;
    }
}

TEST(TiffImage, HeadersClaimingMoreThanTheFileHoldsAreRefusedBeforeReading)
{
    velktest::TempDir dir;
    TiffImageInfo info;
    std::vector<unsigned char> data;
    // 60000 x 60000 RGB (10 GB) over one written row, stored plain and with LZW:
    // refused without making room for the image.
    for (int compression : {COMPRESSION_NONE, COMPRESSION_LZW}) {
        std::string path = dir.path() + "/vast" + std::to_string(compression) + ".tif";
        TIFF *tif = TIFFOpen(path.c_str(), "w");
        ASSERT_NE(tif, nullptr);
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(60000));
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(60000));
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(3));
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t(compression));
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(1));
        std::vector<unsigned char> row(60000 * 3, 9);
        ASSERT_GE(TIFFWriteScanline(tif, row.data(), 0, 0), 0);
        testing::internal::CaptureStderr();
        TIFFClose(tif);
        testing::internal::GetCapturedStderr();

        ASSERT_TRUE(tiff_probe(path.c_str(), info)) << compression;   // the header itself is sound
        EXPECT_FALSE(tiff_read_image(path.c_str(), info, data)) << compression;
        EXPECT_STREQ(tiff_error_text(), "TIFF file is cut short");
        EXPECT_TRUE(data.empty());
    }

    // A plain file whose one strip is said to start near its end.
    std::string path = dir.path() + "/short.tif";
    write_raw(path, 32, 32, 1, 8, PLANARCONFIG_CONTIG, COMPRESSION_NONE, pattern(32 * 32));
    std::string bytes = dir.read("short.tif");
    ASSERT_EQ(bytes.substr(0, 2), "II");
    auto u16 = [&](size_t at) { return unsigned(uint8_t(bytes[at])) | unsigned(uint8_t(bytes[at + 1])) << 8; };
    uint32_t ifd;
    std::memcpy(&ifd, bytes.data() + 4, 4);
    bool patched = false;
    for (unsigned i = 0; i < u16(ifd); ++i) {
        size_t entry = ifd + 2 + 12 * size_t(i);
        if (u16(entry) != TIFFTAG_STRIPOFFSETS) continue;
        uint32_t late = uint32_t(bytes.size() - 10);
        bytes.replace(entry + 8, 4, reinterpret_cast<const char *>(&late), 4);
        patched = true;
    }
    ASSERT_TRUE(patched);
    dir.write("short.tif", bytes);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(tiff_read_image(path.c_str(), info, data));
    testing::internal::GetCapturedStderr();
    EXPECT_STREQ(tiff_error_text(), "TIFF file is cut short");
}
