// Light sources: a light shader bound with its own parameter block, attribute
// state and transformation, kept in one global list (newest first) for the
// frame. Shading points walk the list with a LightSourceListWalker, which also
// steps through the samples of an area light; each visit runs the light
// shader through LightSource::run, which caches results per ray level.
#pragma once
#include <cstdint>
#include <vector>

#include "ri/gstate.h"
#include "ri/shader.h"
#include "ri/transformation.h"
#include "shading/shadingpoint.h"

struct SceneObject;

// Light kinds.
enum { LIGHT_AMBIENT = 0, LIGHT_ORDINARY = 1, LIGHT_AREA = 2, LIGHT_BOUNCER = 5 };
// Ray levels with a cache entry.
const int LIGHT_CACHE_LEVELS = 16;
// Words of one sample-cache entry.
const int LIGHT_CACHE_ENTRY = 10;
// Surfaces an area light keeps.
const int AREA_LIGHT_PIECES = 16;

// Bits of the 128-bit light set of an attribute state (ids of 128 and more are
// never set or cleared).
void light_mask_set(uint32_t set[4], int id);
void light_mask_clear(uint32_t set[4], int id);

class LightSource : public LightHandle {
public:
    // Binds shader under the renderer's current attribute state and
    // transformation; kind = area_flag, or with -1 ordinary when the shader
    // uses illuminate or solar, else ambient. Becomes the head of the list
    // and is switched on in the (unshared) current attribute state.
    LightSource(Shader *shader, int area_flag);
    ~LightSource();
    LightSource(const LightSource &) = delete;
    LightSource &operator=(const LightSource &) = delete;
    // Lights whose shader is native code, which may read any field of the point.
    static inline int native_count = 0;

    // The parameter block of the instance.
    char *params() { return instance.is_set() ? instance->params() : nullptr; }
    // Runs the light on sv for the surface point Ps (cached per ray level when
    // ps_is_surface): Pl, L and Cl of sv are set; Cl is weighted. Answers 1
    // when the light reached the point: a text shader's illuminate or solar
    // statement ran its body (ambient lights reach everywhere), a native
    // shader answered non-zero; otherwise Cl is black.
    int run(const Point &Ps, const Point &axis, float cosangle, int ps_is_surface, int sample,
            int samples, ShaderVars *sv);
    // Sets Pl and Nl of sv: the origin and z axis of the light's shader space.
    void place_origin(ShaderVars *sv)
    {
        if (!placement.set) return place_origin_first(sv);
        sv->Pl = placement.origin;
        sv->Nl = placement.axis;
    }
    // Picks one of the area pieces at random and samples it as seen from look:
    // sets Pl (and Nl, Ngl) of sv and the weight; 0 when there is no piece.
    // A look point that is no point (NaN) draws uniformly over the light's
    // area, weighted by the area element alone (where photons leave from).
    int random_area_sample(ShaderVars *sv, int sample, int samples, const Point &look, float *weight);
    // Whether the light's "__category" answers a category request ("-"
    // negates, "*" matches any category, items split at commas).
    bool category_matches(const char *request);
    // Adds an area surface (at most AREA_LIGHT_PIECES).
    void add_piece(SceneObject *surface);

    LightSource *prev;               // the light declared before this one
    int kind;
    int id;
    ShaderEntry run_function;
    Shader *shader;
    ShaderInstanceRef instance;
    GStateRef gstate;                // attribute state at declaration
    TransformationRef xform;         // the light's shader space
    // The origin and z axis of a still shader space in the world. The light
    // holds its space, so the space is copied before any change, never changed.
    struct Placement {
        Point origin, axis;
        bool set = false;
    } placement;
    struct LevelCache {
        Point P, axis;
        float cosangle;
        int32_t tag;                 // shading sequence number the entry holds; -1 empty
    } cache[LIGHT_CACHE_LEVELS];
    std::vector<float> samples;      // nsamples entries of Pl, L, Cl, reached a ray level, for cached_levels levels
    int cached_levels = 0;
    int npieces = 0;
    SceneObject *pieces[AREA_LIGHT_PIECES] = {};
    int outside_world = 0;           // declared before the world block
    int nsamples;
    const char *category = nullptr;
    int category_looked_up = 0;
    ShaderVars *running_on = nullptr;   // the point the light's shader is running on, or null
    int lit = 0;                     // a light statement ran its body in the current run
    // While set, an area light's runs reuse the last sample position drawn
    // (the light seen over a mirror comes from the position the search used).
    bool hold_area_sample = false;
    struct HeldSample {
        Point Pl, Nl, Ngl;
        float density = 0;           // the sample's weight less its emitter cosine
        bool set = false;
    } held;
    // The object that last blocked one of the light's shadow rays, valid in
    // the world of blocker_epoch (light_blocker).
    mutable SceneObject *last_blocker = nullptr;
    mutable unsigned blocker_epoch = 0;
    // Where float parameters of the shader lie in its instance's block,
    // looked up once per name: -1 when it has no such float.
    int float_param_offset(RtToken name)
    {
        for (const ParamOffset &p : param_offsets_)
            if (p.name == name) return p.offset;
        return look_up_float_param(name);
    }
    // A text shader that reads nothing of the point and changes nothing but
    // its light gives every point the same light: the result of its first
    // run serves the others. 0: not looked at yet; 1: such a shader; -1: not.
    int constant_code = 0;
    struct ConstantRun {
        Color Cl, Ol;
        int answer = 0;
        bool set = false;
    } constant;
    // Whether the shader may hold a light loop (moving the point's own):
    // 0 not looked at yet, 1 it may, -1 it has none.
    int walks_lights = 0;

private:
    // The cache entry of a level and sample.
    float *cache_entry(int level, int sample, int nsamp)
    {
        return &samples[(static_cast<size_t>(level) * nsamp + sample) * LIGHT_CACHE_ENTRY];
    }
    // Out of line, so that a run answered by the cache stays small: runs past
    // the cache and, when keep is set, keeps the result.
    [[gnu::noinline]] int run_and_keep(const Point &Ps, const Point &axis, float cosangle, bool keep, int sample,
                                       int nsamp, ShaderVars *sv);
    // run past the cache: the shader (or the constant result) on sv.
    // Makes room in the sample cache for the levels up to level.
    [[gnu::noinline]] void grow_cache(int level);
    int run_uncached(const Point &Ps, const Point &axis, float cosangle, int sample, int nsamp, ShaderVars *sv);
    // What a constant light's run gives, on sv.
    int give_constant(ShaderVars *sv)
    {
        if (xform.is_set()) place_origin(sv);
        sv->Cl = constant.Cl;
        sv->Ol = constant.Ol;
        sv->L = Point(0, 0, 0);
        sv->shadowfilter = Color(1, 1, 1);
        return constant.answer;
    }
    // place_origin when nothing is kept: a moving space, or the first run.
    void place_origin_first(ShaderVars *sv);
    struct ParamOffset {
        RtToken name = nullptr;
        int offset = -1;
    } param_offsets_[2];
    // float_param_offset for a name not kept yet.
    int look_up_float_param(RtToken name);
};

// Whether compiled code only computes from its parameters, locals and
// constants into Cl and Ol: the same result on every point, and no effect
// beyond it.
bool light_code_is_constant(const Shader *shader);
// Whether compiled code may hold a light loop (an unreadable one may).
bool light_code_walks_lights(const Shader *shader);

class LightSourceList {
public:
    // Marks the head (world begin) and converts the lights declared before the world.
    void prepare();
    // Deletes the lights declared after the mark (frame end).
    void clear();
    // Deletes lights from the head until stop (stop stays).
    void free_to(LightSource *stop);

    LightSource *head = nullptr;
    LightSource *mark = nullptr;
};

// The one list of the program (inline: every light walk starts from it).
inline LightSourceList &light_list()
{
    static LightSourceList list;
    return list;
}

// ---- the walk ------------------------------------------------------------

// A light already running on the walk's point is passed over: visiting it
// again would run its shader without end. Says so once; false.
bool pass_over_running_light(const LightSource *l);

// Whether the walk stops at l: a light of the walk's kind.
inline bool light_walk_visits(const LightSource *l, const LightSourceListWalker &w)
{
    if (w.ambientlist ? l->kind != LIGHT_AMBIENT : l->kind == LIGHT_AMBIENT) return false;
    if (!w.sv || l->running_on != w.sv) return true;
    return pass_over_running_light(l);
}

// The samples of the current light: one at a point of indirect light.
inline void light_walk_set_samples(LightSourceListWalker &w)
{
    if (!w.current) return;
    const int n = w.current->nsamples;
    // One sample, the common light: its weight needs no division.
    if (n <= 1 || (w.sv && w.sv->indirectlevel > 0)) {
        w.nsamples = 1;
        w.sample = 0;
        w.sampweight = 1.0f;
        return;
    }
    w.nsamples = n;
    w.sample = n - 1;
    w.sampweight = 1.0f / static_cast<float>(n);
}

inline void LightSourceListWalker::start(LightSourceList &list, ShaderVars *point, int amblist)
{
    sv = point;
    ambientlist = amblist;
    LightSource *l = list.head;
    while (l && !light_walk_visits(l, *this)) l = l->prev;
    current = l;
    light_walk_set_samples(*this);
}

inline void LightSourceListWalker::step()
{
    if (!current) return;
    if (--sample >= 0) return;
    LightSource *l = current->prev;
    while (l && !light_walk_visits(l, *this)) l = l->prev;
    current = l;
    light_walk_set_samples(*this);
}

inline int LightSourceListWalker::call_shader(const Point &Ps, const Point &axis, float cosangle,
                                              int ps_is_surface, ShaderVars *spawner)
{
    if (!current) return 0;
    int answer = current->run(Ps, axis, cosangle, ps_is_surface, sample, nsamples, spawner);
    if (sampweight != 1.0f) spawner->Cl = spawner->Cl * sampweight;   // times 1 changes nothing
    return answer;
}
