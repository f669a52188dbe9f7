// The run loop, the run function of text shaders and the shader profile report.
#include "shading/interp.h"

#include <cstring>

#include "opstack.h"
#include "ri/shader.h"
#include "shading/opmodules.h"
#include "shading/shadingpoint.h"

namespace {

// The innermost run to see the stack fail is the one that failed (the runs
// around it stop too, through no fault of their own).
bool blamed = false;

// The operations the loop runs in place, each with the position of its case
// (every kind but BY_TABLE has one in run_code's switch).
enum Inline : unsigned char {
    BY_TABLE, PUSHV, PUSHF, POPV, POPF, PUSHIF, CPVV, CPFF, MULFC, JUMP, IFZ, IFNZ, RETURN, RETURN_AREA,
    ADDCC, MULCC, MULC, MULFCC, DIVCF, VDOT, NORMALIZE
};
constexpr const char *INLINE_NAMES[] = {nullptr, "pushv", "pushf", "popv", "popf", "pushif", "cpVV",
                                        "cpFF", "mulFc", "jump", "ifz", "ifnz", "return", "return_area",
                                        "addcc", "mulcc", "mulC", "mulFC", "divcf", "vdot", "normalize"};

// By opcode: a dense index, so that the loop's switch is one jump.
struct InlineTable {
    unsigned char kind[shading::MAX_OPCODE + 1] = {};
    constexpr InlineTable()
    {
        for (int k = 1; k < int(sizeof INLINE_NAMES / sizeof INLINE_NAMES[0]); ++k) {
            const int op = shading::op_row(INLINE_NAMES[k]).opcode;
            if (kind[op]) shading::shading_operation_bound_twice();   // two names of one operation
            kind[op] = static_cast<unsigned char>(k);
        }
    }
};
constexpr InlineTable INLINE_OPS;

// The run loop; a bounded one counts its steps (the renderer's does not).
//
// The commonest operations run in place, each case doing what its handler
// does when the stack has room (or holds the words it takes): the stack top
// stays in a register between them, and none of them can fail the stack, so
// only the handlers' runs are followed by the test. An operation the stack
// cannot take goes to its handler, which reports it.
template <bool BOUNDED>
bool run_code(Shader *shader, const uint32_t *code, size_t words, ShaderVars *sv, char *params, long steps)
{
    if (!code || words == 0 || shader->stack_failed) return !shader->stack_failed;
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
        f.base[SEG_GLOBAL] = reinterpret_cast<char *>(sv);
        f.base[SEG_PARAM] = params;
        f.base[SEG_LOCAL] = locals;
        f.shader = shader;
        const uint32_t *const end = f.code_end;
        const uint32_t *pc = code;
        float *const num = st.num;
        int top = st.top;
        auto operand = [&f](uint32_t word) { return operand_address(word, &f); };
        for (;;) {
            if (BOUNDED && --steps < 0) break;
            const unsigned kind = INLINE_OPS.kind[*pc];
            if (kind == BY_TABLE) goto by_table;
            switch (kind) {
            case PUSHV:
                if (top < 3) goto by_table;
                top -= 3;
                std::memcpy(num + top, operand(*++pc), 12);
                break;
            case PUSHF:
                if (top < 1) goto by_table;
                top -= 1;
                std::memcpy(num + top, operand(*++pc), 4);
                break;
            case PUSHIF:
                if (top < 1) goto by_table;
                top -= 1;
                std::memcpy(num + top, ++pc, 4);
                break;
            case POPV:
                if (top + 3 > st.floor) goto by_table;
                std::memcpy(operand(*++pc), num + top, 12);
                top += 3;
                break;
            case POPF:
                if (top + 1 > st.floor) goto by_table;
                std::memcpy(operand(*++pc), num + top, 4);
                top += 1;
                break;
            case CPVV:
                std::memmove(operand(pc[2]), operand(pc[1]), 12);
                pc += 2;
                break;
            case CPFF:
                std::memmove(operand(pc[2]), operand(pc[1]), 4);
                pc += 2;
                break;
            case MULFC: {
                if (top + 3 > st.floor) goto by_table;
                const float *var = reinterpret_cast<const float *>(operand(*++pc));
                for (int i = 0; i < 3; ++i) num[top + i] *= var[0];
                break;
            }
            case JUMP:
                pc = code + (pc[1] >> 2) - 1;
                break;
            case IFZ:
            case IFNZ: {
                if (top + 1 > st.floor) goto by_table;
                uint32_t w;
                std::memcpy(&w, num + top, 4);
                top += 1;
                const bool jumps = (w != 0) == (kind == IFNZ);
                pc = jumps ? code + (pc[1] >> 2) - 1 : pc + 1;
                break;
            }
            // Arithmetic as arithops and mathops compute it; the result takes
            // the place of the deepest input words.
            case ADDCC:
            case MULCC: {
                if (top + 6 > st.floor) goto by_table;
                const Point a = opstack::triple(num + top), b = opstack::triple(num + top + 3);
                const Point r = kind == ADDCC ? Point(a.x + b.x, a.y + b.y, a.z + b.z)
                                              : Point(a.x * b.x, a.y * b.y, a.z * b.z);
                top += 3;
                std::memcpy(num + top, r.data(), 12);
                break;
            }
            case MULC: {
                if (top + 3 > st.floor) goto by_table;
                const float *var = reinterpret_cast<const float *>(operand(*++pc));
                for (int i = 0; i < 3; ++i) num[top + i] = var[i] * num[top + i];
                break;
            }
            case MULFCC: {
                if (top < 3) goto by_table;
                const float *scale = reinterpret_cast<const float *>(operand(pc[1]));
                const Point r = opstack::triple(reinterpret_cast<const float *>(operand(pc[2]))) * scale[0];
                pc += 2;
                top -= 3;
                std::memcpy(num + top, r.data(), 12);
                break;
            }
            case DIVCF: {
                if (top + 4 > st.floor) goto by_table;
                const Point r = opstack::triple(num + top) / num[top + 3];
                top += 1;
                std::memcpy(num + top, r.data(), 12);
                break;
            }
            case VDOT: {
                if (top + 6 > st.floor) goto by_table;
                const float d = dot(opstack::triple(num + top), opstack::triple(num + top + 3));
                top += 5;
                num[top] = d;
                break;
            }
            case NORMALIZE: {
                if (top + 3 > st.floor) goto by_table;
                const Point r = normalize(opstack::triple(num + top));
                std::memcpy(num + top, r.data(), 12);
                break;
            }
            case RETURN:
                goto done;
            case RETURN_AREA:
                if (sv->whichdisp > 0) goto done;
                break;
            default:
                __builtin_unreachable();
            }
            if (++pc >= end) break;
            continue;
        by_table:
            st.top = top;
            f.pc = pc;
            op_handlers[*pc](&f, sv);
            pc = f.pc;
            top = st.top;
            if (__builtin_expect(st.failed(), 0) || ++pc >= end) break;
        }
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
    run_code<false>(shader, code, words, sv, params, 0);
}

// Beside the loop, which it takes inline: lights run it for every point.
int run_compiled_shader(ShaderVars *sv, char *params)
{
    Shader *s = sv->thisshader;
    if (s) run_code<false>(s, s->code.data(), s->code.size(), sv, params, 0);
    return 1;
}

bool run_shader_code_bounded(Shader *shader, const uint32_t *code, size_t words, ShaderVars *sv,
                             char *params, long max_steps)
{
    return run_code<true>(shader, code, words, sv, params, max_steps);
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
