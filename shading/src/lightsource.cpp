#include "shading/lightsource.h"

#include <cmath>
#include <cstring>
#include <string>

#include "ri/renderer.h"
#include "ri_common/rierror.h"
#include "ri/tokens.h"
#include "shading/bindshader.h"
#include "codescan.h"
#include "shading/interp.h"
#include "shading/scene_access.h"
#include "shading/stringids.h"

void light_mask_set(uint32_t set[4], int id)
{
    if (id >= 0 && id < 128) set[id / 32] |= 1u << (id % 32);
}

void light_mask_clear(uint32_t set[4], int id)
{
    if (id >= 0 && id < 128) set[id / 32] &= ~(1u << (id % 32));
}

LightSource::LightSource(Shader *s, int area_flag)
    : shader(s), nsamples(1)
{
    LightSourceList &list = light_list();
    prev = list.head;
    id = prev ? prev->id + 1 : 0;
    list.head = this;
    run_function = s->run;
    if (run_function != run_compiled_shader) ++native_count;
    kind = area_flag >= 0 ? area_flag : ((s->flags & VU_ILLUMINATE) ? LIGHT_ORDINARY : LIGHT_AMBIENT);
    instance.set(new ShaderInstance(s));
    for (LevelCache &c : cache) c.tag = -1;
    Renderer *r = current_renderer;
    if (r) {
        gstate = r->attributes;
        xform = r->transformation;
        if (r->attributes->light_samples > 0) nsamples = r->attributes->light_samples;
        unshare_gstate(r);
        light_mask_set(r->attributes->light_set, id);
    }
    // The sample cache grows a ray level at a time as levels are reached:
    // most lights are seen from a level or two, and a light of 255 samples
    // would otherwise hold 16 x 255 entries from the start.
}

LightSource::~LightSource()
{
    if (run_function != run_compiled_shader) --native_count;
}

void LightSource::add_piece(SceneObject *surface)
{
    if (npieces < AREA_LIGHT_PIECES) pieces[npieces++] = surface;
}

int LightSource::random_area_sample(ShaderVars *sv, int sample, int nsamp, const Point &look, float *weight)
{
    *weight = 0;
    if (npieces <= 0) return 0;
    if (hold_area_sample && held.set) {
        sv->Pl = held.Pl, sv->Nl = held.Nl, sv->Ngl = held.Ngl;
        *weight = held.density * std::fabs(dot(held.Ngl, normalize(held.Pl - look)));
        return 1;
    }
    // Pieces are the ray tracer's surfaces: only its scene samples them.
    SceneAccess *scene = current_scene();
    if (!scene) return 0;
    *weight = scene->sample_area_light(pieces, npieces, look, sample, nsamp, sv);
    const bool anywhere = !(look.x == look.x && look.y == look.y && look.z == look.z);
    const float cosine = anywhere ? 1.0f : std::fabs(dot(sv->Ngl, normalize(sv->Pl - look)));
    held = HeldSample{sv->Pl, sv->Nl, sv->Ngl, cosine > 0 ? *weight / cosine : 0, true};
    return 1;
}

void LightSource::place_origin_first(ShaderVars *sv)
{
    float origin[3] = {0, 0, 0}, z[3] = {0, 0, 1};
    if (xform->moving()) {
        xform->point_to_world(origin, sv->Pl.data(), sv->time);
        xform->vector_to_world(z, sv->Nl.data(), sv->time);
        return;
    }
    // A still space's matrix serves at any time.
    xform->point_to_world(origin, placement.origin.data(), sv->time);
    xform->vector_to_world(z, placement.axis.data(), sv->time);
    placement.set = true;
    sv->Pl = placement.origin;
    sv->Nl = placement.axis;
}

int LightSource::look_up_float_param(RtToken name)
{
    for (ParamOffset &p : param_offsets_) {
        if (p.name) continue;
        int offset = 0, type = 0;
        p.name = name;
        p.offset = shader && shader->find_param(name, &offset, &type) && type == PtFLOAT ? offset : -1;
        return p.offset;
    }
    int offset = 0, type = 0;
    return shader && shader->find_param(name, &offset, &type) && type == PtFLOAT ? offset : -1;
}

int LightSource::run(const Point &Ps, const Point &axis, float cosangle, int ps_is_surface,
                     int sample, int nsamp, ShaderVars *sv)
{
    // A constant light needs neither its cache nor a run: the answer is at hand.
    if (constant_code > 0 && constant.set) return give_constant(sv);
    // Levels beyond the cache, and samples beyond the light's own count, are not cached.
    // (0 <= sample < nsamp holds nsamp > 0; an unsigned level takes its sign test.)
    int level = sv->level;
    bool cacheable = static_cast<unsigned>(level) < unsigned(LIGHT_CACHE_LEVELS) && sample >= 0 &&
                     sample < nsamp && nsamp <= nsamples;
    if (cacheable) {
        // A level's tag is set only once its entries exist.
        const LevelCache &c = cache[level];
        if (c.tag == sv->shade_index && c.P == Ps && c.axis == axis && cosangle >= c.cosangle) {
            const float *entry = cache_entry(level, sample, nsamp);
            sv->Pl = Point(entry[0], entry[1], entry[2]);
            sv->L = Point(entry[3], entry[4], entry[5]);
            sv->Cl = Color(entry[6], entry[7], entry[8]);
            return entry[9] != 0;
        }
    }
    return run_and_keep(Ps, axis, cosangle, ps_is_surface && cacheable, sample, nsamp, sv);
}

int LightSource::run_and_keep(const Point &Ps, const Point &axis, float cosangle, bool keep, int sample,
                              int nsamp, ShaderVars *sv)
{
    const int answer = run_uncached(Ps, axis, cosangle, sample, nsamp, sv);
    // Keeps the light a surface point got for the rest of its shading.
    if (keep) {
        const int level = sv->level;
        float *e = cache_entry(level, sample, nsamp);
        std::memcpy(e, sv->Pl.data(), 12);
        std::memcpy(e + 3, sv->L.data(), 12);
        std::memcpy(e + 6, sv->Cl.data(), 12);
        e[9] = float(answer);
        LevelCache &c = cache[level];
        c.P = Ps;
        c.axis = axis;
        c.cosangle = cosangle;
        if (sample == 0) c.tag = sv->shade_index;
    }
    return answer;
}

void LightSource::grow_cache(int level)
{
    cached_levels = level + 1;
    samples.resize(static_cast<size_t>(cached_levels) * nsamples * LIGHT_CACHE_ENTRY, 0.0f);
}

// Taken inline by run_and_keep, its one caller.
inline int LightSource::run_uncached(const Point &Ps, const Point &axis, float cosangle, int sample, int nsamp,
                              ShaderVars *sv)
{
    // Room in the sample cache for this ray level, before run can store into it.
    if (sv->level >= cached_levels && sv->level < LIGHT_CACHE_LEVELS) grow_cache(sv->level);
    // A constant light gives what its first run gave (run answers from it after).
    if (constant_code == 0)
        constant_code = kind != LIGHT_AREA && run_function == run_compiled_shader && light_code_is_constant(shader)
                            ? 1 : -1;

    // The light's space is lent to the point for the run: the light keeps it.
    // The loan ends however the run ends, so no count is ever dropped twice.
    struct SpaceLoan {
        RefHandle &handle;
        RefCounted *saved;
        ~SpaceLoan() { handle.lend(saved); }
    } loan{sv->ssx, sv->ssx.lend(xform.get())};
    int32_t saved_sampnum = sv->sampnum, saved_totsamples = sv->totsamples;
    Shader *saved_shader = sv->thisshader;
    Point saved_Ps = sv->Ps;
    int32_t saved_shadetype = sv->shadetype, saved_doareaops = sv->doareaops;
    float *saved_scratch = sv->scratch;
    int32_t saved_highest = sv->highestscratch;
    // A light loop inside another light's shader runs this one: that light's
    // own statements still come after it.
    LightSource *saved_ls = sv->ls;
    Point saved_gather_axis = sv->gather_axis;
    float saved_cos_gather = sv->cos_gather_angle;

    sv->ls = this;
    sv->Ps = Ps;
    sv->gather_axis = axis;
    sv->cos_gather_angle = cosangle;
    sv->thisshader = shader;
    sv->sampnum = sample;
    sv->totsamples = nsamp;
    sv->shadetype = USE_LIGHT;
    sv->doareaops = 0;

    float weight = 1;
    bool has_source = true;
    if (kind == LIGHT_AREA) {
        has_source = random_area_sample(sv, sample, nsamp, Ps, &weight) != 0;
    } else if (xform.is_set()) {
        place_origin(sv);
    }
    sv->Cl = Color(0, 0, 0);
    sv->Ol = Color(1, 1, 1);
    sv->L = Point(0, 0, 0);   // no direction until a light statement gives one
    sv->shadowfilter = Color(1, 1, 1);
    // A light loop inside the light's own shader runs on this point too; it
    // must neither call the light again nor move the loop that called it.
    // A text shader reaches the point only through a light statement whose
    // body ran (its colour may be set outside one), or as an ambient light; a
    // native one says so. A light that does not reach the point gives no light.
    // Only a light loop of the light's own moves the point's loop: the loop
    // is kept aside for shaders that may have one.
    if (walks_lights == 0) walks_lights = run_function != run_compiled_shader || light_code_walks_lights(shader) ? 1 : -1;
    ShaderVars *saved_running = running_on;
    int saved_lit = lit;
    running_on = sv;
    lit = 0;
    int answer;
    if (walks_lights > 0) {
        LightSourceListWalker saved_walk = sv->lsw;
        LightSource *saved_clight = sv->clight;
        answer = run_function ? run_function(sv, params()) : 0;
        sv->lsw = saved_walk;
        sv->clight = saved_clight;
    } else {
        answer = run_function(sv, params());
    }
    if (run_function == run_compiled_shader) answer = lit || kind == LIGHT_AMBIENT;
    lit = saved_lit;
    running_on = saved_running;
    answer = answer && has_source ? 1 : 0;
    // Only an area sample has a weight other than 1 (a product with 1 is the same).
    if (!answer) sv->Cl = Color(0, 0, 0);
    else if (kind == LIGHT_AREA) sv->Cl = sv->Cl * sv->shadowfilter * weight;
    else sv->Cl = sv->Cl * sv->shadowfilter;
    if (constant_code > 0 && !slstack.failed()) {
        constant.Cl = sv->Cl;
        constant.Ol = sv->Ol;
        constant.answer = answer;
        constant.set = true;
    }

    sv->sampnum = saved_sampnum;
    sv->totsamples = saved_totsamples;
    sv->thisshader = saved_shader;
    sv->Ps = saved_Ps;
    sv->shadetype = saved_shadetype;
    sv->doareaops = saved_doareaops;
    sv->scratch = saved_scratch;
    sv->highestscratch = saved_highest;
    sv->ls = saved_ls;
    sv->gather_axis = saved_gather_axis;
    sv->cos_gather_angle = saved_cos_gather;
    return answer;
}

bool light_code_is_constant(const Shader *shader)
{
    using shading::OpModule;
    static const int random_op = shading::find_op_name("random")->opcode;
    return shading::walk_code(shader->code, [](int opcode, const shading::OpName *op, const uint32_t *words,
                                               int count) {
        if (op->flags || opcode == random_op) return false;
        const OpModule m = op->module;
        if (m != OpModule::Control && m != OpModule::Stack && m != OpModule::Arith && m != OpModule::Compare &&
            m != OpModule::Math && m != OpModule::Var)
            return false;
        // Parameters are read only by pushes and arithmetic; of the point,
        // only the light's own results are touched.
        const bool reads = shading::op_only_reads(op);
        for (int i = 0; i < count; i++) {
            const uint32_t segment = words[i] >> 24, offset = words[i] & 0xffffffu;
            if (segment == SEG_PARAM && !reads) return false;
            if (segment == SEG_GLOBAL && offset != offsetof(ShadingPoint, Cl) && offset != offsetof(ShadingPoint, Ol))
                return false;
            if (segment > SEG_LOCAL) return false;
        }
        return true;
    });
}

bool light_code_walks_lights(const Shader *shader)
{
    return !shading::walk_code(shader->code, [](int, const shading::OpName *op, const uint32_t *, int) {
        return std::strncmp(op->name, "illuminance", 11) != 0;
    });
}

bool LightSource::category_matches(const char *request)
{
    if (!request) return true;
    if (!category_looked_up) {
        category_looked_up = 1;
        int offset = 0, type = 0;
        char *block = params();
        if (block && shader->find_param(NewToken("__category"), &offset, &type) && type == PtSTRING) {
            uint32_t sid;
            std::memcpy(&sid, block + offset, 4);
            const char *text = string_from_id(sid);
            category = text && *text ? NewToken(text) : nullptr;
        }
    }
    bool negate = request[0] == '-';
    if (negate) ++request;
    if (!*request) return !negate;
    bool match;
    if (std::strcmp(request, "*") == 0) {
        match = category != nullptr;
    } else {
        match = false;
        for (const char *p = category; p && *p;) {
            const char *comma = std::strchr(p, ',');
            size_t n = comma ? static_cast<size_t>(comma - p) : std::strlen(p);
            if (std::strlen(request) == n && std::strncmp(p, request, n) == 0) match = true;
            p = comma ? comma + 1 : p + n;
        }
    }
    return negate ? !match : match;
}

// ---- the list ------------------------------------------------------------

void LightSourceList::prepare()
{
    mark = head;
    Renderer *r = current_renderer;
    Transformation *camera = r && r->options.camera.is_set() ? r->options.camera.get() : nullptr;
    float time = r ? r->options.shutter_open : 0;
    for (LightSource *l = head; l; l = l->prev) {
        if (l->kind == LIGHT_AMBIENT || !l->outside_world) continue;
        l->outside_world = 0;
        char *block = l->params();
        if (!camera || !block) continue;
        for (const PARAM_INFO *p = l->shader->params; p && p->name; ++p)
            convert_param_values(camera, p, reinterpret_cast<float *>(block + p->offset), time, false);
    }
}

void LightSourceList::clear()
{
    free_to(mark);
}

void LightSourceList::free_to(LightSource *stop)
{
    while (head && head != stop) {
        LightSource *l = head;
        head = l->prev;
        if (l == mark) mark = head;
        delete l;
    }
}

// ---- the walk ------------------------------------------------------------

bool pass_over_running_light(const LightSource *l)
{
    ri_error_once(RIE_CONSISTENCY, RIE_WARNING,
                  "Light shader \"%s\" asks for the lights while it runs; it does not see itself",
                  l->shader && l->shader->name ? l->shader->name : "");
    return false;
}

