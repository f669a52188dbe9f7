#include "raytrace/ray.h"

#include <cmath>
#include <utility>
#include <xmmintrin.h>

#include "object_space.h"
#include "raytrace/gprim.h"

// ---- IntersectionList ----------------------------------------------------

void IntersectionList::append(IntersectionList &l)
{
    if (&l == this || !l.first) return;
    if (last) last->next = l.first;
    else first = l.first;
    last = l.last;
    count += l.count;
    l.first = l.last = nullptr;
    l.count = 0;
}

namespace {

// Stable merge of two sorted chains.
Intersection *merge_hits(Intersection *a, Intersection *b)
{
    Intersection head;
    Intersection *tail = &head;
    while (a && b) {
        if (b->linet < a->linet) {
            tail->next = b;
            b = b->next;
        } else {
            tail->next = a;
            a = a->next;
        }
        tail = tail->next;
    }
    tail->next = a ? a : b;
    Intersection *r = head.next;
    head.next = nullptr;
    return r;
}

Intersection *sort_hits(Intersection *h, int n)
{
    if (n < 2) {
        if (h) h->next = nullptr;
        return h;
    }
    int half = n / 2;
    Intersection *mid = h;
    for (int i = 1; i < half; i++) mid = mid->next;
    Intersection *rest = mid->next;
    mid->next = nullptr;
    return merge_hits(sort_hits(h, half), sort_hits(rest, n - half));
}

} // namespace

void IntersectionList::sort_three_or_more()
{
    // Already ordered lists (the common case) are left alone.
    bool ordered = true;
    for (Intersection *i = first; i->next; i = i->next)
        if (i->next->linet < i->linet) {
            ordered = false;
            break;
        }
    if (ordered) return;
    first = sort_hits(first, count);
    last = first;
    while (last->next) last = last->next;
}

// ---- Ray -----------------------------------------------------------------

void Ray::set_likely_hit(const Color &ci, const Color &oi)
{
    has_hint = 1;
    reuse_ci = ci;
    reuse_oi = oi;
}

namespace {

// The slab test: entry and exit distances of the ray through the box; NaN in
// the box or the ray is a miss. The three axes go side by side, each as the
// one-axis test: a quotient (not a product with a reciprocal), inside-or-miss
// for a ray parallel to the slab, the entry the largest of -1e38 and the
// nearer distances, the exit the smallest of 1e38 and the farther.
bool slab(const Ray &r, const Bound &box, float &entry, float &exit)
{
    // Lane 3 holds the next field of the ray or the box: its answers are dropped.
    const __m128 o = _mm_loadu_ps(r.origin.data()), d = _mm_loadu_ps(r.dir.data());
    const __m128 v0 = _mm_loadu_ps(&box.b[0]), v1 = _mm_loadu_ps(&box.b[2]);
    const __m128 lo = _mm_shuffle_ps(v0, v1, _MM_SHUFFLE(2, 2, 2, 0));
    const __m128 hi = _mm_shuffle_ps(v0, v1, _MM_SHUFFLE(3, 3, 3, 1));
    const __m128 par = _mm_and_ps(_mm_cmpge_ps(d, _mm_set1_ps(-1e-10f)), _mm_cmple_ps(d, _mm_set1_ps(1e-10f)));
    const __m128 inside = _mm_and_ps(_mm_cmpge_ps(o, lo), _mm_cmple_ps(o, hi));
    const __m128 t1 = _mm_div_ps(_mm_sub_ps(lo, o), d), t2 = _mm_div_ps(_mm_sub_ps(hi, o), d);
    const __m128 bad = _mm_or_ps(_mm_andnot_ps(inside, par), _mm_andnot_ps(par, _mm_cmpunord_ps(t1, t2)));
    if (_mm_movemask_ps(bad) & 7) return false;
    // Parallel axes narrow nothing.
    const __m128 big = _mm_set1_ps(1e38f), nbig = _mm_set1_ps(-1e38f);
    const __m128 tn = _mm_or_ps(_mm_and_ps(par, nbig), _mm_andnot_ps(par, _mm_min_ps(t2, t1)));
    const __m128 tf = _mm_or_ps(_mm_and_ps(par, big), _mm_andnot_ps(par, _mm_max_ps(t1, t2)));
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

} // namespace

bool Ray::box_range(const Bound &box, float &entry, float &exit) const
{
    RayStats &st = ray_stats();
    st.box_tests++;
    if (!slab(*this, box, entry, exit)) return false;
    st.box_hits++;
    return true;
}

bool Ray::hits_box(const Bound &box) const
{
    RayStats &st = ray_stats();
    st.box_tests++;
    float entry, exit;
    if (!slab(*this, box, entry, exit) || !(exit >= tmin)) return false;
    st.box_hits++;
    return true;
}

Ray Ray::to_object_space(const Transformation &t) const
{
    Ray r(*this);
    float tmp[16];
    object_space::object_space_geometry(*this, object_space::inverse_at(t, time, tmp), r);
    return r;
}

// ---- statistics ----------------------------------------------------------

namespace {

double percent(unsigned long part, unsigned long whole)
{
    return whole ? 100.0 * (double)part / (double)whole : 0.0;
}

void likely_remark(FILE *out, const RayStats &st, int level)
{
    if (st.likely_tries[level])
        fprintf(out, "  (tried likely hit %7lu times, %5.2f%% hit rate)", st.likely_tries[level],
                percent(st.likely_hits[level], st.likely_tries[level]));
}

} // namespace

void print_ray_stats(FILE *out)
{
    const RayStats &st = ray_stats();
    unsigned long total = 0;
    for (int i = 0; i < RAY_LEVELS; i++) total += st.rays[i];
    fprintf(out, "Ray tracing:\n");
    fprintf(out, " %9lu total rays traced:\n", total);
    fprintf(out, " %9lu primary rays ", st.rays[0]);
    likely_remark(out, st, 0);
    fprintf(out, "\n");
    for (int i = 1; i < RAY_LEVELS; i++) {
        if (!st.rays[i]) continue;
        fprintf(out, " %9lu bounce %d rays", st.rays[i], i);
        likely_remark(out, st, i);
        fprintf(out, "\n");
    }
    if (st.shadow_rays)
        fprintf(out, " %9lu shadow rays cast, %2.2lf%% obscured.\n", st.shadow_rays,
                percent(st.shadow_obscured, st.shadow_rays));
    if (st.screen_tests)
        fprintf(out, " %9lu screen bound tests performed, %ld hit (%.4g%%).\n", st.screen_tests,
                (long)st.screen_hits, percent(st.screen_hits, st.screen_tests));
    if (st.shadow_likely_tries)
        fprintf(out, "\t\tTried likely hit %ld times, %5.2f%% hit rate\n", (long)st.shadow_likely_tries,
                percent(st.shadow_likely_hits, st.shadow_likely_tries));
    fprintf(out, " %9lu total shading calculations", st.shading_calcs);
    if (st.shading_reused)
        fprintf(out, ", %lu reused (%0.2g%%)", st.shading_reused,
                percent(st.shading_reused, st.shading_reused + st.shading_calcs));
    fprintf(out, "\n");
    fprintf(out, " %9lu bounding box tests performed", st.box_tests);
    if (st.box_tests) fprintf(out, ", %ld hit (%.4g%%)", (long)st.box_hits, percent(st.box_hits, st.box_tests));
    fprintf(out, "\n");
    fprintf(out, " %9lu intersection tests performed, of which %ld hit.\n", st.isect_tests, (long)st.isect_hits);
    fprintf(out, "  Max potential hit heap size: %d\n", st.heap_peak);
    fprintf(out, "\n");
    fflush(out);
}
