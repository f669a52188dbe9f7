// Boxes over the objects of a list, kept in a small tree, that tell which of
// them a whole line may meet: a wide solid walks only those, in list order,
// instead of intersecting every operand with every ray.
#pragma once
#include <vector>

#include "ri_common/vecmath.h"

class GPrimitive;

class LineBoxes {
public:
    // Boxes of the list's objects (their world bounds, slightly grown); an
    // object without a usable bound is always among the candidates.
    explicit LineBoxes(GPrimitive *list);

    // The positions in the list of the objects whose boxes the line through
    // origin along dir meets (and of those without a box), ascending.
    void candidates(const Point &origin, const Point &dir, std::vector<int> &out) const;
    // How many objects the list has; the object at a position.
    int size() const { return int(objects_.size()); }
    GPrimitive *object(int position) const { return objects_[size_t(position)]; }

private:
    struct Node {
        Bound box;
        int first = 0, count = 0;   // a leaf's entries in order_
        int left = -1, right = -1;  // an inner node's children in nodes_
    };
    int build(int first, int count, std::vector<Point> &centres);

    std::vector<GPrimitive *> objects_;   // per position in the list
    std::vector<Bound> boxes_;      // per position in the list
    std::vector<int> order_;        // positions, grouped by leaf
    std::vector<int> unbounded_;    // positions always returned
    std::vector<Node> nodes_;
};
