#include "raytrace/line_boxes.h"

#include <algorithm>
#include <cmath>

#include "raytrace/gprim.h"

namespace {

const int LEAF_SIZE = 4;

bool usable(const Bound &b)
{
    for (int a = 0; a < 6; a += 2)
        if (!(b[a] <= b[a + 1]) || !std::isfinite(b[a]) || !std::isfinite(b[a + 1]) || b[a] < -1e9f ||
            b[a + 1] > 1e9f)
            return false;
    return true;
}

// Whether the whole line meets the box (both directions along dir).
bool line_meets(const Point &o, const Point &d, const Bound &b)
{
    float lo = -INFINITY, hi = INFINITY;
    for (int a = 0; a < 3; ++a) {
        const float oa = o[a], da = d[a], b0 = b[2 * a], b1 = b[2 * a + 1];
        if (da == 0) {
            if (oa < b0 || oa > b1) return false;
            continue;
        }
        float t0 = (b0 - oa) / da, t1 = (b1 - oa) / da;
        if (t0 > t1) std::swap(t0, t1);
        lo = std::max(lo, t0);
        hi = std::min(hi, t1);
        if (!(lo <= hi)) return false;
    }
    return true;
}

} // namespace

LineBoxes::LineBoxes(GPrimitive *list)
{
    std::vector<Point> centres;
    for (GPrimitive *c = list; c; c = c->next) {
        const int position = int(objects_.size());
        objects_.push_back(c);
        Bound b = c->world_bound;
        if (!usable(b)) {
            unbounded_.push_back(position);
            boxes_.push_back(b);
            centres.emplace_back();
            continue;
        }
        // Grown by far more than the rounding of any hit on the object, so
        // that the box test can only keep too much.
        float size = 0;
        for (int a = 0; a < 6; ++a) size = std::max(size, std::fabs(b[a]));
        b.expand(1e-3f * (b.diagonal() + size) + 1e-6f);
        boxes_.push_back(b);
        centres.emplace_back((b[0] + b[1]) * 0.5f, (b[2] + b[3]) * 0.5f, (b[4] + b[5]) * 0.5f);
        order_.push_back(position);
    }
    if (!order_.empty()) build(0, int(order_.size()), centres);
}

int LineBoxes::build(int first, int count, std::vector<Point> &centres)
{
    const int at = int(nodes_.size());
    nodes_.emplace_back();
    Bound box = boxes_[size_t(order_[size_t(first)])];
    for (int i = 1; i < count; ++i) box.merge(boxes_[size_t(order_[size_t(first + i)])]);
    nodes_[size_t(at)].box = box;
    if (count <= LEAF_SIZE) {
        nodes_[size_t(at)].first = first;
        nodes_[size_t(at)].count = count;
        return at;
    }
    // Split at the median centre along the widest side.
    int axis = 0;
    for (int a = 1; a < 3; ++a)
        if (box[2 * a + 1] - box[2 * a] > box[2 * axis + 1] - box[2 * axis]) axis = a;
    auto begin = order_.begin() + first, middle = begin + count / 2;
    std::nth_element(begin, middle, begin + count, [&](int p, int q) {
        const float cp = centres[size_t(p)][axis], cq = centres[size_t(q)][axis];
        return cp < cq || (cp == cq && p < q);
    });
    const int left = build(first, count / 2, centres);
    const int right = build(first + count / 2, count - count / 2, centres);
    nodes_[size_t(at)].left = left;
    nodes_[size_t(at)].right = right;
    return at;
}

void LineBoxes::candidates(const Point &origin, const Point &dir, std::vector<int> &out) const
{
    out.assign(unbounded_.begin(), unbounded_.end());
    if (nodes_.empty()) return;
    int stack[64];
    int top = 0;
    stack[top++] = 0;
    while (top > 0) {
        const Node &n = nodes_[size_t(stack[--top])];
        if (!line_meets(origin, dir, n.box)) continue;
        if (n.left < 0) {
            for (int i = 0; i < n.count; ++i) {
                const int p = order_[size_t(n.first + i)];
                if (line_meets(origin, dir, boxes_[size_t(p)])) out.push_back(p);
            }
            continue;
        }
        stack[top++] = n.left;
        stack[top++] = n.right;
    }
    std::sort(out.begin(), out.end());
}
