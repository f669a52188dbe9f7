#include "raytrace/gamma.h"
#include "sampling/random.h"
#include "sampling/sampling.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

TEST(RandomGenerator, KnownSequenceAndRestart)
{
    const float expected[] = {0.3797466f, 0.1249548f, 0.2669739f, 0.3943016f, 0.9376992f};
    for (int run = 0; run < 2; ++run) {
        seed_random(5234);
        for (float e : expected) EXPECT_NEAR(random_uniform(), e, 5e-8);
    }
    seed_random(-5234);   // the sign of the seed does not matter
    EXPECT_NEAR(random_uniform(), expected[0], 5e-8);
}

TEST(RandomGenerator, NeverReturnsOne)
{
    // This seed's table holds an entry that rounds to 1.0 in float.
    seed_random(46169);
    float top = 0.0f;
    for (int i = 0; i < 20000; ++i) {
        float r = random_uniform();
        ASSERT_GE(r, 0.0f);
        ASSERT_LT(r, 1.0f);
        top = std::max(top, r);
    }
    EXPECT_GT(top, 0.9999999f);
    for (int i = 0; i < 1000; ++i) {
        float s = random_signed();
        ASSERT_GE(s, -1.0f);
        ASSERT_LT(s, 1.0f);
    }
}

TEST(RandomGenerator, HashIsUnsigned32Bit)
{
    EXPECT_EQ(hash_int(0), 0x0cabbad0u);
    EXPECT_EQ(hash_int(1), 0x0cabaad0u);
    // The top four bits are always folded away, also for negative input.
    for (int32_t a : {-1, -2147483647 - 1, 2147483647, 123456789})
        EXPECT_EQ(hash_int(a) & 0xf0000000u, 0u) << a;
}

TEST(SamplePatterns, PermutationsAreStableAndComplete)
{
    for (int k = 0; k < 5; ++k) EXPECT_EQ(sample_permutation(k, 1, 77), 0);
    seed_random(5234);
    for (int n : {2, 7, 16}) {
        for (int32_t seed : {0, 59, 1000, -3}) {
            std::vector<int> seen(n, 0);
            for (int k = 0; k < n; ++k) {
                int p = sample_permutation(k, n, seed);
                ASSERT_GE(p, 0);
                ASSERT_LT(p, n);
                seen[p]++;
            }
            EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), n);
        }
    }
    // Same seed, same row; entries beyond the row wrap around it.
    EXPECT_EQ(sample_permutation(3, 16, 1000), sample_permutation(3, 16, 1000));
    EXPECT_EQ(sample_permutation(3 + 16, 16, 1000), sample_permutation(3, 16, 1000));
    // Rows differ between seeds s and s + 59 for most seeds.
    int differ = 0;
    for (int32_t s = 0; s < 50; ++s)
        for (int k = 0; k < 16; ++k)
            if (sample_permutation(k, 16, s) != sample_permutation(k, 16, s + 59)) { ++differ; break; }
    EXPECT_GT(differ, 45);

    // More strata than are kept in tables: still complete, and
    // neither the identity nor the same for two seeds (the identity gave an
    // area light's samples equal u and v, a pixel sample's in one corner).
    const int big = 70000;
    for (int32_t seed : {1000, 1059}) {
        std::vector<char> hit(big, 0);
        for (int k = 0; k < big; ++k) hit[size_t(sample_permutation(k, big, seed))] = 1;
        EXPECT_EQ(std::count(hit.begin(), hit.end(), 1), big);
    }
    int first = 0, same = 0;
    for (int k = 0; k < 255; ++k) {
        first += sample_permutation(k, big, 1000) < 2550;
        same += sample_permutation(k, big, 1000) == sample_permutation(k, big, 1059);
    }
    EXPECT_LT(first, 40);   // about 9 of the 255 lie in the first 2550 strata
    EXPECT_LT(same, 5);
}

TEST(SamplePatternsDeathTest, TablesAreAnnouncedInDebugMode)
{
    // In a fresh process, so that no table exists yet.
    auto make_tables = [] {
        sampling_set_debug(true);
        sample_permutation(0, 5, 1);
        sample_permutation(1, 5, 2);   // made already: no message
        sample_permutation(0, 6, 1);
        float u, v;
        poisson_disk_sample(0, 3, 1, u, v);
        std::exit(0);
    };
    EXPECT_EXIT(make_tables(), testing::ExitedWithCode(0),
                "^Allocating space for permutations\n"
                "Allocating space for permutations\\[5\\]\n"
                "Allocating space for permutations\\[6\\]\n"
                "Allocating space for pdisk_samples\n"
                "Allocating space for pdisk_samples\\[3\\]\n$");
}

TEST(SamplePatterns, StratifiedPointsFillTheirStrata)
{
    seed_random(11);
    const int n = 8;
    std::vector<int> cols(n, 0), rows(n, 0);
    for (int k = 0; k < n; ++k) {
        float u, v;
        stratified_sample_2d(k, n, 42, u, v);
        ASSERT_TRUE(u >= 0.0f && u < 1.0f);
        ASSERT_TRUE(v >= 0.0f && v < 1.0f);
        cols[int(u * n)]++;
        rows[int(v * n)]++;
        float x, y;
        stratified_sample_2d_b(k, n, 42, x, y);
        EXPECT_LE(x * x + y * y, 1.0f + 1e-5f);
    }
    EXPECT_EQ(std::count(cols.begin(), cols.end(), 1), n);
    EXPECT_EQ(std::count(rows.begin(), rows.end(), 1), n);

    // Seed offsets wrap around instead of overflowing.
    float u, v;
    stratified_sample_2d(1, n, 2147483647, u, v);
    EXPECT_TRUE(u >= 0.0f && u < 1.0f && v >= 0.0f && v < 1.0f);
    Point d = sample_cone_direction(1, n, 2147483647 - 100, Point(0, 0, 1), 0.5f);
    EXPECT_NEAR(d.length(), 1.0f, 1e-5);
}

TEST(SamplePatterns, PoissonDiskSetsAreSpread)
{
    seed_random(3);
    const int n = 16;
    float u[n], v[n];
    for (int k = 0; k < n; ++k) poisson_disk_sample(k, n, 5, u[k], v[k]);
    float closest = 10.0f;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < i; ++j)
            closest = std::min(closest, std::fabs(u[i] - u[j]) + std::fabs(v[i] - v[j]));
    EXPECT_GT(closest, 0.05f);   // best-of-10 candidates keeps points apart
    float a, b;
    poisson_disk_sample(3, n, 5 + SAMPLE_TABLE_ROWS, a, b);   // seed taken modulo the set count
    EXPECT_EQ(a, u[3]);
    EXPECT_EQ(b, v[3]);

    // A set of 65280 points (an area light of 255 samples under 16 x 16 pixel
    // samples) is made alone, with 200 MB at hand: all 1007 sets would take
    // 525 MB, and comparing each point with all before it hours.
#ifndef __SANITIZE_ADDRESS__
    auto one_big_set = [] {
        long pages = 0;
        if (FILE *f = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
            std::fclose(f);
        }
        const rlim_t room = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t(200) << 20);
        struct rlimit limit = {room, room};
        if (pages <= 0 || setrlimit(RLIMIT_AS, &limit) != 0) std::exit(2);
        float x, y;
        poisson_disk_sample(5, 65280, 3, x, y);
        std::exit(x >= 0 && x < 1 && y >= 0 && y < 1 ? 0 : 1);
    };
    EXPECT_EXIT(one_big_set(), testing::ExitedWithCode(0), "");
#endif
}

TEST(SamplePatterns, SquareToDisk)
{
    float x, y;
    square_to_disk(0.5f, 0.5f, x, y);
    EXPECT_FLOAT_EQ(x, 0.0f);
    EXPECT_FLOAT_EQ(y, 0.0f);
    square_to_disk(1.0f, 0.5f, x, y);
    EXPECT_NEAR(x, 1.0f, 1e-6);
    EXPECT_NEAR(y, 0.0f, 1e-6);
    square_to_disk(0.5f, 1.0f, x, y);
    EXPECT_NEAR(x, 0.0f, 1e-6);
    EXPECT_NEAR(y, 1.0f, 1e-6);
    square_to_disk(0.0f, 0.0f, x, y);   // corner onto the rim at 225 degrees
    EXPECT_NEAR(x, -std::sqrt(0.5f), 1e-6);
    EXPECT_NEAR(y, -std::sqrt(0.5f), 1e-6);
    for (float u = 0.0f; u <= 1.0f; u += 0.125f)
        for (float v = 0.0f; v <= 1.0f; v += 0.125f) {
            square_to_disk(u, v, x, y);
            ASSERT_FALSE(std::isnan(x) || std::isnan(y)) << u << " " << v;
            ASSERT_LE(x * x + y * y, 1.0f + 1e-5f);
        }
}

TEST(SamplePatterns, DirectionsStayInTheirCone)
{
    seed_random(9);
    const float angle = 0.3f;
    // Not unit length, and one along the diagonal.
    for (Point axis : {Point(0.0f, 3.0f, 4.0f), Point(1.0f, 1.0f, 1.0f), Point(0.0f, 0.0f, -2.0f)}) {
        Point unit = normalize(axis);
        for (int k = 0; k < 64; ++k) {
            Point d = sample_cone_direction(k, 64, 17, axis, angle);
            EXPECT_NEAR(d.length(), 1.0f, 1e-5);
            EXPECT_GE(dot(d, unit), std::cos(angle) - 1e-5f);
        }
    }
    // The whole sphere: directions fall on both sides.
    int below = 0;
    for (int k = 0; k < 64; ++k)
        if (sample_cone_direction(k, 64, 3, Point(0, 0, 1), 3.14159265f).z < 0) ++below;
    EXPECT_GT(below, 16);
    EXPECT_LT(below, 48);

    for (int i = 0; i < 64; ++i) EXPECT_GE(random_hemisphere_direction(Point(1, 0, 0)).x, 0.1f - 1e-6f);
    // A normal that admits no direction: no endless loop.
    EXPECT_NEAR(random_hemisphere_direction(Point(0.0f, 0.01f, 0.0f)).y, 1.0f, 1e-6);
}

TEST(IncompleteGamma, KnownValues)
{
    EXPECT_NEAR(gammln(1.0f), 0.0f, 1e-6);
    EXPECT_NEAR(gammln(5.0f), std::log(24.0f), 1e-5);
    EXPECT_NEAR(gammln(0.5f), std::log(std::sqrt(3.14159265f)), 1e-5);
    EXPECT_NEAR(gammq(1.0f, 2.0f), std::exp(-2.0f), 1e-6);     // continued fraction
    EXPECT_NEAR(gammq(3.0f, 0.5f), std::exp(-0.5f) * (1 + 0.5f + 0.125f), 1e-6);   // series
    EXPECT_NEAR(gammq(0.5f, 5e-5f), 1.0f - std::erf(std::sqrt(5e-5f)), 1e-6);
    EXPECT_EQ(gser(2.0f, 0.0f), 0.0f);
    // The adaptive-sampling thresholds rise with a.
    float last = 0.0f;
    for (float a = 0.5f; a <= 32.0f; a += 0.5f) {
        float q = gammq(a, 5e-5f);
        EXPECT_GE(q, last);
        EXPECT_LE(q, 1.0f);
        last = q;
    }
}

TEST(IncompleteGamma, InvalidArgumentsAreReportedAndAnswerNaN)
{
    struct Case {
        float q;
        const char *message;
    };
    testing::internal::CaptureStderr();
    const Case cases[] = {
        {gammq(0.0f, 1.0f), "Invalid arguments in routine GAMMP\n"},
        {gammq(1.0f, -1.0f), "Invalid arguments in routine GAMMP\n"},
        {gammq(1.0f, NAN), "Invalid arguments in routine GAMMP\n"},
        {gser(1.0f, -1.0f), "x less than 0 in routine GSER\n"},
        {gser(1000.0f, 999.0f), "a too large, ITMAX too small in routine GSER\n"},
        {gammq(1000.0f, 999.0f), "a too large, ITMAX too small in routine GSER\n"},
    };
    std::string expected;
    for (const Case &c : cases) {
        EXPECT_TRUE(std::isnan(c.q)) << c.message;
        expected += c.message;
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), expected);
}
