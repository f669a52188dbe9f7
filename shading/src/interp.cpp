// The run loop, the run function of text shaders and the shader profile report.
#include "shading/interp.h"

#include <cstring>
#include <vector>

#include "codefusion.h"
#include "opstack.h"
#include "ri/shader.h"
#include "shading/illum.h"
#include "shading/lightmath.h"
#include "shading/opmodules.h"
#include "shading/shadingpoint.h"
#include "shading/stringids.h"
#include "shading/tracing.h"

namespace {

// The innermost run to see the stack fail is the one that failed (the runs
// around it stop too, through no fault of their own).
bool blamed = false;

// The bits of a stack word (truth values are the words 1 and 0).
inline uint32_t num_word(const float *w)
{
    uint32_t bits;
    std::memcpy(&bits, w, 4);
    return bits;
}

// By opcode (fused ones too): the label of its place in the loop, and the
// handler that runs it (a sequence's is its first operation's).
struct LabelTable {
    const void *at[fusion::DISPATCH_SIZE];
    OpHandler handler[fusion::DISPATCH_SIZE];
    LabelTable(const void *const *by_kind, const void *const *fused)
    {
        build_op_table();
        for (int op = 0; op <= shading::MAX_OPCODE; ++op) {
            at[op] = by_kind[fusion::INLINE_OPS.kind[op]];
            handler[op] = op_handlers[op];
        }
        for (int k = 0; k < fusion::FUSED_KINDS; ++k) {
            at[fusion::FUSED_OPCODE + k] = fused[k];
            handler[fusion::FUSED_OPCODE + k] = op_handlers[fusion::FUSED_FIRST_OPCODES.opcode[k]];
        }
    }
};

// The run loop; a bounded one counts its steps (the renderer's does not).
//
// The commonest operations run in place, each doing what its handler does
// when the stack has room (or holds the words it takes): the stack top stays
// in a register between them, and none of them can fail the stack, so only
// the handlers' runs are followed by the test. An operation the stack cannot
// take goes to its handler, which reports it. Each operation jumps straight
// to the next one's place (threaded code).
template <bool BOUNDED, bool SEALED>
bool run_code(Shader *shader, const uint32_t *code, size_t words, ShaderVars *sv, char *params, long steps)
{
    // (Sealed code is a shader's own run copy, never missing.)
    if ((!SEALED && !code) || words == 0 || shader->stack_failed) return !shader->stack_failed;
    static const void *const BY_KIND[] = {
        &&by_table, &&pushv, &&pushf, &&popv, &&popf, &&pushif, &&cpvv, &&cpff, &&mulfc, &&jump,
        &&ifz, &&ifnz, &&ret, &&return_area, &&addcc, &&mulcc, &&mulc, &&mulfcc, &&divcf, &&vdot,
        &&normalize, &&mulvv, &&mulvf, &&negv, &&faceforward, &&reflect, &&lt, &&cset, &&divff, &&refract, &&ambient};
    static_assert(sizeof BY_KIND / sizeof BY_KIND[0] == fusion::INLINE_KINDS, "a label for every kind");
    static const void *const FUSED[] = {&&pushv_pushv,  &&pushv_normalize, &&dot,           &&mulfcc_divcf,
                                        &&mulfc_addcc,  &&mulc_addcc,      &&popv_return,   &&normalize_to,
                                        &&faceforward_to, &&faceforward_n_to, &&reflect_pair, &&set_constant,
                                        &&refract_of,   &&pushv_call,      &&diffuse_of,    &&specular_of,
                                        &&illuminate_from, &&neg_normalize_to, &&lt_ifz,    &&pushf_popf,
                                        &&mulvv_mulcc,  &&trace_from,      &&reflect_n_to,  &&mulc_to_return,
                                        &&sne_ifz};
    static_assert(sizeof FUSED / sizeof FUSED[0] == fusion::FUSED_KINDS, "a label for every sequence");
    static const LabelTable LABELS(BY_KIND, FUSED);
    const void *const *const at = LABELS.at;
    const OpHandler *const handler = LABELS.handler;
    SLStack &st = slstack;
    SLStack::Marks marks = st.save_marks();
    bool failed_before = st.failed();
    st.runs++;
    const uint32_t *init = shader->local_init.empty() ? nullptr : shader->local_init.data();
    char *locals = st.reserve(shader->local_size, init);
    if (locals) {
        ExecFrame f;
        f.pc = code;
        f.code_start = code;
        f.code_end = code + words;
        f.set_base(SEG_GLOBAL, sv);
        f.set_base(SEG_PARAM, params);
        f.set_base(SEG_LOCAL, locals);
        f.shader = shader;
        const uint32_t *const end = f.code_end;
        const uint32_t *pc = code;
        float *const num = st.num;
        const int floor = st.floor;   // fixed for the run: nested runs put theirs back
        int top = st.top;
        auto operand = [&f](uint32_t word) { return operand_address(word, &f); };
        // The vector a symbol operand names.
        auto vec_at = [&operand](uint32_t word) {
            return opstack::triple(reinterpret_cast<const float *>(operand(word)));
        };
        // The float a symbol operand names.
        auto float_at = [&operand](uint32_t word) { return reinterpret_cast<const float *>(operand(word))[0]; };
#define DISPATCH()                                   \
    do {                                             \
        if (BOUNDED && --steps < 0) goto done;       \
        goto *at[*pc];                               \
    } while (0)
#define CHECKED_NEXT()                               \
    do {                                             \
        if (++pc >= end) goto done;                  \
        DISPATCH();                                  \
    } while (0)
// Sealed code has a return after its end.
#define NEXT()                                       \
    do {                                             \
        if (SEALED) {                                \
            ++pc;                                    \
            DISPATCH();                              \
        }                                            \
        CHECKED_NEXT();                              \
    } while (0)
        DISPATCH();
    pushv:
        if (top < 3) goto by_table;
        top -= 3;
        std::memcpy(num + top, operand(*++pc), 12);
        NEXT();
    pushf:
        if (top < 1) goto by_table;
        top -= 1;
        std::memcpy(num + top, operand(*++pc), 4);
        NEXT();
    pushif:
        if (top < 1) goto by_table;
        top -= 1;
        std::memcpy(num + top, ++pc, 4);
        NEXT();
    popv:
        if (top + 3 > floor) goto by_table;
        std::memcpy(operand(*++pc), num + top, 12);
        top += 3;
        NEXT();
    popf:
        if (top + 1 > floor) goto by_table;
        std::memcpy(operand(*++pc), num + top, 4);
        top += 1;
        NEXT();
    // Through a temporary, as memmove would (the symbols may be one).
    cpvv: {
        float v[3];
        std::memcpy(v, operand(pc[1]), 12);
        std::memcpy(operand(pc[2]), v, 12);
        pc += 2;
        NEXT();
    }
    cpff: {
        float v;
        std::memcpy(&v, operand(pc[1]), 4);
        std::memcpy(operand(pc[2]), &v, 4);
        pc += 2;
        NEXT();
    }
    mulfc: {
        if (top + 3 > floor) goto by_table;
        const float k = float_at(*++pc);
        const Point r = opstack::triple(num + top) * k;
        std::memcpy(num + top, r.data(), 12);
        NEXT();
    }
    jump:
        pc = code + (pc[1] >> 2) - 1;
        CHECKED_NEXT();
    ifz:
        if (top + 1 > floor) goto by_table;
        top += 1;
        pc = num_word(num + top - 1) == 0 ? code + (pc[1] >> 2) - 1 : pc + 1;
        CHECKED_NEXT();
    ifnz:
        if (top + 1 > floor) goto by_table;
        top += 1;
        pc = num_word(num + top - 1) != 0 ? code + (pc[1] >> 2) - 1 : pc + 1;
        CHECKED_NEXT();
    // Arithmetic as arithops and mathops compute it; the result takes the
    // place of the deepest input words.
    addcc: {
        if (top + 6 > floor) goto by_table;
        const Point a = opstack::triple(num + top), b = opstack::triple(num + top + 3);
        const Point r(a.x + b.x, a.y + b.y, a.z + b.z);
        top += 3;
        std::memcpy(num + top, r.data(), 12);
        NEXT();
    }
    mulcc: {
        if (top + 6 > floor) goto by_table;
        const Point a = opstack::triple(num + top), b = opstack::triple(num + top + 3);
        const Point r(a.x * b.x, a.y * b.y, a.z * b.z);
        top += 3;
        std::memcpy(num + top, r.data(), 12);
        NEXT();
    }
    mulc: {
        if (top + 3 > floor) goto by_table;
        const Point r = vec_at(*++pc) * opstack::triple(num + top);
        std::memcpy(num + top, r.data(), 12);
        NEXT();
    }
    mulfcc: {
        if (top < 3) goto by_table;
        const float scale = float_at(pc[1]);
        const Point r = vec_at(pc[2]) * scale;
        pc += 2;
        top -= 3;
        std::memcpy(num + top, r.data(), 12);
        NEXT();
    }
    divcf: {
        if (top + 4 > floor) goto by_table;
        const Point r = opstack::triple(num + top) / num[top + 3];
        top += 1;
        std::memcpy(num + top, r.data(), 12);
        NEXT();
    }
    vdot: {
        if (top + 6 > floor) goto by_table;
        const float d = dot(opstack::triple(num + top), opstack::triple(num + top + 3));
        top += 5;
        num[top] = d;
        NEXT();
    }
    normalize: {
        if (top + 3 > floor) goto by_table;
        const Point r = normalize(opstack::triple(num + top));
        std::memcpy(num + top, r.data(), 12);
        NEXT();
    }
    mulvv: {
        if (top < 3) goto by_table;
        const Point a = vec_at(pc[1]);
        const Point b = vec_at(pc[2]);
        const Point r(a.x * b.x, a.y * b.y, a.z * b.z);
        pc += 2;
        top -= 3;
        std::memcpy(num + top, r.data(), 12);
        NEXT();
    }
    mulvf: {
        if (top < 3) goto by_table;
        const float scale = float_at(pc[2]);
        const Point r = vec_at(pc[1]) * scale;
        pc += 2;
        top -= 3;
        std::memcpy(num + top, r.data(), 12);
        NEXT();
    }
    negv: {
        if (top + 3 > floor) goto by_table;
        const Point r = -opstack::triple(num + top);
        std::memcpy(num + top, r.data(), 12);
        NEXT();
    }
    faceforward: {
        // As geomops: N on top, I under it, facing against Ng.
        if (top + 6 > floor) goto by_table;
        const Point n = opstack::triple(num + top), i = opstack::triple(num + top + 3);
        const Point r = dot(sv->Ng, i) > 0 ? -n : n;
        top += 3;
        std::memcpy(num + top, r.data(), 12);
        NEXT();
    }
    reflect: {
        if (top + 6 > floor) goto by_table;
        const Point r = ::reflect(opstack::triple(num + top), opstack::triple(num + top + 3));
        top += 3;
        std::memcpy(num + top, r.data(), 12);
        NEXT();
    }
    divff: {
        // As arithops: a zero divisor keeps the dividend.
        if (top + 2 > floor) goto by_table;
        const float a = num[top], b = num[top + 1];
        top += 1;
        num[top] = b == 0 ? a : a / b;
        NEXT();
    }
    refract: {
        if (top + 7 > floor) goto by_table;
        const Point r = ::refract(opstack::triple(num + top), opstack::triple(num + top + 3), num[top + 6]);
        top += 4;
        std::memcpy(num + top, r.data(), 12);
        NEXT();
    }
    // The lighting operations as their handlers run them, the stack top
    // written back first for the light shaders they run; a failure there
    // stops the run as after a handler.
    ambient: {
        if (top < 3) goto by_table;
        st.top = top;
        Color C;
        ::ambient(C, sv);
        if (__builtin_expect(st.failed(), 0)) goto done;
        top -= 3;
        std::memcpy(num + top, C.data(), 12);
        NEXT();
    }
    lt:
        if (top + 2 > floor) goto by_table;
        num[top + 1] = opstack::truth(num[top] < num[top + 1]);
        top += 1;
        NEXT();
    cset: {
        if (top + 1 > floor) goto by_table;
        float *to = reinterpret_cast<float *>(operand(*++pc));
        const float v = num[top];
        top += 1;
        to[0] = to[1] = to[2] = v;
        NEXT();
    }
    // The sequences, each doing what its operations do one after another;
    // when the stack cannot take them, the first runs alone.
    pushv_pushv:
        if (top < 6) goto pushv;
        top -= 6;
        std::memcpy(num + top + 3, operand(pc[1]), 12);
        std::memcpy(num + top, operand(pc[3]), 12);
        pc += 3;
        NEXT();
    pushv_normalize: {
        if (top < 3) goto pushv;
        const Point r = normalize(vec_at(pc[1]));
        top -= 3;
        std::memcpy(num + top, r.data(), 12);
        pc += 2;
        NEXT();
    }
    dot: {
        if (top < 6) goto pushv;
        const Point a = vec_at(pc[1]);
        const Point b = vec_at(pc[3]);
        top -= 1;
        num[top] = dot(b, a);
        pc += 4;
        NEXT();
    }
    // The value the sequence would push and pop goes straight to the symbol.
    normalize_to: {
        if (top < 3) goto pushv;
        const Point r = normalize(vec_at(pc[1]));
        std::memcpy(operand(pc[4]), r.data(), 12);
        pc += 4;
        NEXT();
    }
    neg_normalize_to: {
        if (top < 3) goto pushv;
        const Point r = -normalize(vec_at(pc[1]));
        std::memcpy(operand(pc[5]), r.data(), 12);
        pc += 5;
        NEXT();
    }
    faceforward_to: {
        if (top < 6) goto pushv;
        const Point i = vec_at(pc[1]);
        const Point n = vec_at(pc[3]);
        const Point r = dot(sv->Ng, i) > 0 ? -n : n;
        std::memcpy(operand(pc[6]), r.data(), 12);
        pc += 6;
        NEXT();
    }
    faceforward_n_to: {
        if (top < 6) goto pushv;
        const Point i = vec_at(pc[1]);
        const Point n = normalize(vec_at(pc[3]));
        const Point r = dot(sv->Ng, i) > 0 ? -n : n;
        std::memcpy(operand(pc[7]), r.data(), 12);
        pc += 7;
        NEXT();
    }
    reflect_n_to: {
        if (top < 6) goto pushv;
        const Point n = vec_at(pc[1]);
        const Point i = normalize(vec_at(pc[3]));
        const Point r = ::reflect(i, n);
        std::memcpy(operand(pc[7]), r.data(), 12);
        pc += 7;
        NEXT();
    }
    reflect_pair: {
        if (top < 6) goto pushv;
        const Point n = vec_at(pc[1]);
        const Point i = vec_at(pc[3]);
        const Point r = ::reflect(i, n);
        top -= 3;
        std::memcpy(num + top, r.data(), 12);
        pc += 4;
        NEXT();
    }
    refract_of: {
        if (top < 7) goto pushf;
        float eta;
        std::memcpy(&eta, operand(pc[1]), 4);
        const Point n = vec_at(pc[3]);
        const Point i = vec_at(pc[5]);
        const Point r = ::refract(i, n, eta);
        top -= 3;
        std::memcpy(num + top, r.data(), 12);
        pc += 6;
        NEXT();
    }
    // The handler's operation needs no dispatch of its own.
    pushv_call:
        if (top < 3) goto pushv;
        top -= 3;
        std::memcpy(num + top, operand(pc[1]), 12);
        pc += 2;
        goto by_table;
    diffuse_of: {
        if (top < 3) goto pushv;
        const Point n = vec_at(pc[1]);
        st.top = top;
        Color C;
        ::diffuse(sv->Ps, n, C, sv);
        if (__builtin_expect(st.failed(), 0)) goto done;
        top -= 3;
        std::memcpy(num + top, C.data(), 12);
        pc += 2;
        NEXT();
    }
    specular_of: {
        if (top < 7) goto pushf;
        const float roughness = float_at(pc[1]);
        const Point v = vec_at(pc[3]);
        const Point n = vec_at(pc[5]);
        st.top = top;
        Color C;
        ::specular(sv->Ps, n, v, roughness, C, sv);
        if (__builtin_expect(st.failed(), 0)) goto done;
        top -= 3;
        std::memcpy(num + top, C.data(), 12);
        pc += 6;
        NEXT();
    }
    // As the trace handler: the ray's direction under its origin.
    trace_from: {
        if (top < 3 || top + 3 > floor) goto pushv;
        const Point from = vec_at(pc[1]);
        const Point dir = opstack::triple(num + top);
        st.top = top + 3;
        const Color C = trace_color(sv, from, dir);
        if (__builtin_expect(st.failed(), 0)) goto done;
        std::memcpy(num + top, C.data(), 12);
        pc += 2;
        NEXT();
    }
    illuminate_from: {
        if (top < 3) goto pushv;
        const Point from = vec_at(pc[1]);
        st.top = top;
        const bool lit = illuminate_from(sv, from);
        if (__builtin_expect(st.failed(), 0)) goto done;
        pc = lit ? pc + 3 : code + (pc[3] >> 2) - 1;
        CHECKED_NEXT();
    }
    // Two strings of symbols compared: the branch taken where they are the
    // same, as sne and ifz would (a string nowhere kept is the empty one).
    sne_ifz: {
        if (st.failed() || st.stop < 2 || top < 1) goto by_table;
        uint32_t id;
        std::memcpy(&id, operand(pc[1]), 4);
        const char *b = string_from_id(id);
        std::memcpy(&id, operand(pc[3]), 4);
        const char *a = string_from_id(id);
        if (!a) a = "";
        if (!b) b = "";
        const bool differ = a != b && std::strcmp(a, b) != 0;
        pc = differ ? pc + 6 : code + (pc[6] >> 2) - 1;
        CHECKED_NEXT();
    }
    // The truth value goes straight to the test.
    lt_ifz: {
        if (top + 2 > floor) goto lt;
        const bool less = num[top] < num[top + 1];
        top += 2;
        pc = less ? pc + 2 : code + (pc[2] >> 2) - 1;
        CHECKED_NEXT();
    }
    pushf_popf: {
        if (top < 1) goto pushf;
        float v;
        std::memcpy(&v, operand(pc[1]), 4);
        std::memcpy(operand(pc[3]), &v, 4);
        pc += 3;
        NEXT();
    }
    mulvv_mulcc: {
        if (top < 3 || top + 3 > floor) goto mulvv;
        const Point a = vec_at(pc[1]);
        const Point b = vec_at(pc[2]);
        const Point m(a.x * b.x, a.y * b.y, a.z * b.z);
        const Point c = opstack::triple(num + top);
        const Point r(m.x * c.x, m.y * c.y, m.z * c.z);
        std::memcpy(num + top, r.data(), 12);
        pc += 3;
        NEXT();
    }
    set_constant: {
        if (top < 1) goto pushif;
        float *to = reinterpret_cast<float *>(operand(pc[3]));
        float v;
        std::memcpy(&v, pc + 1, 4);
        to[0] = to[1] = to[2] = v;
        pc += 3;
        NEXT();
    }
    mulfcc_divcf: {
        if (top < 3 || top + 1 > floor) goto mulfcc;
        const float scale = float_at(pc[1]);
        const Point m = vec_at(pc[2]) * scale;
        const Point r = m / num[top];
        top -= 2;
        std::memcpy(num + top, r.data(), 12);
        pc += 3;
        NEXT();
    }
    mulfc_addcc: {
        if (top + 6 > floor) goto mulfc;
        const float k = float_at(pc[1]);
        const Point a = opstack::triple(num + top) * k, b = opstack::triple(num + top + 3);
        const Point r(a.x + b.x, a.y + b.y, a.z + b.z);
        top += 3;
        std::memcpy(num + top, r.data(), 12);
        pc += 2;
        NEXT();
    }
    mulc_addcc: {
        if (top + 6 > floor) goto mulc;
        const Point a = vec_at(pc[1]) * opstack::triple(num + top);
        const Point b = opstack::triple(num + top + 3);
        const Point r(a.x + b.x, a.y + b.y, a.z + b.z);
        top += 3;
        std::memcpy(num + top, r.data(), 12);
        pc += 2;
        NEXT();
    }
    mulc_to_return: {
        if (top + 3 > floor) goto mulc;
        const Point r = vec_at(pc[1]) * opstack::triple(num + top);
        std::memcpy(operand(pc[3]), r.data(), 12);
        top += 3;
        goto done;
    }
    popv_return:
        if (top + 3 > floor) goto popv;
        std::memcpy(operand(pc[1]), num + top, 12);
        top += 3;
        goto done;
    return_area:
        if (sv->whichdisp > 0) goto done;
        NEXT();
    by_table:
        st.top = top;
        f.pc = pc;
        handler[*pc](&f, sv);
        pc = f.pc;
        top = st.top;
        if (__builtin_expect(st.failed(), 0)) goto done;
        CHECKED_NEXT();
#undef CHECKED_NEXT
#undef NEXT
#undef DISPATCH
    ret:
    done:
        st.top = top;
    }
    const bool ran = locals && steps >= 0 && !st.failed();
    if (st.failed() && !failed_before && !blamed) {
        shader->stack_failed = true;
        blamed = true;
    }
    st.runs--;
    if (st.runs == 0) blamed = false;
    st.restore_marks(marks);
    return ran;
}

} // namespace

void run_shader_code(Shader *shader, const uint32_t *code, size_t words, ShaderVars *sv,
                     char *params)
{
    run_code<false, false>(shader, code, words, sv, params, 0);
}

namespace {

// A shader's first run, which fuses its code, and the runs of code that
// could not be sealed.
[[gnu::noinline]] void run_unsealed(Shader *s, ShaderVars *sv, char *params)
{
    if (s->run_words.empty()) s->run_words = fusion::fuse_code(s->code);
    const size_t words = s->code.size();
    if (s->run_words.size() > words) run_code<false, true>(s, s->run_words.data(), words, sv, params, 0);
    else run_shader_code(s, s->run_words.data(), words, sv, params);
}

} // namespace

// Lights run it for every point: the common way is kept short.
int run_compiled_shader(ShaderVars *sv, char *params)
{
    Shader *s = sv->thisshader;
    if (!s) return 1;
    const size_t words = s->code.size();
    if (__builtin_expect(s->run_words.size() > words, 1))
        run_code<false, true>(s, s->run_words.data(), words, sv, params, 0);
    else run_unsealed(s, sv, params);
    return 1;
}

bool run_shader_code_bounded(Shader *shader, const uint32_t *code, size_t words, ShaderVars *sv,
                             char *params, long max_steps)
{
    return run_code<true, false>(shader, code, words, sv, params, max_steps);
}

OpTime *op_times()
{
    static OpTime times[shading::MAX_OPCODE + 1];
    return times;
}

namespace {

// Whole seconds plus millionths, the millionths carried into seconds.
void normalise(int64_t &seconds, int64_t &micros)
{
    seconds += micros / 1000000;
    micros %= 1000000;
}

void print_time_line(FILE *out, int64_t seconds, int64_t micros, const char *name)
{
    normalise(seconds, micros);
    std::fprintf(out, "\t%02d:%02d:%02d.%02d\t%s\n", static_cast<int>(seconds / 3600),
                 static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60),
                 static_cast<int>(micros / 10000), name);
}

} // namespace

void print_shader_profile(FILE *out)
{
    std::fprintf(out, "Shader profile times:\n");
    int64_t total_s = 0, total_us = 0;
    for (Shader *s = first_shader(); s; s = s->next) {
        if (s->prof_seconds <= 0 && s->prof_micros <= 0) continue;
        print_time_line(out, s->prof_seconds, s->prof_micros, s->name);
        total_s += s->prof_seconds;
        total_us += s->prof_micros;
    }
    normalise(total_s, total_us);
    std::fprintf(out, "\t-----------\n");
    print_time_line(out, total_s, total_us, "total shading time");
    std::fprintf(out, "\nIndividual op times:\n");
    OpTime *times = op_times();
    for (int op = 0; op <= shading::MAX_OPCODE; ++op) {
        if (times[op].seconds <= 0 && times[op].micros <= 0) continue;
        const shading::OpName *n = shading::first_op_name(op);
        print_time_line(out, times[op].seconds, times[op].micros, n ? n->name : "?");
    }
}
