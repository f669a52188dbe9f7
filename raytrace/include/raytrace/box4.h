// The slab test of one ray against four boxes at once, the boxes laid out
// side by side (lo[axis][lane], hi[axis][lane]). Every lane gives what the
// one-box test gives: the same clamps and comparisons, a miss for NaN, and
// the inside test for a ray parallel to a slab; its distances are products
// with the reciprocal direction (divisions cost far more), so they may
// differ from the one-box test's quotients in the last bit.
#pragma once
#include <xmmintrin.h>

#include "raytrace/ray.h"
#include "ri_common/vecmath.h"

// A ray prepared for four-box tests.
struct RaySlabs {
    __m128 origin[3];
    __m128 inv[3];   // 1 / dir of the axes that are not parallel: a product per slab, not a division
    int parallel = 0;   // bit a when the ray is parallel to the slabs of axis a
    // Parallel to no slab, origin and reciprocals finite: a box without a
    // NaN then gives no NaN distance (a difference with an infinite side
    // is infinite, and so is its product with a finite reciprocal).
    bool finite = false;
    // Where near and far start: read with the test, not made anew per node.
    __m128 near0, far0;

    RaySlabs() = default;
    explicit RaySlabs(const Point &o, const Point &d)
    {
        aim(_mm_setr_ps(o.x, o.y, o.z, 0.0f), _mm_setr_ps(d.x, d.y, d.z, 1.0f));
    }

    // A ray's origin and direction, each loaded as four floats: the fourth
    // (the next field of the ray) goes only into answers that are dropped.
    void aim(const Ray &r) { aim(_mm_loadu_ps(r.origin.data()), _mm_loadu_ps(r.dir.data())); }

    // All three axes at once (every ray makes one): the same division and
    // tests per axis as one at a time; the fourth lane is ignored.
    void aim(__m128 ov, __m128 dv)
    {
        // |d| <= 1e-10 (the sign bit cleared): false for NaN, as the two comparisons give.
        const __m128 par = _mm_cmple_ps(_mm_andnot_ps(_mm_set1_ps(-0.0f), dv), _mm_set1_ps(1e-10f));
        const __m128 iv = _mm_andnot_ps(par, _mm_div_ps(_mm_set1_ps(1.0f), dv));
        // x - x is 0 for finite x and NaN for the rest; so is a sum of two of them.
        const int fin = _mm_movemask_ps(
            _mm_cmpeq_ps(_mm_add_ps(_mm_sub_ps(ov, ov), _mm_sub_ps(iv, iv)), _mm_setzero_ps()));
        origin[0] = _mm_shuffle_ps(ov, ov, 0x00);
        origin[1] = _mm_shuffle_ps(ov, ov, 0x55);
        origin[2] = _mm_shuffle_ps(ov, ov, 0xaa);
        inv[0] = _mm_shuffle_ps(iv, iv, 0x00);
        inv[1] = _mm_shuffle_ps(iv, iv, 0x55);
        inv[2] = _mm_shuffle_ps(iv, iv, 0xaa);
        near0 = _mm_set1_ps(-1e38f);
        far0 = _mm_set1_ps(1e38f);
        parallel = _mm_movemask_ps(par) & 7;
        finite = parallel == 0 && (fin & 7) == 7;
    }
};

// One axis of the test: the slab's distances narrow near and far.
// (NaN distances are marked bad unless the caller knows there are none.)
template <bool NAN_CHECK = true>
[[gnu::always_inline]] inline void slab4_axis(const RaySlabs &r, int a, const float lo[3][4], const float hi[3][4],
                                              __m128 &near, __m128 &far, __m128 &bad)
{
    __m128 t1 = _mm_mul_ps(_mm_sub_ps(_mm_loadu_ps(lo[a]), r.origin[a]), r.inv[a]);
    __m128 t2 = _mm_mul_ps(_mm_sub_ps(_mm_loadu_ps(hi[a]), r.origin[a]), r.inv[a]);
    if (NAN_CHECK) bad = _mm_or_ps(bad, _mm_cmpunord_ps(t1, t2));
    // Ordered (t1 > t2 swaps), then narrowed: each written as the one-box
    // test's comparisons so ties keep its values. Its clamps to +-1e38 are
    // those near and far start from, which they never pass.
    __m128 tn = _mm_min_ps(t2, t1), tf = _mm_max_ps(t1, t2);
    near = _mm_max_ps(tn, near);
    far = _mm_min_ps(tf, far);
}

// The test for a finite ray and boxes without a NaN: no lane can be bad.
[[gnu::always_inline]] inline int slab4_finite(const RaySlabs &r, const float lo[3][4], const float hi[3][4],
                                               __m128 &near, __m128 &far)
{
    near = r.near0, far = r.far0;
    __m128 bad = _mm_setzero_ps();
    slab4_axis<false>(r, 0, lo, hi, near, far, bad);
    slab4_axis<false>(r, 1, lo, hi, near, far, bad);
    slab4_axis<false>(r, 2, lo, hi, near, far, bad);
    return _mm_movemask_ps(_mm_cmple_ps(near, far));
}

// Bit i set when lane i is hit; near and far hold the entry and exit
// distances of the hit lanes. Always inlined: it runs once per node opened.
[[gnu::always_inline]] inline int slab4(const RaySlabs &r, const float lo[3][4], const float hi[3][4], __m128 &near,
                                        __m128 &far)
{
    near = _mm_set1_ps(-1e38f), far = _mm_set1_ps(1e38f);
    __m128 bad = _mm_setzero_ps();
    if (!r.parallel) {
        // The common ray, parallel to no slab.
        slab4_axis(r, 0, lo, hi, near, far, bad);
        slab4_axis(r, 1, lo, hi, near, far, bad);
        slab4_axis(r, 2, lo, hi, near, far, bad);
        return _mm_movemask_ps(_mm_andnot_ps(bad, _mm_cmple_ps(near, far)));
    }
    for (int a = 0; a < 3; a++) {
        if (!(r.parallel >> a & 1)) continue;
        // Parallel to the slab: inside it or a miss (NaN misses too).
        __m128 l = _mm_loadu_ps(lo[a]), h = _mm_loadu_ps(hi[a]);
        __m128 in = _mm_and_ps(_mm_cmpge_ps(r.origin[a], l), _mm_cmple_ps(r.origin[a], h));
        bad = _mm_or_ps(bad, _mm_andnot_ps(in, _mm_castsi128_ps(_mm_set1_epi32(-1))));
    }
    for (int a = 0; a < 3; a++)
        if (!(r.parallel >> a & 1)) slab4_axis(r, a, lo, hi, near, far, bad);
    return _mm_movemask_ps(_mm_andnot_ps(bad, _mm_cmple_ps(near, far)));
}
