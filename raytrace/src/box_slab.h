// The one-box slab test, inline for the queries that make one per ray
// before any walk (a shadow ray's last blocker).
#pragma once
#include <xmmintrin.h>

#include "raytrace/ray.h"

namespace box_slab {

// The slab test: entry and exit distances of the ray through the box; NaN in
// the box or the ray is a miss. The three axes go side by side, each as the
// one-axis test: a quotient (not a product with a reciprocal), inside-or-miss
// for a ray parallel to the slab, the entry the largest of -1e38 and the
// nearer distances, the exit the smallest of 1e38 and the farther.
inline bool slab(const Ray &r, const Bound &box, float &entry, float &exit)
{
    // Lane 3 holds the next field of the ray or the box: its answers are dropped.
    const __m128 o = _mm_loadu_ps(r.origin.data()), d = _mm_loadu_ps(r.dir.data());
    const __m128 v0 = _mm_loadu_ps(&box.b[0]), v1 = _mm_loadu_ps(&box.b[2]);
    const __m128 lo = _mm_shuffle_ps(v0, v1, _MM_SHUFFLE(2, 2, 2, 0));
    const __m128 hi = _mm_shuffle_ps(v0, v1, _MM_SHUFFLE(3, 3, 3, 1));
    const __m128 par = _mm_and_ps(_mm_cmpge_ps(d, _mm_set1_ps(-1e-10f)), _mm_cmple_ps(d, _mm_set1_ps(1e-10f)));
    const __m128 t1 = _mm_div_ps(_mm_sub_ps(lo, o), d), t2 = _mm_div_ps(_mm_sub_ps(hi, o), d);
    const __m128 big = _mm_set1_ps(1e38f), nbig = _mm_set1_ps(-1e38f);
    __m128 tn = _mm_min_ps(t2, t1), tf = _mm_max_ps(t1, t2);
    if (_mm_movemask_ps(par) & 7) {
        const __m128 inside = _mm_and_ps(_mm_cmpge_ps(o, lo), _mm_cmple_ps(o, hi));
        const __m128 bad = _mm_or_ps(_mm_andnot_ps(inside, par), _mm_andnot_ps(par, _mm_cmpunord_ps(t1, t2)));
        if (_mm_movemask_ps(bad) & 7) return false;
        // Parallel axes narrow nothing.
        tn = _mm_or_ps(_mm_and_ps(par, nbig), _mm_andnot_ps(par, tn));
        tf = _mm_or_ps(_mm_and_ps(par, big), _mm_andnot_ps(par, tf));
    } else if (_mm_movemask_ps(_mm_cmpunord_ps(t1, t2)) & 7) {
        // The common ray, parallel to no slab: only a NaN distance misses.
        return false;
    }
    __m128 near = _mm_max_ps(_mm_max_ps(tn, _mm_shuffle_ps(tn, tn, 1)), _mm_shuffle_ps(tn, tn, 2));
    __m128 far = _mm_min_ps(_mm_min_ps(tf, _mm_shuffle_ps(tf, tf, 1)), _mm_shuffle_ps(tf, tf, 2));
    near = _mm_max_ss(near, nbig);
    far = _mm_min_ss(far, big);
    const float n = _mm_cvtss_f32(near), f = _mm_cvtss_f32(far);
    if (!(n <= f)) return false;
    entry = n;
    exit = f;
    return true;
}

// Ray::hits_box: the slab test that also fails when the box lies wholly
// before tmin; counts a box test, and a hit.
[[gnu::always_inline]] inline bool hits_box(const Ray &r, const Bound &box)
{
    RayStats &st = ray_stats();
    st.box_tests++;
    float entry, exit;
    if (!slab(r, box, entry, exit) || !(exit >= r.tmin)) return false;
    st.box_hits++;
    return true;
}

} // namespace box_slab
