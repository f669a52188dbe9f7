#include "raytrace/ray.h"

#include <cmath>
#include <utility>
#include <xmmintrin.h>

#include "box_slab.h"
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

bool Ray::box_range(const Bound &box, float &entry, float &exit) const
{
    RayStats &st = ray_stats();
    st.box_tests++;
    if (!box_slab::slab(*this, box, entry, exit)) return false;
    st.box_hits++;
    return true;
}

bool Ray::hits_box(const Bound &box) const
{
    return box_slab::hits_box(*this, box);
}

Ray Ray::to_object_space(const Transformation &t) const
{
    Ray r(*this);
    object_space::object_space_geometry(*this, t, r);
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
