// Pixel sampling of a frame: where the samples of a pixel lie (fixed cells
// with multi-jittering, or adaptive offsets distributed like the filter), the
// camera ray of each sample (shutter time, lens position), and how the traced
// samples become pixels (filter weights, or the adaptive variance test).
#pragma once
#include <cstdint>
#include <cstdio>
#include <vector>
#include <emmintrin.h>
#include <xmmintrin.h>

#include "raytrace/imgout.h"
#include "raytrace/sample_buffer.h"
#include "ri/options.h"
#include "sampling/random.h"

// Number of filter-distributed offsets of adaptive sampling.
const int ADAPTIVE_OFFSETS = 1603;
// The fixed second argument of the incomplete gamma function in the variance limits.
const float VARIANCE_GAMMA_X = 5e-5f;

// The camera ray of one sample (direction of unit length).
struct CameraSample {
    Point origin, dir;
    float time = 0;
    float tmin = 1e-10f, tmax = 1e38f;
    float sample_value = 0.5f;
    float depth_scale = 1;    // camera-space z per unit of distance along the ray
    uint64_t draws_key = 0;   // what the random draws of the sample's hits start from
};

// What tracing one camera ray gave.
struct SampleResult {
    Color color, opacity;
    float alpha = 0;
    float depth = 1e38f;
};

class PixelSampler {
public:
    // Makes the tables for the options of the frame (filter_radius from the
    // opened display).
    void setup(const Options &options, int filter_radius);
    // Frees the tables.
    void release();
    // Before the pixel loop: samples per pass, time strata, the frame's key.
    void start_pixels();
    // Before the first sample of pixel (x, y): its seeds and random draws
    // come from the pixel and the frame alone, so that a crop of the frame
    // renders each pixel as the whole frame does.
    // Inline: once a pixel.
    void start_pixel(int x, int y)
    {
        pixel_key_ = pixel_key_in_frame(frame_key_, x, y);
        pixel_seed = int32_t(uint32_t(pixel_key_ >> 32));
        if (adaptive_) jitter_cursor = int(pixel_key_ % uint64_t(ADAPTIVE_OFFSETS));
    }
    bool adaptive() const { return adaptive_; }

    // The camera ray of sample k of pixel (x, y). Inline: a plain sample (no
    // time, jitter, lens or moving camera) is the usual case.
    [[gnu::always_inline]] void sample_pixel(int x, int y, int k, CameraSample &out)
    {
        if (plain_) sample_plain(x, y, k, out);
        else sample_camera(x, y, k, out);
    }
    // The raster position of the last sample_pixel.
    float sample_x() const { return sample_x_; }
    float sample_y() const { return sample_y_; }
    // Adds a traced sample to the rows of out; 1 when the pixel needs no more samples.
    // Inline: a pixel's one weighted cell (a box filter a pixel wide) is the usual case.
    [[gnu::always_inline]] int accumulate(ImageOutput &out, int x, int y, int k, const SampleResult &r);
    // After a query of the ray server, which has no pixels.
    void next_pixel() { pixel_seed = int32_t(uint32_t(pixel_seed) + 1u); }

    // "Variance sampling histogram:" with the pixels per sample count and the
    // average over the x by y picture.
    void print_histogram(FILE *out, int xres, int yres) const;

    int samples_per_pixel = 4;
    int samples_per_pass = 4;
    std::vector<float> jitter_x, jitter_y;   // per sample (fixed) or the adaptive offsets
    bool jitter_on = true;
    std::vector<float> filter_weights;       // [neighbour * samples_per_pixel + sample]
    std::vector<float> sample_store;         // colours of the pixel's samples (adaptive)
    std::vector<float> variance_limits;      // allowed variance by sample index (adaptive)
    std::vector<long> sample_histogram;      // pixels by final sample count (adaptive)
    float time_stratum = 0;
    int32_t pixel_seed = 0;
    int current_sample = 0;                  // k of the last sample_pixel (area-light strata)
    int jitter_cursor = 0;                   // next adaptive offset, from the pixel on

private:
    void setup_fixed();
    void setup_adaptive();
    // sample_pixel for plain samples, and for all.
    [[gnu::always_inline]] void sample_plain(int x, int y, int k, CameraSample &out);
    void sample_camera(int x, int y, int k, CameraSample &out);
    bool plain_ = false;
    // What each sample draws from: its own sequence, so that the pixel's
    // value does not hang on how many draws the shading of the samples before it took.
    uint64_t draws_key(int k) const
    {
        return size_t(k) < sample_keys_.size() ? random_mix64(pixel_key_ ^ sample_keys_[size_t(k)])
                                               : random_key(pixel_key_, uint64_t(uint32_t(k)));
    }
    // The camera ray through raster (px, py) of a camera frame, before a lens: origin and direction.
    void aim(const Options &o, float px, float py, const Point &eye, const Point &forward, const Point &right,
             const Point &up, Point &origin, Point &dir) const
    {
        float u = px * screen_per_x_ + o.screen[0];
        float v = o.screen[3] - py * screen_per_y_;
        if (o.projection == PROJ_ORTHOGRAPHIC) {
            origin = eye + u * right + v * up;
            dir = forward;
        } else {
            origin = eye;
            dir = forward + u * right + v * up;
        }
    }
    // The ray of out from origin along dir (normalised here), with its time and clipping range.
    static void finish(const Options &o, const Point &origin, Point dir, const Point &zgrad, float time,
                       CameraSample &out)
    {
        dir.normalize();
        out.origin = origin;
        out.dir = dir;
        out.time = time;
        // Clipping planes lie at camera-space z, as depths do.
        float along = dot(dir, zgrad);
        out.depth_scale = along;
        float c = along != 0 ? 1.0f / along : 1e38f;
        out.tmin = c * o.near_clip;
        out.tmax = c * o.far_clip;
    }
    // The stratum of sample k's sample value among a pass's samples. One
    // sample a pass has the first: no permutation to look up.
    int stratum(int k) const { return samples_per_pass > 1 ? permuted_stratum(k) : 0; }
    int permuted_stratum(int k) const;
    // accumulate for every filter and sample.
    [[gnu::noinline]] int accumulate_cells(ImageOutput &out, int x, int y, int k, const SampleResult &r);

    const Options *options_ = nullptr;
    bool adaptive_ = false;
    int radius_ = 1, span_ = 3;
    // The cells (rows lo_j..hi_j, columns lo_i..hi_i) where some weight is not zero.
    int lo_i_ = 0, hi_i_ = 2, lo_j_ = 0, hi_j_ = 2;
    void find_weighted_cells();
    // Just one weighted cell, at (cell_dx_, cell_dy_) from the pixel, with its weights by sample.
    bool one_cell_ = false, own_cell_ = false;   // own_cell_: the one cell is the pixel's
    int cell_dx_ = 0, cell_dy_ = 0;
    const float *cell_weights_ = nullptr;
    int xs_ = 2, ys_ = 2;
    float sx_ = 0.5f, sy_ = 0.5f;
    float sample_x_ = 0, sample_y_ = 0;
    Point moved_frame_[5];   // eye, forward, right, up and z gradient of a moving camera
    int frame_ = 0;
    uint64_t frame_key_ = 0;   // what the frame's pixel keys start from
    float screen_per_x_ = 0, screen_per_y_ = 0;
    uint64_t pixel_key_ = 0;
    std::vector<uint64_t> sample_keys_;   // random_key(pixel key, k) is mix64(pixel key ^ sample_keys_[k])
    // Sums of the adaptive pixel.
    Color sum_color_, sum_opacity_;
    float sum_alpha_ = 0;
    float min_depth_ = PIXEL_NO_DEPTH;
};

inline int PixelSampler::accumulate(ImageOutput &out, int x, int y, int k, const SampleResult &r)
{
    if (one_cell_) {
        // Colour, opacity and alpha as two vectors (depth in the last lane).
        const __m128 r0 = _mm_loadu_ps(&r.color.x), r1 = _mm_loadu_ps(&r.opacity.y);
        // x - x is 0 exactly when x is finite.
        const __m128 zero = _mm_setzero_ps(), depth_lane = _mm_castsi128_ps(_mm_setr_epi32(0, 0, 0, -1));
        const __m128 ok = _mm_and_ps(_mm_cmpeq_ps(_mm_sub_ps(r0, r0), zero),
                                     _mm_or_ps(_mm_cmpeq_ps(_mm_sub_ps(r1, r1), zero), depth_lane));
        if (_mm_movemask_ps(ok) == 15) {
            // One weighted cell (a box filter a pixel wide): what accumulate_cells
            // does for it alone, in its order.
            const Options &o = *options_;
            const int cx0 = o.crop_bounds[0], cx1 = o.crop_bounds[1], cy0 = o.crop_bounds[2], cy1 = o.crop_bounds[3];
            const bool inside = x >= cx0 && x <= cx1 && y >= cy0 && y <= cy1;
            PixelSample *row, *own;
            int nx = x;
            if (own_cell_) {
                // The pixel's own cell takes the sample only inside the crop window.
                if (!inside) return 0;
                row = own = out.row(y);
            } else {
                const int ny = y + cell_dy_;
                nx = x + cell_dx_;
                PixelSample *const ny_row = ny < cy0 || ny > cy1 ? nullptr : out.row(ny);
                row = nx < cx0 || nx > cx1 ? nullptr : ny_row;
                own = !inside ? nullptr : ny == y ? ny_row : out.row(y);
            }
            if (row) {
                // Samples come with k below the count per pixel, but for the ray server's.
                const int spp = samples_per_pixel;
                const float w = cell_weights_[unsigned(k) < unsigned(spp) ? k : k % spp];
                if (w != 0) {
                    // The sums as accumulate_cells makes them, lane by lane; depth is kept.
                    PixelSample &p = row[nx - cx0];
                    const __m128 wv = _mm_set1_ps(w);
                    const __m128 p1 = _mm_loadu_ps(&p.opacity.y);
                    _mm_storeu_ps(&p.color.x, _mm_add_ps(_mm_loadu_ps(&p.color.x), _mm_mul_ps(wv, r0)));
                    const __m128 sum1 = _mm_add_ps(p1, _mm_mul_ps(wv, r1));
                    _mm_storeu_ps(&p.opacity.y, _mm_or_ps(_mm_and_ps(depth_lane, p1), _mm_andnot_ps(depth_lane, sum1)));
                    p.weight += w;
                }
            }
            if (own && r.depth < own[x - cx0].depth) own[x - cx0].depth = r.depth;
            return 0;
        }
    }
    return accumulate_cells(out, x, y, k, r);
}

inline void PixelSampler::sample_plain(int x, int y, int k, CameraSample &out)
{
    current_sample = k;
    const Options &o = *options_;
    out.draws_key = draws_key(k);
    // The sample's one draw comes from a stream of its own, handed to the
    // shared generator at the end as seeding it first would have left it.
    RandomStream stream(out.draws_key);
    const size_t kk = unsigned(k) < unsigned(samples_per_pixel) ? size_t(k) : size_t(k % samples_per_pixel);
    float px = float(x) + 0.5f, py = float(y) + 0.5f;
    px += jitter_x[kk];
    py += jitter_y[kk];
    sample_x_ = px;
    sample_y_ = py;
    Point origin, dir;
    aim(o, px, py, o.eye, o.view_dir, o.cam_xaxis, o.cam_yaxis, origin, dir);
    finish(o, origin, dir, o.cam_zgrad, o.shutter_open, out);
    out.sample_value = (stream.next() + float(stratum(k))) / float(samples_per_pass);
    random_keyed.keyed = true;
    random_keyed.stream = stream;
}
