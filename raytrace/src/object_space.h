// The move of a ray into an object's space, inline for the walk, which
// makes one for nearly every object it tests.
#pragma once
#include <cstdint>
#include <cstring>
#include <emmintrin.h>
#include <xmmintrin.h>

#include "raytrace/ray.h"
#include "ri/transformation.h"

namespace object_space {

// point_times_matrix and vector_times_matrix on four lanes at once: each lane
// makes the same products and sums in the same order, so the answers are
// the same to the bit.
inline void point_times_rows(const Point &p, const float *m, Point &pout)
{
    const __m128 r0 = _mm_loadu_ps(m), r1 = _mm_loadu_ps(m + 4), r2 = _mm_loadu_ps(m + 8),
                 r3 = _mm_loadu_ps(m + 12);
    alignas(16) float a[4];
    _mm_store_ps(a, _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(p.x), r0),
                                                     _mm_mul_ps(_mm_set1_ps(p.y), r1)),
                                          _mm_mul_ps(_mm_set1_ps(p.z), r2)),
                               r3));
    float x = a[0], y = a[1], z = a[2];
    const float w = a[3];
    // w != 1 && w != 0 (NaN passes) on the bits: two integer tests in
    // place of four float ones, for a w that is nearly always 1.
    uint32_t wbits;
    std::memcpy(&wbits, &w, sizeof wbits);
    if (wbits != 0x3f800000u && (wbits << 1) != 0) {
        float inv = 1.0f / w;
        x *= inv; y *= inv; z *= inv;
    }
    pout = Point(x, y, z);
}

inline void vector_times_rows(const Point &v, const float *m, Point &vout)
{
    const __m128 r0 = _mm_loadu_ps(m), r1 = _mm_loadu_ps(m + 4), r2 = _mm_loadu_ps(m + 8);
    alignas(16) float b[4];
    _mm_store_ps(b, _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(v.x), r0), _mm_mul_ps(_mm_set1_ps(v.y), r1)),
                               _mm_mul_ps(_mm_set1_ps(v.z), r2)));
    vout = Point(b[0], b[1], b[2]);
}

// Whether two matrices have the same first three rows, bit for bit: a
// direction comes out the same under both.
inline bool same_linear_part(const float *a, const float *b)
{
    const auto row = [a, b](int i) {
        return _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(a + i)),
                               _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + i)));
    };
    return _mm_movemask_epi8(_mm_and_si128(_mm_and_si128(row(0), row(4)), row(8))) == 0xffff;
}

// The matrix that takes ray into the space of t: a still record's is its
// first key, a moving one's is made in tmp.
inline const float *inverse_at(const Transformation &t, float time, float *tmp)
{
    return t.moving() ? t.matrix_at(TM_INVERSE, time, tmp) : t.statics[TM_INVERSE];
}

// Origin, direction, scale and limits of r: ray under m.
inline void object_space_geometry(const Ray &ray, const float *m, Ray &r)
{
    point_times_rows(ray.origin, m, r.origin);
    vector_times_rows(ray.dir, m, r.dir);
    r.scale = r.dir.normalize();
    r.tmin = 1e-10f;
    r.tmax = 1e38f;
}

// The same under the inverse of t at the ray's time.
[[gnu::always_inline]] inline void object_space_geometry(const Ray &ray, const Transformation &t, Ray &r)
{
    float tmp[16];
    object_space_geometry(ray, inverse_at(t, ray.time, tmp), r);
}

} // namespace object_space
