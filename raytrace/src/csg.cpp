#include "raytrace/csg.h"

#include <cmath>
#include <cstdlib>

#include "raytrace/line_boxes.h"
#include "raytrace/primitive_makers.h"
#include "ri/renderer.h"

namespace {

// Children below this many are walked whole.
const int BOXED_CHILDREN = 16;

// Whether a hit that moves the walk from (a0, b0) to (a1, b1), inside or
// outside the accumulated and the new operand, is on the solid's surface.
bool keeps(int type, bool a0, bool b0, bool a1, bool b1)
{
    switch (type) {
    case GP_UNION: return (!a1 && !b1) || (!a0 && !b0);
    case GP_INTERSECTION: return (a1 && b1) || (a0 && b0);
    case GP_DIFFERENCE: return (a1 && !b1) || (a0 && !b0);
    default: return true;
    }
}

// Lists are built by putting each new object in front unless objects are
// appended: the block order, either way.
GPrimitive *in_block_order(GPrimitive *list)
{
    if (link_appends) return list;
    GPrimitive *out = nullptr;
    while (list) {
        GPrimitive *n = list->next;
        list->next = out;
        out = list;
        list = n;
    }
    return out;
}

} // namespace

GSolid::GSolid(int t, GPrimitive *list) : children(list), first(list)
{
    type = (uint16_t)t;
    bound(world_bound);
    if (type == GP_COMPOSITE && std::getenv("RAYLUME_CSG_ACCEL")) build_accel();
}

GSolid::~GSolid()
{
    delete accel;
    free_object_list(children);
}

void GSolid::build_accel()
{
    delete accel;
    accel = GHierBound::build(HIER_SECONDARY, children, 0, 0, 0, 0);
}

void GSolid::bound(Bound &b)
{
    b = EMPTY_BOUND;
    for (GPrimitive *c = children; c; c = c->next) b.merge(c->world_bound);
}

IntersectionList GSolid::intersect(const Ray &ray)
{
    IntersectionList a;
    if (!children) return a;
    Ray r(ray);
    // An operand of a solid gives every root (ALL_ROOTS): the tree, which
    // keeps to a range, serves only a composite that is no operand.
    if (type == GP_COMPOSITE && accel && ray.tmin != ALL_ROOTS) {
        a = r.closest_hit(accel);
    } else {
        // The walk starts outside every operand only when the children give
        // their hits behind the origin too (a diced patch keeps to the range).
        r.set_range(ALL_ROOTS, 1e38f);
        const LineBoxes *boxes = line_boxes();
        if (boxes && finite(r.origin) && finite(r.dir)) {
            a = walk_candidates(r, *boxes);
        } else {
            a = r.intersect_object(first);
            for (GPrimitive *c = first->next; c; c = c->next) {
                // Nothing is left to intersect or to cut from.
                if (a.count == 0 && (type == GP_INTERSECTION || type == GP_DIFFERENCE)) break;
                IntersectionList b = r.intersect_object(c);
                merge_hits(a, b);
            }
        }
    }
    for (Intersection *h = a.first; h; h = h->next) h->incsg |= HIT_IN_SOLID;
    return a;
}

const LineBoxes *GSolid::line_boxes()
{
    if (!boxes_tried_) {
        boxes_tried_ = true;
        int count = 0;
        bool placed = false;
        for (GPrimitive *c = children; c; c = c->next, ++count) placed |= (c->flags & GPF_PLACED) != 0;
        if (count >= BOXED_CHILDREN && !placed) boxes_.reset(new LineBoxes(children));
    }
    return boxes_.get();
}

IntersectionList GSolid::walk_candidates(Ray &r, const LineBoxes &boxes)
{
    // A child whose box the line misses has no hits, and merging no hits
    // changes nothing but an intersection (which it empties): the walk over
    // the others in list order gives the same list as the whole walk.
    IntersectionList a;
    std::vector<int> &cand = candidates_;
    boxes.candidates(r.origin, r.dir, cand);
    if (type == GP_INTERSECTION && int(cand.size()) < boxes.size()) return a;
    size_t k = 0;
    if (!cand.empty() && cand[0] == 0) {
        a = r.intersect_object(first);
        k = 1;
    } else if (type == GP_DIFFERENCE) {
        return a;
    }
    // A child that is itself a wide solid has a candidate list of its own.
    for (; k < cand.size(); ++k) {
        if (a.count == 0 && (type == GP_INTERSECTION || type == GP_DIFFERENCE)) break;
        IntersectionList b = r.intersect_object(boxes.object(cand[k]));
        merge_hits(a, b);
    }
    return a;
}

void GSolid::merge_hits(IntersectionList &a, IntersectionList &b)
{
    if (type == GP_DIFFERENCE && b.count == 0) return;
    if ((type == GP_INTERSECTION && (a.count == 0 || b.count == 0)) || (type == GP_DIFFERENCE && a.count == 0)) {
        a.free_list();
        b.free_list();
        return;
    }
    IntersectionList kept;
    bool in_a = false, in_b = false;
    while (a.first || b.first) {
        // On equal distances the new operand's hit goes first.
        bool from_b = b.first && (!a.first || !(a.first->linet < b.first->linet));
        Intersection *h = from_b ? b.dequeue() : a.dequeue();
        bool a0 = in_a, b0 = in_b;
        if (from_b) in_b = !in_b;
        else in_a = !in_a;
        if (!keeps(type, a0, b0, in_a, in_b)) {
            h->release();
            continue;
        }
        // What a difference keeps of a later operand bounds the hollow it cut.
        if (from_b && type == GP_DIFFERENCE) h->incsg ^= HIT_SUBTRACTED;
        kept.add(h);
    }
    a = kept;
}

void GSolid::mesh_radiosity()
{
    mesh_radiosity_list(children);
}

GPrimitive *GSolid::copy()
{
    GPrimitive *list = nullptr;
    for (GPrimitive *c = children; c; c = c->next) {
        GPrimitive *k = c->copy();
        if (!k) continue;
        if (is_surface_type(k->type)) adopt_instance_state(static_cast<GSurface *>(k));
        k->next = nullptr;
        k->link(&list, 1);
    }
    GSolid *s = new GSolid(GP_NONE, in_block_order(list));
    s->type = type;
    if (type == GP_COMPOSITE) s->build_accel();
    return s;
}

GPrimitive *make_solid(int type, GPrimitive *children)
{
    return new GSolid(type, in_block_order(children));
}

GPrimitive *solid_children(GPrimitive *solid)
{
    return solid && is_csg_type(solid->type) ? static_cast<GSolid *>(solid)->children : nullptr;
}
