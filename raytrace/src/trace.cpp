// The traversal of bounding hierarchies and the tracing queries built on it.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>
#include <xmmintrin.h>

#include "raytrace/box4.h"
#include "box_slab.h"
#include "raytrace/dice.h"
#include "raytrace/gprim.h"
#include "raytrace/hierarchy.h"
#include "instance.h"
#include "mesh.h"
#include "object_space.h"
#include "raytrace/ray.h"
#include "raytrace/raytracer.h"
#include "raytrace/shade_hits.h"
#include "ri_common/rierror.h"
#include "sampling/random.h"

namespace {

// The pending objects of one traversal with their entry distances: kept
// sorted, nearest last, for the nearest-hit queries, a plain stack (its
// distances unused) for the shadow query. Equal distances are common (a
// child's box shares faces with its parent's): of equals, the one pushed
// first comes first, so the order of a walk is defined by what was pushed.
// Few are pending at once, and a child pushed while the walk goes down is
// mostly nearer than all others: it goes in at or near the end.
// It starts in place and grows on the heap for large flat scenes.
class PendingList {
public:
    // The entries are data_[1..n] with top_ at data_[n]; data_[0] holds
    // +inf, beyond every entry distance (a box is entered by 1e38 or not at
    // all): it ends each search for a place, and it is the nearest distance
    // when none is pending. The ends are kept as pointers: most steps then
    // take a load or a store and no index arithmetic.
    PendingList() : data_(local_), top_(local_), room_(local_ + HIT_HEAP_SIZE - 5), peak_(local_), cap_(HIT_HEAP_SIZE)
    {
        local_[0].key = HUGE_VALF;
    }
    ~PendingList()
    {
        RayStats &st = ray_stats();
        const int peak = int(peak_ - data_);
        if (peak > st.heap_peak) st.heap_peak = peak;
    }
    PendingList(const PendingList &) = delete;
    PendingList &operator=(const PendingList &) = delete;

    bool empty() const { return top_ == data_; }
    // The nearest entry distance (+inf when none).
    float top_key() const { return top_->key; }

    // Room for four more entries: a node's children go in without a check each.
    void reserve4()
    {
        if (top_ > room_) enlarge();
    }
    // The largest count since the last note is taken as the peak.
    void note_peak(int extra = 0)
    {
        if (top_ + extra > peak_) peak_ = top_ + extra;
    }

    // The push_ forms take room made by reserve4 and leave the peak to note_peak.
    void push_sorted(GPrimitive *o, float key)
    {
        Entry *e = top_++;
        for (; e->key <= key; e--) e[1] = e[0];
        e[1] = Entry{o, key};
    }
    // o known to come before all pending.
    void push_nearest(GPrimitive *o, float key) { *++top_ = Entry{o, key}; }
    GPrimitive *pop_nearest() { return (top_--)->obj; }

    // Entries put in unsorted, then sorted at once as though pushed in turn
    // (a walk's first objects).
    void append(GPrimitive *o, float key) { *++top_ = Entry{o, key}; }
    void sort_appended()
    {
        // Of equals, the first appended ends nearest the end.
        std::reverse(data_ + 1, top_ + 1);
        std::stable_sort(data_ + 1, top_ + 1, [](const Entry &a, const Entry &b) { return b.key < a.key; });
    }

    // A stack entry's distance is never read: it is not written.
    void push_stack(GPrimitive *o) { (++top_)->obj = o; }
    GPrimitive *pop_last() { return (top_--)->obj; }

private:
    struct Entry {
        GPrimitive *obj;
        float key;
    };

    [[gnu::noinline]] void enlarge()
    {
        const ptrdiff_t n = top_ - data_, peak = peak_ - data_;
        std::unique_ptr<Entry[]> bigger(new Entry[2 * cap_]);
        std::memcpy(bigger.get(), data_, (n + 1) * sizeof(Entry));
        more_ = std::move(bigger);
        data_ = more_.get();
        cap_ *= 2;
        top_ = data_ + n;
        peak_ = data_ + peak;
        room_ = data_ + cap_ - 5;
    }

    Entry local_[HIT_HEAP_SIZE];
    std::unique_ptr<Entry[]> more_;
    Entry *data_;
    Entry *top_;
    Entry *room_;   // reserve4 enlarges once top_ passes it
    Entry *peak_;   // data_ + the largest count noted
    int cap_;
};

// The box tests and hits of a node's lanes, one table look-up for both:
// entry tested | hit << 4 holds the tests in the low half, the hits in the high.
struct BoxCounts {
    uint64_t n[256];
    BoxCounts()
    {
        for (unsigned m = 0; m < 256; m++)
            n[m] = __builtin_popcount(m & 15) + (uint64_t(__builtin_popcount(m >> 4)) << 32);
    }
};
const BoxCounts box_counts;

// Whether the sample limits of an attribute state pass the ray.
bool within_limits(const GState *g, const Ray &ray)
{
    return !g || (ray.sample_value >= g->detail_values[1] && ray.sample_value < g->detail_values[2]);
}

// The hits of an object for a ray in its space, limits already passed.
// Inline: every hit test of a walk comes through here.
[[gnu::always_inline]] inline IntersectionList object_hits(GPrimitive *object, const Ray &ray)
{
    RayStats &st = ray_stats();
    IntersectionList l = object->intersect(ray);
    if (l.count || ray.dropped) st.isect_hits++;
    if (ray.scale != 1)
        for (Intersection *h = l.first; h; h = h->next) h->linet /= ray.scale;
    l.sort();
    return l;
}

// The hits of one object for a ray already in its space: counts a test,
// honours the object's sample limits, scales distances back by ray.scale and sorts.
[[gnu::always_inline]] inline IntersectionList hit_test_with_limits(GPrimitive *object, const Ray &ray)
{
    ray_stats().isect_tests++;
    if (object->flags & GPF_SAMPLE_LIMITS) {
        GSurface *s = surface_of_object(object);
        GState *g = s ? s->attributes() : nullptr;
        if (!within_limits(g, ray)) return IntersectionList();
    }
    return object_hits(object, ray);
}

template <class Judge>
void walk_instance(GInstance *inst, const Ray &ray, GPrimitive *ex_a, GPrimitive *ex_b, Judge &judge,
                   const bool *stop);

// mesh_hint, with no call for the objects that are no views of a mesh's face.
inline GPrimitive *face_or_self(GPrimitive *o) { return o && (o->flags & GPF_MESH_VIEW) ? mesh_hint(o) : o; }

// One walk over a root: hierarchy nodes open into their children, surfaces
// come out one by one, nearest entry first (or last pushed first).
class Traversal {
public:
    // The ray is made ready for the box tests by start.
    Traversal(Ray &ray, bool best_first, GPrimitive *ex_a, GPrimitive *ex_b)
        : ray_(ray), best_first_(best_first), ex_a_(face_or_self(ex_a)), ex_b_(face_or_self(ex_b)),
          ex_lanes_(ex_a_ || ex_b_ ? 15 : 0)
    {
    }
    ~Traversal()
    {
        RayStats &st = ray_stats();
        st.box_tests += box_counts_ & 0xffffffffu;
        st.box_hits += box_counts_ >> 32;
    }
    Traversal(const Traversal &) = delete;
    Traversal &operator=(const Traversal &) = delete;

    // Every walk starts once, before next. (The roots are pushed by calls of
    // their own: this part then needs no registers saved.)
    [[gnu::noinline]] void start(GPrimitive *root)
    {
        slabs_.aim(ray_);
        checked_lanes_ = slabs_.finite ? 0 : 15;
        if (!root) return;
        if (root->type == GP_HIERBOUND && !root->next) push_children(static_cast<GHierBound *>(root));
        else push_list(root);
    }

    // The nearest entry distance still pending (best first); +inf when none.
    float next_entry() const { return heap_.top_key(); }

    // The next object that is not a hierarchy node; null when the walk is
    // done or (best first) the nearest pending entry lies beyond cut. The
    // answers that open no node come before any set-up.
    [[gnu::noinline]] GPrimitive *next(float cut)
    {
        if (!best_first_) {
            if (heap_.empty()) return nullptr;
            GPrimitive *o = heap_.pop_last();
            if (o->type != GP_HIERBOUND) return o;
            GHierBound *h = static_cast<GHierBound *>(o);
            return ex_lanes_ ? next_last_pushed<true>(h) : next_last_pushed<false>(h);
        }
        if (heap_.empty()) return nullptr;
        const float key = heap_.top_key();
        if (key > cut) return nullptr;
        GPrimitive *o = heap_.pop_nearest();
        if (o->type != GP_HIERBOUND) {
            popped_key_ = key;
            return o;
        }
        GHierBound *h = static_cast<GHierBound *>(o);
        return ex_lanes_ ? next_opening<true>(h, key, cut) : next_opening<false>(h, key, cut);
    }

    // Hands the hits of a popped object to judge, in the ray's distances and
    // nearest first. An instance is walked nearest first and each hit handed
    // on once no nearer one can follow, so that a hit judge finds opaque
    // (lowering the ray's tmax) cuts the rest of the walk short; so does
    // *stop turning true.
    template <class Judge> void judge_hits(GPrimitive *o, Judge &judge, const bool *stop = nullptr)
    {
        placing_ = o->type == GP_INSTANCE ? static_cast<GInstance *>(o) : nullptr;
        if (placing_) {
            walk_instance(placing_, ray_, ex_a_, ex_b_, judge, stop);
            return;
        }
        IntersectionList l = hits_of(o);
        while (Intersection *h = l.dequeue()) judge(h);
    }

    // The entry distance of the object next() returned last (nearest first only).
    float popped_key() const { return popped_key_; }

    // The hits of a popped object other than an instance, in the ray's distances.
    IntersectionList hits_of(GPrimitive *o)
    {
        placing_ = nullptr;
        if (o->type == GP_MESHFACE) {
            object_ray(static_cast<GMeshFace *>(o)->mesh()->shared()->xform.get());
            return hit_test_with_limits(o, oray_);
        }
        if (!is_surface_type(o->type)) return container_hits(o);
        GSurface *s = static_cast<GSurface *>(o);
        object_ray(s->xform.get());
        if (s->has_object_bound_test() && !oray_.hits_box(s->object_bound)) return IntersectionList();
        // Every query drops the hits outside the ray's range: they are not made.
        oray_.set_window(ray_.tmin, ray_.tmax);
        return hit_test_with_limits(s, oray_);
    }

    // The object ray of a surface without a transformation: the world ray.
    // Out of line, as the next.
    [[gnu::noinline]] void world_object_ray()
    {
        direction_from_ = nullptr;
        if (have_oray_) oray_ = ray_;
        else new (&oray_) Ray(ray_);
        have_oray_ = true;
        oray_.scale = 1;
        oray_.tmin = 1e-10f;
        oray_.tmax = 1e38f;
    }

    // Containers, solids and cells take the world ray themselves. Out of
    // line: the surfaces' path keeps fewer registers.
    [[gnu::noinline]] IntersectionList container_hits(GPrimitive *o)
    {
        RayStats &st = ray_stats();
        st.isect_tests++;
        IntersectionList l = o->intersect(ray_);
        if (l.count) st.isect_hits++;
        l.sort();
        return l;
    }

    // The instance whose hits judge_hits handed on last, else null.
    GInstance *placing() const { return placing_; }

    // A hit of the last object, when that was an instance, becomes a hit of
    // the instance's own surface: done only for hits that are kept.
    void place(Intersection *h)
    {
        if (placing_) h->obj = placing_->placed(static_cast<GSurface *>(h->obj));
    }

private:
    // The object-space ray is reused while the transformation stays.
    [[gnu::always_inline]] void object_ray(const Transformation *t)
    {
        if (t == cached_xform_ && have_oray_) return;
        cached_xform_ = t;
        if (!t) {
            world_object_ray();
            return;
        }
        // The first use makes the whole copy; after it only what a hit test
        // reads besides the geometry is refreshed (only the ray's results
        // may have changed).
        if (!have_oray_) {
            new (&oray_) Ray(ray_);
            have_oray_ = true;
        } else {
            oray_.time = ray_.time;
            oray_.sample_value = ray_.sample_value;
            oray_.windowed = false;
            oray_.dropped = 0;
        }
        using namespace object_space;
        float tmp[16];
        const float *m = inverse_at(*t, ray_.time, tmp);
        if (direction_from_ && same_linear_part(m, direction_from_)) {
            // Objects placed by translations alone share one direction.
            point_times_rows(ray_.origin, m, oray_.origin);
            oray_.tmin = 1e-10f;
            oray_.tmax = 1e38f;
        } else {
            object_space_geometry(ray_, m, oray_);
        }
        direction_from_ = m == tmp ? nullptr : m;
    }

    void push(GPrimitive *o)
    {
        if (o == ex_a_ || o == ex_b_) return;
        float entry, exit;
        if (!ray_.box_range(o->world_bound, entry, exit)) return;
        push_range(o, entry, exit);
    }

    void push_range(GPrimitive *o, float entry, float exit)
    {
        if (!(exit >= ray_.tmin && entry <= ray_.tmax)) return;
        heap_.reserve4();
        if (best_first_) heap_.append(o, entry);
        else heap_.push_stack(o);
        heap_.note_peak();
    }

    [[gnu::noinline]] void push_list(GPrimitive *root)
    {
        for (GPrimitive *o = root; o; o = o->next) push(o);
        if (best_first_) heap_.sort_appended();
    }

    [[gnu::noinline]] void push_children(GHierBound *h)
    {
        const Range range(ray_);
        if (best_first_) open<true>(h, range, nullptr);
        else if (GPrimitive *last = open<false, true>(h, range, nullptr)) {
            heap_.reserve4();
            heap_.push_stack(last);
        }
    }

    // next() from a node popped with entry distance key; made with an
    // object to skip (SKIP) and without, as the next.
    template <bool SKIP> [[gnu::noinline]] GPrimitive *next_opening(GHierBound *h, float key, float cut)
    {
        const Range range(ray_);
        GPrimitive *o = open<true, SKIP>(h, range, &key);
        for (;;) {
            if (!o) {
                if (heap_.empty()) return nullptr;
                key = heap_.top_key();
                if (key > cut) return nullptr;
                o = heap_.pop_nearest();
            } else if (key > cut) {
                // Still pending for a later call, and still the nearest.
                heap_.reserve4();
                heap_.push_nearest(o, key);
                return nullptr;
            }
            if (o->type != GP_HIERBOUND) {
                popped_key_ = key;
                return o;
            }
            o = open<true, SKIP>(static_cast<GHierBound *>(o), range, &key);
        }
    }

    // The last-pushed-first walk from a popped node: the child a node would
    // push last is the one popped next, so it is taken at once instead. Made
    // twice: with an object to skip (SKIP) and without, when no lane need be
    // compared.
    template <bool SKIP> [[gnu::noinline]] GPrimitive *next_last_pushed(GHierBound *h)
    {
        const Range range(ray_);
        GPrimitive *o = open<false, SKIP>(h, range, nullptr);
        for (;;) {
            if (!o) {
                if (heap_.empty()) return nullptr;
                o = heap_.pop_last();
            }
            if (o->type != GP_HIERBOUND) return o;
            o = open<false, SKIP>(static_cast<GHierBound *>(o), range, nullptr);
        }
    }

    // The ray's range, read once for the nodes one call of next() opens.
    struct Range {
        __m128 tmin, tmax;
        explicit Range(const Ray &r) : tmin(_mm_set1_ps(r.tmin)), tmax(_mm_set1_ps(r.tmax)) {}
    };

    // Opens a node: the four boxes are tested together (a child whose box
    // may have changed since the build is tested on its own box, read afresh
    // into its lane) and the children hit are pushed in slot order. Nearest
    // first (given first_key), the child that would be popped next is
    // returned instead, its entry distance in *first_key; else all but the
    // last, which is returned instead. Null when there is none such.
    template <bool BEST, bool SKIP = true>
    [[gnu::always_inline]] GPrimitive *open(GHierBound *h, const Range &range, float *first_key)
    {
        GPrimitive *const *kids = h->children;
        // An empty node's lanes hold empty boxes: none is hit.
        const unsigned test = h->used;
        __m128 entry4, exit4;
        unsigned hit;
        if (h->odd_lanes | checked_lanes_) {
            // Live lanes are brought up to date in place (the walk is the
            // only reader of a live lane).
            for (unsigned m = h->live() & test; m; m &= m - 1) {
                int i = __builtin_ctz(m);
                const Bound &b = kids[i]->world_bound;
                for (int a = 0; a < 3; a++) h->lo[a][i] = b[2 * a], h->hi[a][i] = b[2 * a + 1];
            }
            hit = (unsigned)slab4(slabs_, h->lo, h->hi, entry4, exit4) & test;
        } else {
            hit = (unsigned)slab4_finite(slabs_, h->lo, h->hi, entry4, exit4) & test;
        }
        box_counts_ += box_counts.n[test | hit << 4];
        // Boxes wholly outside the ray's range are not pushed.
        hit &= (unsigned)_mm_movemask_ps(
            _mm_and_ps(_mm_cmpge_ps(exit4, range.tmin), _mm_cmple_ps(entry4, range.tmax)));
        // The excluded objects are tested with the others and dropped here:
        // only children that are hit and are no nodes are compared.
        if (unsigned m = SKIP ? hit & h->leaves & ex_lanes_ : 0)
            for (; m; m &= m - 1) {
                int i = __builtin_ctz(m);
                if (kids[i] == ex_a_ || kids[i] == ex_b_) hit &= ~(1u << i);
            }
        if (!hit) return nullptr;
        // In slot order, as the children were always pushed. A child walked
        // at once with none pushed leaves the peak as it was: the count with
        // it is the count its parent was walked with.
        if (BEST) {
            alignas(16) float entry[4];
            _mm_store_ps(entry, entry4);
            // The nearest, of equals the first (pushed first).
            int first = __builtin_ctz(hit);
            if (first_key)
                for (unsigned m = hit & (hit - 1); m; m &= m - 1) {
                    int i = __builtin_ctz(m);
                    if (entry[i] < entry[first]) first = i;
                }
            // Nearer than all pending (or none pending): the next popped,
            // so it is not pushed at all.
            const bool take = first_key && !(entry[first] >= heap_.top_key());
            hit ^= unsigned(take) << first;
            if (hit) {
                heap_.reserve4();
                for (; hit; hit &= hit - 1) {
                    int i = __builtin_ctz(hit);
                    heap_.push_sorted(kids[i], entry[i]);
                }
                heap_.note_peak(take);
            }
            if (!take) return nullptr;
            *first_key = entry[first];
            return kids[first];
        }
        // The last is counted in the peak as though it had been pushed.
        const int last = 31 - __builtin_clz(hit);
        if (hit &= ~(1u << last)) {
            heap_.reserve4();
            for (; hit; hit &= hit - 1) {
                int i = __builtin_ctz(hit);
                heap_.push_stack(kids[i]);
            }
            heap_.note_peak(1);
        }
        GPrimitive *const k = kids[last];
        if (!k) __builtin_unreachable(); // a lane hit holds a child
        return k;
    }

    Ray &ray_;
    RaySlabs slabs_;
    // Box tests (low half) and hits (high half), added to the statistics at
    // the end; a walk meets far fewer than 2^32 boxes.
    uint64_t box_counts_ = 0;
    bool best_first_;
    GPrimitive *ex_a_, *ex_b_;
    // All lanes when there is an object to skip, else none.
    unsigned ex_lanes_;
    // All lanes when the ray needs the NaN test everywhere, else none.
    unsigned checked_lanes_ = 15;
    PendingList heap_;
    const Transformation *cached_xform_ = nullptr;
    // The matrix the object ray's direction came from (null: none yet).
    const float *direction_from_ = nullptr;
    bool have_oray_ = false;
    // Made on first use: most walks (every walk within an instance) test no
    // surface of their own.
    union {
        Ray oray_;
    };
    GInstance *placing_ = nullptr;   // the last object's hits name its definition's surfaces
    float popped_key_ = 0;
};

bool colour_is_zero(const Color &c) { return c.x == 0 && c.y == 0 && c.z == 0; }

float mean(const Color &c) { return (c.x + c.y + c.z) / 3.0f; }

// Composites sorted hits front to back into the ray's colour and opacity.
// The channels go as lanes, each with the sums and products of one channel
// in the same order. (A colour's load takes the next field into the unused
// lane: Ci is followed by Oi, Oi by dist.) Inline: every query ends here.
[[gnu::always_inline]] inline void composite(Ray &ray, IntersectionList &kept, bool matte_stops)
{
    static_assert(offsetof(ShadingPoint, Oi) == offsetof(ShadingPoint, Ci) + sizeof(Color) &&
                      offsetof(ShadingPoint, dist) == offsetof(ShadingPoint, Oi) + sizeof(Color),
                  "a colour's four-lane load stays within the record");
    // Nothing kept (most shadow rays, rays into the open): what the sums start from.
    if (!kept.first) {
        ray.color = Color();
        ray.opacity = Color();
        ray.alpha = 0;
        return;
    }
    const __m128 one = _mm_set1_ps(1.0f);
    __m128 color = _mm_setzero_ps(), opacity = _mm_setzero_ps();
    for (Intersection *h = kept.first; h; h = h->next) {
        const __m128 ci = _mm_loadu_ps(h->Ci.data()), oi = _mm_loadu_ps(h->Oi.data());
        const __m128 clear = _mm_sub_ps(one, opacity);
        color = _mm_add_ps(color, _mm_mul_ps(clear, ci));
        opacity = _mm_sub_ps(one, _mm_mul_ps(_mm_sub_ps(one, oi), clear));
        if (matte_stops && h->ismatte) break;
    }
    alignas(16) float c[4], o[4];
    _mm_store_ps(c, color);
    _mm_store_ps(o, opacity);
    ray.color = Color(c[0], c[1], c[2]);
    ray.opacity = Color(o[0], o[1], o[2]);
    ray.alpha = mean(ray.opacity);
}

// Releases the kept hits lying beyond the nearest opaque one.
void drop_beyond(IntersectionList &kept, float limit)
{
    // Mostly none lies beyond: the list stays as it is.
    Intersection *h = kept.first;
    while (h && h->linet <= limit) h = h->next;
    if (!h) return;
    IntersectionList rest;
    while (Intersection *h = kept.dequeue()) {
        if (h->linet <= limit) rest.add(h);
        else h->release();
    }
    kept = rest;
}

// Gives back the records of a list (most were never shaded) and empties it.
void discard_all(IntersectionList &l)
{
    while (Intersection *h = l.dequeue()) h->discard();
}

void clear_result(Ray &ray)
{
    ray.color = Color();
    ray.opacity = Color();
    ray.alpha = 0;
    ray.hit_object = nullptr;
    ray.depth = 1e38f;
}

bool in_range(const Ray &ray, const Intersection *h)
{
    return h->linet >= ray.tmin && h->linet <= ray.tmax;
}

// The attribute state of a hit's object (null for objects without one).
GState *hit_attributes(const Intersection *h)
{
    if (!h->obj || !is_surface_type(gprim(h->obj)->type)) return nullptr;
    return static_cast<GSurface *>(h->obj)->attributes();
}

// Puts h into a list kept sorted by distance, after hits at the same distance.
void insert_by_distance(IntersectionList &l, Intersection *h)
{
    if (!l.first || !(h->linet < l.last->linet)) {
        l.add(h);
        return;
    }
    Intersection **at = &l.first;
    while (!(h->linet < (*at)->linet)) at = &(*at)->next;
    h->next = *at;
    *at = h;
    l.count++;
}

// Hits found in instances and the instance each is to be placed by, once
// shaded: most are never shaded. Room for a few, then on the heap.
class Unplaced {
public:
    // Out of line: only instanced scenes come here.
    [[gnu::noinline]] void add(Intersection *h, GInstance *by)
    {
        held_++;
        if (n_ < LOCAL) local_[n_++] = {h, by};
        else more_.push_back({h, by});
    }
    // The instance that places h (forgotten here), or null.
    [[gnu::noinline]] GInstance *take(const Intersection *h)
    {
        for (int i = 0; i < n_; i++)
            if (local_[i].h == h) {
                GInstance *by = local_[i].by;
                local_[i] = local_[--n_];
                held_--;
                return by;
            }
        for (size_t i = 0; i < more_.size(); i++)
            if (more_[i].h == h) {
                GInstance *by = more_[i].by;
                more_[i] = more_.back();
                more_.pop_back();
                held_--;
                return by;
            }
        return nullptr;
    }
    bool empty() const { return held_ == 0; }

private:
    struct Entry {
        const Intersection *h;
        GInstance *by;
    };
    static const int LOCAL = 8;
    Entry local_[LOCAL];
    int n_ = 0;
    int held_ = 0;   // entries in both
    std::vector<Entry> more_;
};

// Shared body of the two shaded queries. Hits are shaded nearest first, and
// only once no pending box can hold a nearer one: a hit behind a nearer
// opaque one is never shaded. The hits kept are the same in any order.
bool trace_shaded_hits(Ray &ray, GPrimitive *root, GPrimitive *likely, GPrimitive *ex_a, GPrimitive *ex_b,
                       bool camera)
{
    // Colour, opacity and alpha are composited at the end, whatever is kept.
    ray.hit_object = nullptr;
    ray.depth = 1e38f;
    IntersectionList kept, found;
    Unplaced unplaced;
    Traversal walk(ray, true, likely ? likely : ex_a, likely ? ex_a : ex_b);
    // (l is dropped afterwards: its records are moved on without unlinking.)
    auto take = [&](IntersectionList &l) {
        for (Intersection *h = l.first, *next; h; h = next) {
            next = h->next;
            h->next = nullptr;
            if (!in_range(ray, h)) {
                h->discard();
                continue;
            }
            if (GInstance *by = walk.placing()) unplaced.add(h, by);
            insert_by_distance(found, h);
        }
    };
    auto shade = [&](Intersection *h) {
        GInstance *by = unplaced.empty() ? nullptr : unplaced.take(h);
        if (!(h->linet <= ray.tmax)) {
            h->discard();
            return;
        }
        if (by) h->obj = by->placed(static_cast<GSurface *>(h->obj));
        // The hits of a camera ray are shaded in the order the camera
        // hierarchy finds them, which hangs on the crop window: each hit's
        // draws start from the sample and the hit alone.
        if (camera && ray.draws_key) {
            uint32_t bits;
            std::memcpy(&bits, &h->linet, sizeof bits);
            seed_random_stream(random_key(ray.draws_key, bits));
        }
        float o = shade_hit(h, ray);
        bool keep = o >= 1e-10f || (camera && !colour_is_zero(h->Ci));
        if (!keep) {
            h->release();
            return;
        }
        kept.add(h);
        if (o > 0.9999f) ray.tmax = h->linet;
    };
    // Shades the hits found that lie nearer than bound.
    auto settle = [&](float bound) __attribute__((always_inline)) {
        while (found.first && found.first->linet < bound) shade(found.dequeue());
    };
    // The same up to the walk's next entry, looked at only with hits in hand.
    auto settle_walked = [&]() __attribute__((always_inline)) {
        if (found.first) settle(walk.next_entry());
    };
    RayStats &st = ray_stats();
    int lv = ray.level < 0 ? 0 : ray.level >= RAY_LEVELS ? RAY_LEVELS - 1 : ray.level;
    if (likely) {
        st.likely_tries[lv]++;
        IntersectionList l = ray.intersect_object(likely);
        if (l.count) st.likely_hits[lv]++;
        take(l);
    }
    walk.start(root);
    for (;;) {
        settle_walked();
        GPrimitive *o = walk.next(ray.tmax);
        if (!o) break;
        if (o->type == GP_INSTANCE) {
            // An instance hands its hits on nearest first, each once no nearer
            // one can come from it: one nearer than every pending box is shaded
            // at once, so that an opaque one cuts the rest of its walk.
            auto one = [&](Intersection *h) {
                const float t = h->linet;
                IntersectionList l;
                l.add(h);
                take(l);
                settle(std::min(std::nextafter(t, HUGE_VALF), walk.next_entry()));
            };
            walk.judge_hits(o, one);
        } else {
            IntersectionList l = walk.hits_of(o);
            take(l);
        }
    }
    settle(HUGE_VALF);
    drop_beyond(kept, ray.tmax);
    kept.sort();
    composite(ray, kept, camera);
    if (Intersection *first = kept.head()) {
        ray.depth = first->dist;
        if (!first->incsg) ray.hit_object = mesh_hint(gprim(first->obj));
    }
    bool any = kept.count > 0;
    kept.free_list();
    return any;
}

GPrimitive *tracer_root(int which)
{
    RayTracer *rt = RayTracer::current();
    if (!rt) return nullptr;
    switch (which) {
    case 0: return rt->band_hierarchy;
    case 1: return rt->secondary_hierarchy;
    default: return rt->shadow_hierarchy;
    }
}

} // namespace

namespace {

// Inserts a hit into a list sorted by distance, after those at the same distance.
void insert_sorted(IntersectionList &l, Intersection *h)
{
    if (!l.first || l.last->linet <= h->linet) {
        l.add(h);
        return;
    }
    h->next = nullptr;
    Intersection **at = &l.first;
    while ((*at)->linet <= h->linet) at = &(*at)->next;
    h->next = *at;
    *at = h;
    l.count++;
}

// The definition's boxes are met by the ray in its space, its surfaces by
// the world ray taken into theirs, as for a copy of each. Hits are held
// until the walk's next entry lies beyond them (a little slack for the
// rounding between the two spaces), then judged in the order of distance,
// which is the order a sorted list of all of them would give.
template <class Judge>
void walk_instance(GInstance *inst, const Ray &ray, GPrimitive *ex_a, GPrimitive *ex_b, Judge &judge,
                   const bool *stop)
{
    Ray dray(ray);
    if (inst->xform.is_set()) object_space::object_space_geometry(ray, *inst->xform, dray);
    else dray.scale = 1;
    dray.tmin = ray.tmin * dray.scale;
    dray.tmax = ray.tmax * dray.scale;
    const GState *g = inst->attributes();
    const bool limited = g && (g->flags & GS_SAMPLE_LIMITS);
    const float SLACK = 1e-5f;
    IntersectionList pending;
    // Judges the held hits nearer than d; false once judging should stop.
    auto hand_on = [&](float d) {
        while (pending.first && pending.first->linet < d) {
            judge(pending.dequeue());
            if (stop && *stop) return false;
        }
        return true;
    };
    Traversal walk(dray, true, nullptr, nullptr);
    walk.start(inst->definition->tree);
    const Transformation *cached = nullptr, *own = nullptr, *t = nullptr;
    bool have_oray = false;
    // Made when the first surface is tested: many walks test none.
    union LazyRay {
        LazyRay() {}
        Ray ray;
    } lazy;
    Ray &oray = lazy.ray;
    // The excluded surfaces, as the definition's surfaces they stand for here.
    const GSurface *skip_a = inst->surface_of(ex_a), *skip_b = inst->surface_of(ex_b);
    bool going = true;
    while (GPrimitive *o = walk.next(ray.tmax * dray.scale * (1 + SLACK))) {
        const float entry = walk.popped_key() / dray.scale;
        if (!(going = hand_on(entry * (1 - SLACK)))) break;
        // Judging may have brought the ray's end nearer than this entry.
        if (entry > ray.tmax * (1 + SLACK)) break;
        GSurface *s = static_cast<GSurface *>(o);
        if (s == skip_a || s == skip_b) continue;
        // The definition's surfaces mostly share one transformation.
        if (s->xform.get() != own || !have_oray) {
            own = s->xform.get();
            t = inst->placed_transformation(own);
        }
        if (t != cached || !have_oray) {
            cached = t;
            // Surfaces placed by the definition's own space take the ray in
            // it, others the world ray moved into theirs (made in place).
            const bool own_space = t == inst->xform.get();
            const Ray &from = own_space ? dray : ray;
            if (have_oray) oray = from;
            else new (&oray) Ray(from);
            have_oray = true;
            if (own_space) {
                oray.tmin = 1e-10f;
                oray.tmax = 1e38f;
            } else if (t) {
                object_space::object_space_geometry(ray, *t, oray);
            } else {
                oray.scale = 1;
                oray.tmin = 1e-10f;
                oray.tmax = 1e38f;
            }
        }
        if (s->has_object_bound_test() && !oray.hits_box(s->object_bound)) continue;
        ray_stats().isect_tests++;
        if (limited && !within_limits(g, oray)) continue;
        IntersectionList l = object_hits(s, oray);
        while (Intersection *h = l.dequeue()) {
            if (!in_range(ray, h)) h->release();
            else insert_sorted(pending, h);
        }
    }
    if (going) hand_on(1e38f * 2);
    pending.free_list();
}

} // namespace

IntersectionList instance_hits(GInstance *inst, const Ray &ray)
{
    IntersectionList all;
    auto keep = [&](Intersection *h) {
        if (!in_range(ray, h)) {
            h->release();
            return;
        }
        h->obj = inst->placed(static_cast<GSurface *>(h->obj));
        all.add(h);
    };
    walk_instance(inst, ray, nullptr, nullptr, keep, nullptr);
    return all;
}

IntersectionList Ray::intersect_object(GPrimitive *object, int (*callback)(Intersection *, Ray &))
{
    IntersectionList l;
    if (!object) return l;
    // A hint kept from an earlier ray may be an instance's copy: it must not
    // be placed anew while its hits are in hand.
    placed_surface_touch(object);
    if (object->type == GP_HIERBOUND) {
        if (!hits_box(object->world_bound)) return l;
        l = object->intersect(*this);
    } else if (is_surface_type(object->type) || object->type == GP_MESHFACE) {
        GSurface *s = surface_of_object(object);
        Ray o(*this);
        if (s->xform.is_set()) object_space::object_space_geometry(*this, *s->xform, o);
        // The operand of a solid gives every root, behind the origin too.
        if (tmin == ALL_ROOTS) o.tmin = ALL_ROOTS;
        const GMeshFace *f = object->type == GP_MESHFACE ? static_cast<GMeshFace *>(object) : nullptr;
        // Polygons (and so a mesh's quadrilaterals) are tested without their box.
        if ((time != 0 && object->type != GP_POLYGON && !(f && f->quad())) || object->type == GP_TORUS) {
            Bound ob = f ? triangle_bound(f->mesh()->point(f->v[0]), f->mesh()->point(f->v[1]),
                                          f->mesh()->point(f->v[2]))
                         : s->object_bound;
            if (!o.hits_box(ob)) return l;
        }
        l = object->intersect(o);
        if (o.scale != 1)
            for (Intersection *h = l.first; h; h = h->next) h->linet /= o.scale;
    } else {
        l = object->intersect(*this);
    }
    if (callback)
        for (Intersection *h = l.first; h; h = h->next)
            if (callback(h, *this) < 0) break;
    l.sort();
    return l;
}

bool Ray::trace_camera(GPrimitive *likely)
{
    count_ray(0);
    return trace_primary_hit(tracer_root(0), likely);
}

bool Ray::trace(GPrimitive *exclude_a, GPrimitive *exclude_b)
{
    count_ray(level);
    int max_level = current_renderer ? current_renderer->options.max_raylevel : 4;
    if (level > max_level) {
        clear_result(*this);
        return false;
    }
    return trace_shaded(tracer_root(1), exclude_a, exclude_b);
}

bool Ray::trace_primary_hit(GPrimitive *root, GPrimitive *likely)
{
    return trace_shaded_hits(*this, root, likely, nullptr, nullptr, true);
}

bool Ray::trace_shaded(GPrimitive *root, GPrimitive *exclude_a, GPrimitive *exclude_b)
{
    return trace_shaded_hits(*this, root, nullptr, exclude_a, exclude_b, false);
}

IntersectionList Ray::find_hit(GPrimitive *root, GPrimitive *likely)
{
    hit_object = nullptr;
    depth = 1e38f;
    IntersectionList accepted;
    Traversal walk(*this, true, likely, nullptr);
    auto judge = [&](Intersection *h) {
        if (!in_range(*this, h)) {
            h->release();
            return;
        }
        walk.place(h);
        tmax = h->linet;
        if (!h->incsg) hit_object = mesh_hint(gprim(h->obj));
        accepted.add(h);
    };
    RayStats &st = ray_stats();
    int lv = level < 0 ? 0 : level >= RAY_LEVELS ? RAY_LEVELS - 1 : level;
    if (likely) {
        st.likely_tries[lv]++;
        IntersectionList l = intersect_object(likely);
        if (l.count) st.likely_hits[lv]++;
        while (Intersection *h = l.dequeue()) judge(h);
    }
    walk.start(root);
    while (GPrimitive *o = walk.next(tmax)) {
        walk.judge_hits(o, judge);
    }
    accepted.sort();
    if (accepted.head()) depth = accepted.head()->linet;
    return accepted;
}

IntersectionList Ray::closest_hit(GPrimitive *root)
{
    IntersectionList all;
    Traversal walk(*this, true, nullptr, nullptr);
    walk.start(root);
    while (GPrimitive *o = walk.next(tmax)) {
        auto keep = [&](Intersection *h) {
            if (!in_range(*this, h)) {
                h->release();
                return;
            }
            walk.place(h);
            all.add(h);
        };
        walk.judge_hits(o, keep);
    }
    all.sort();
    return all;
}

bool Ray::trace_occlusion(GPrimitive *root, GPrimitive *first, GPrimitive *exclude)
{
    clear_result(*this);
    exclude = mesh_hint(exclude);
    GPrimitive *exclude_b = nullptr;
    IntersectionList kept;
    bool blocked = false;
    Traversal *walkp = nullptr;   // the walk, once the likely blocker is done
    GInstance *hint = nullptr;    // the likely blocker, when an instance
    auto judge = [&](Intersection *h) {
        if (blocked || !in_range(*this, h) || shadow_self_hit(h, dir)) {
            h->discard();
            return;
        }
        // A hit within an instance has the instance's attributes: it becomes
        // the instance's own surface only when it is shaded.
        GInstance *from = walkp ? walkp->placing() : hint;
        GState *g = from ? from->attributes() : hit_attributes(h);
        int mode = g ? g->casts_shadows : 1;
        if (mode == 0) {
            h->discard();
            return;
        }
        float o;
        if (mode == 3) {
            if (from) h->obj = from->placed(static_cast<GSurface *>(h->obj));
            h->shade_task = SHADE_TASK_SHADOW;
            o = shade_hit(h, *this);
        } else if (mode == 2) {
            h->Oi = g->opacity;
            o = mean(h->Oi);
        } else {
            h->Oi = Color(1, 1, 1);
            o = 1;
        }
        if (!(o >= 1e-10f)) {
            h->release();
            return;
        }
        kept.add(h);
        if (o > 0.9999f) {
            blocked = true;
            // A blocker within an instance is remembered as the instance: the
            // next ray is more likely blocked by it than by the one surface.
            if (!h->incsg) hit_object = from ? from : mesh_hint(gprim(h->obj));
        }
    };
    RayStats &st = ray_stats();
    // The likely blocker answers alone when it blocks. When it is hit without
    // blocking, its hits go and the walk meets it again in its turn, so the
    // hits kept are those of a walk without it.
    if (first && (first->flags & GPF_SAMPLE_LIMITS)) first = nullptr;
    if (first && first->type == GP_INSTANCE) hint = static_cast<GInstance *>(first);
    if (first) {
        st.shadow_likely_tries++;
        int count = 0;
        // Whether the walk may meet the likely blocker again: then, hit
        // nowhere, it is skipped there.
        bool met = true;
        if (hint) {
            // Walked as the walk would, ending at its first blocker.
            auto counted = [&](Intersection *h) {
                count++;
                judge(h);
            };
            walk_instance(hint, *this, exclude, nullptr, counted, &blocked);
        } else {
            // Most rays pass the last blocker by: its world box, a cheaper test
            // than the object's own, answers those. (An instance's surface is
            // kept from being placed anew, as intersect_object does.)
            placed_surface_touch(first);
            // A ray that misses its box could meet it in the walk only by a
            // rounding of the same box test: it is not skipped there, which
            // spares the walk comparing the children of every node with it.
            met = box_slab::hits_box(*this, first->world_bound);
            IntersectionList l = met ? intersect_object(first) : IntersectionList();
            count = l.count;
            while (Intersection *h = l.dequeue()) judge(h);
        }
        if (count) st.shadow_likely_hits++;
        else if (met && first != exclude) exclude_b = first;
        if (!blocked) discard_all(kept);
    }
    if (!blocked) {
        Traversal walk(*this, false, exclude, exclude_b);
        walkp = &walk;
        walk.start(root);
        while (!blocked) {
            GPrimitive *o = walk.next(tmax);
            if (!o) break;
            if (is_surface_type(o->type) || o->type == GP_INSTANCE || o->type == GP_MESHFACE) {
                GState *g = o->type == GP_INSTANCE ? static_cast<GInstance *>(o)->attributes()
                                                   : surface_of_object(o)->attributes();
                if (g && g->casts_shadows == 0) continue;
            }
            walk.judge_hits(o, judge, &blocked);
        }
        walkp = nullptr;
    }
    if (!kept.first) {
        // What compositing no hits gives (a shaded hit may have set alpha).
        color = Color();
        opacity = Color();
        alpha = 0;
        return blocked;
    }
    kept.sort();
    composite(*this, kept, false);
    discard_all(kept);
    return blocked;
}
