// Cutting a plane polygon with holes into triangles, so that values given at
// its vertices can be blended over triangles that cover it exactly.
#pragma once
#include <array>
#include <vector>

// Triangles covering the region inside the first loop and outside the others
// (2-d points, x y pairs, loop after loop, loop_counts[i] points each): index
// triples into the points, each wound as the first loop is. Empty when the
// loops cannot be cut (fewer than three points, no area, crossing loops).
std::vector<std::array<int, 3>> triangulate_loops(const std::vector<double> &xy, const std::vector<int> &loop_counts);
