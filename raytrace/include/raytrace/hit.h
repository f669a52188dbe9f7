// A ray hit: the shading point the ray tracer fills from it, with what the
// ray tracer keeps of the hit itself: the link of its hit list, the distance
// along the ray and the primitive's own data. Records come from a pool.
#pragma once
#include <cstddef>
#include <cstdint>
#include <utility>

#include <xmmintrin.h>

#include "shading/shadingpoint.h"

struct Intersection;

// Bits of Intersection::incsg: the hit came from a solid; the hit lies on a
// subtracted operand, whose normals face into the solid until turned.
enum : int32_t { HIT_IN_SOLID = 1, HIT_SUBTRACTED = 2 };

// The hit pool's free list, linked through each record's first word: records
// are taken and given back inline, as every hit makes one.
// Spare records are live ones no shading touched, linked through their next
// field: most hits are dropped unshaded, and such a record needs only its hit
// fields cleared to be as new, where a fresh one clears all of its fields.
namespace hit_pool {
struct FreeHit {
    FreeHit *next;
};
extern FreeHit *free_list;
extern Intersection *spare_list;
// A record from the system (the free list is empty).
void *new_record(size_t size);
} // namespace hit_pool

struct Intersection : ShadingPoint {
    // Empty form: no object, fresh handles, no walk.
    Intersection() = default;
    // Hit form: object o hit at distance lt at shutter time tm. Made for
    // every hit of every ray: kept inline.
    // Every field of a new record is zero but these three: the whole record is
    // cleared in 16-byte stores, which makes the fields' own clearing (some
    // 80 narrower stores) dead. Not memset: it becomes a string store, which
    // takes a step per 8 bytes.
    [[gnu::always_inline]] Intersection(SceneObject *o, float lt, float tm) : ShadingPoint(o, tm), linet(lt)
    {
        clear_blocks(std::make_index_sequence<sizeof(Intersection) / 16>());
        obj = o;
        time = tm;
        linet = lt;
    }
    // A hit made at a shading point: its fields, no hit data of its own.
    explicit Intersection(const ShadingPoint &sp) : ShadingPoint(sp) {}
    // Copies every field; the handles gain references.
    Intersection(const Intersection &) = default;
    Intersection &operator=(const Intersection &) = default;
    void copy_from(const Intersection &o) { *this = o; }

    // Records come from the hit pool: a pop of its free list, else a new record.
    static void *operator new(size_t size)
    {
        hit_pool::FreeHit *h = hit_pool::free_list;
        if (size != sizeof(Intersection) || !h) return hit_pool::new_record(size);
        hit_pool::free_list = h->next;
        return h;
    }
    // Back onto the free list; never returned to the system.
    static void operator delete(void *p)
    {
        if (!p) return;
        hit_pool::FreeHit *h = static_cast<hit_pool::FreeHit *>(p);
        h->next = hit_pool::free_list;
        hit_pool::free_list = h;
    }
    // Destroys the record and puts it back on the free list.
    void release() { delete this; }

    // The hit form of object o at distance lt and shutter time tm, made from
    // a spare record when there is one.
    [[gnu::always_inline]] static Intersection *make(SceneObject *o, float lt, float tm)
    {
        Intersection *h = hit_pool::spare_list;
        if (!h) return new Intersection(o, lt, tm);
        hit_pool::spare_list = h->next;
        h->next = nullptr;
        h->obj = o;
        h->time = tm;
        h->linet = lt;
        return h;
    }
    // Gives back a record that may have been written by hit tests, solids,
    // instances and the queries, but not by shading: it becomes a spare with
    // those fields cleared. A record shading touched is released.
    void discard()
    {
        // The four marks in one test: most records have none. (The handles
        // too made the test larger, which kept callers from being inlined.)
        if ((shaded | finished | ismatte | shade_task) != 0 || surf.is_set() || ssx.is_set()) {
            release();
            return;
        }
        obj = nullptr;
        time = 0;
        linet = 0;
        gu = gv = u = v = 0;
        Pobj = Point();
        v1 = v2 = v3 = v4 = 0;
        i1 = i2 = i3 = 0;
        incsg = 0;
        whichpiece = nullptr;
        Oi = Color();
        next = hit_pool::spare_list;
        hit_pool::spare_list = this;
    }

    Intersection *next = nullptr;     // hit list or free list link
    float linet = 0;                  // distance along the ray
    Point Pobj;                       // hit point in object space
    int16_t v1 = 0, v2 = 0, v3 = 0, v4 = 0;   // primitive-specific (vertex indices)
    float i1 = 0, i2 = 0, i3 = 0;             // primitive-specific
    int32_t incsg = 0;                // HIT_IN_SOLID, HIT_SUBTRACTED
    // Set by shading around the fill of a hit whose shading reads no (gu, gv):
    // a planar fill may leave them unsolved.
    bool uv_unread = false;

private:
    // Zeroes the record, 16 bytes at a time.
    template <size_t... I>
    [[gnu::always_inline]] void clear_blocks(std::index_sequence<I...>)
    {
        float *p = reinterpret_cast<float *>(static_cast<void *>(this));
        const __m128 zero = _mm_setzero_ps();
        (_mm_storeu_ps(p + 4 * I, zero), ...);
    }
};

static_assert(sizeof(Intersection) % 16 == 0, "a new record is cleared in 16-byte blocks");

// Records made from the system so far (the pool never shrinks).
long hit_records_made();
// Records waiting on the free list (counted along it: only tests ask).
long hit_records_free();
