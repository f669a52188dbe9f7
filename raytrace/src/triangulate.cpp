#include "raytrace/triangulate.h"

#include <algorithm>
#include <cmath>

namespace {

struct V2 {
    double x, y;
};

// Twice the signed area of a b c: positive when they turn counter-clockwise.
double turn(const V2 &a, const V2 &b, const V2 &c)
{
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

bool same(const V2 &a, const V2 &b) { return a.x == b.x && a.y == b.y; }

// Whether q lies in the triangle a b c of either winding, its sides included.
bool in_triangle(const V2 &a, const V2 &b, const V2 &c, const V2 &q)
{
    const double s = turn(a, b, c) < 0 ? -1 : 1;
    return s * turn(a, b, q) >= 0 && s * turn(b, c, q) >= 0 && s * turn(c, a, q) >= 0;
}

// Twice the signed area of a loop of point indices.
double loop_area(const std::vector<V2> &p, const std::vector<int> &loop)
{
    double sum = 0;
    for (size_t i = 0; i < loop.size(); i++) {
        const V2 &a = p[loop[i]], &b = p[loop[(i + 1) % loop.size()]];
        sum += a.x * b.y - b.x * a.y;
    }
    return sum;
}

// Joins a clockwise hole to the counter-clockwise ring by a two-way cut from
// the hole's rightmost point to a ring point it sees; false when none is found.
bool bridge(const std::vector<V2> &p, std::vector<int> &ring, const std::vector<int> &hole)
{
    const int hn = (int)hole.size(), n = (int)ring.size();
    int mi = 0;
    for (int k = 1; k < hn; k++)
        if (p[hole[k]].x > p[hole[mi]].x) mi = k;
    const V2 M = p[hole[mi]];
    // The nearest ring edge met going right from M.
    double best = INFINITY;
    int edge = -1;
    for (int e = 0; e < n; e++) {
        const V2 &a = p[ring[e]], &b = p[ring[(e + 1) % n]];
        if (a.y == b.y || (a.y > M.y) == (b.y > M.y)) {
            if (!(a.y == M.y && a.x >= M.x && a.x < best)) continue;
            best = a.x, edge = e;   // the ray runs through a vertex
            continue;
        }
        const double x = a.x + (M.y - a.y) * (b.x - a.x) / (b.y - a.y);
        if (x >= M.x && x < best) best = x, edge = e;
    }
    if (edge < 0) return false;
    const V2 I{best, M.y};
    int pick = p[ring[edge]].x >= p[ring[(edge + 1) % n]].x ? edge : (edge + 1) % n;
    if (same(p[ring[edge]], I)) pick = edge;   // the ray meets a corner: that corner
    if (same(p[ring[(edge + 1) % n]], I)) pick = (edge + 1) % n;
    if (!same(p[ring[pick]], I)) {
        // A reflex ring corner inside M I P would hide P: take the one closest
        // in angle to the ray instead.
        const V2 P = p[ring[pick]];
        double best_slope = INFINITY, best_dist = INFINITY;
        for (int k = 0; k < n; k++) {
            const V2 &R = p[ring[k]];
            if (k == pick || same(R, P)) continue;
            if (turn(p[ring[(k + n - 1) % n]], R, p[ring[(k + 1) % n]]) > 0) continue;
            if (!in_triangle(M, I, P, R) || R.x <= M.x) continue;
            const double slope = std::fabs(R.y - M.y) / (R.x - M.x), dist = R.x - M.x;
            if (slope < best_slope || (slope == best_slope && dist < best_dist)) {
                best_slope = slope, best_dist = dist;
                pick = k;
            }
        }
    }
    // A corner met twice (the end of an earlier cut) is joined where M lies
    // within its angle.
    for (int k = 0; k < n; k++) {
        if (ring[k] != ring[pick]) continue;
        const V2 &a = p[ring[(k + n - 1) % n]], &P = p[ring[k]], &c = p[ring[(k + 1) % n]];
        const bool left_out = turn(P, c, M) > 0, left_in = turn(a, P, M) > 0;
        if (turn(a, P, c) >= 0 ? left_out && left_in : left_out || left_in) {
            pick = k;
            break;
        }
    }
    std::vector<int> joined(ring.begin(), ring.begin() + pick + 1);
    for (int k = 0; k <= hn; k++) joined.push_back(hole[(mi + k) % hn]);
    joined.push_back(ring[pick]);
    joined.insert(joined.end(), ring.begin() + pick + 1, ring.end());
    ring.swap(joined);
    return true;
}

} // namespace

std::vector<std::array<int, 3>> triangulate_loops(const std::vector<double> &xy, const std::vector<int> &loop_counts)
{
    std::vector<std::array<int, 3>> out;
    const int total = (int)(xy.size() / 2);
    std::vector<V2> p(total);
    for (int i = 0; i < total; i++) p[i] = V2{xy[2 * i], xy[2 * i + 1]};
    for (const V2 &q : p)
        if (!std::isfinite(q.x) || !std::isfinite(q.y)) return out;
    std::vector<std::vector<int>> loops;
    int first = 0;
    for (size_t l = 0; l < loop_counts.size(); l++) {
        const int k = std::min(std::max(loop_counts[l], 0), total - first);
        std::vector<int> loop;
        for (int i = 0; i < k; i++) loop.push_back(first + i);
        first += k;
        if (l == 0 && k < 3) return out;
        if (k >= 3) loops.push_back(loop);
    }
    if (loops.empty()) return out;
    // Counter-clockwise outline, clockwise holes; flat holes take nothing away.
    const double area = loop_area(p, loops[0]);
    if (!(area != 0)) return out;
    const bool clockwise = area < 0;
    if (clockwise) std::reverse(loops[0].begin(), loops[0].end());
    std::vector<std::vector<int>> holes;
    for (size_t l = 1; l < loops.size(); l++) {
        const double a = loop_area(p, loops[l]);
        if (a == 0) continue;
        if (a > 0) std::reverse(loops[l].begin(), loops[l].end());
        holes.push_back(loops[l]);
    }
    auto rightmost = [&p](const std::vector<int> &loop) {
        double x = -INFINITY;
        for (int i : loop) x = std::max(x, p[i].x);
        return x;
    };
    std::sort(holes.begin(), holes.end(),
              [&](const std::vector<int> &a, const std::vector<int> &b) { return rightmost(a) > rightmost(b); });
    std::vector<int> ring = loops[0];
    for (const std::vector<int> &hole : holes)
        if (!bridge(p, ring, hole)) return out;

    // Ear clipping over the ring as a linked loop.
    const int n = (int)ring.size();
    std::vector<int> prev(n), next(n);
    for (int i = 0; i < n; i++) prev[i] = (i + n - 1) % n, next[i] = (i + 1) % n;
    int left = n, cur = 0, tries = 0;
    auto remove = [&](int b) {
        next[prev[b]] = next[b];
        prev[next[b]] = prev[b];
        left--;
        tries = 0;
    };
    auto emit = [&](int a, int b, int c) {
        if (turn(p[ring[a]], p[ring[b]], p[ring[c]]) > 0) out.push_back({ring[a], ring[b], ring[c]});
    };
    while (left > 3) {
        const int a = prev[cur], b = cur, c = next[cur];
        const V2 &A = p[ring[a]], &B = p[ring[b]], &C = p[ring[c]];
        bool ear = turn(A, B, C) > 0;
        for (int k = next[c]; ear && k != a; k = next[k]) {
            const V2 &Q = p[ring[k]];
            if (!same(Q, A) && !same(Q, B) && !same(Q, C) && in_triangle(A, B, C, Q)) ear = false;
        }
        if (ear) {
            emit(a, b, c);
            remove(b);
            cur = c;
            continue;
        }
        cur = c;
        if (++tries <= left) continue;
        // No ear left: only corners without area (rounding, a cut's own
        // ends) may go; anything else means crossing loops.
        int flattest = -1;
        double least = INFINITY;
        for (int k = next[cur], i = 0; i < left; k = next[k], i++) {
            const double t = std::fabs(turn(p[ring[prev[k]]], p[ring[k]], p[ring[next[k]]]));
            if (t < least) least = t, flattest = k;
        }
        if (!(least <= 1e-9 * std::fabs(area))) {
            out.clear();
            return out;
        }
        cur = next[flattest];
        remove(flattest);
    }
    emit(prev[cur], cur, next[cur]);
    // Loops that cross give triangles that overlap or leave gaps: their area
    // tells.
    double covered = 0, wanted = std::fabs(area);
    for (const auto &t : out) covered += turn(p[t[0]], p[t[1]], p[t[2]]);
    for (const std::vector<int> &hole : holes) wanted -= std::fabs(loop_area(p, hole));
    if (!(std::fabs(covered - wanted) <= 1e-6 * std::fabs(area))) {
        out.clear();
        return out;
    }
    if (clockwise)
        for (auto &t : out) std::swap(t[1], t[2]);
    return out;
}
