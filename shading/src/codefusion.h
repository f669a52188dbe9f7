// The operations the run loop runs in place and the sequences of them it
// runs as one step: their kinds by opcode, and the pass that marks a
// shader's code with the sequences.
#pragma once
#include <cstdint>
#include <vector>

#include "shading/opmodules.h"

namespace fusion {

// The operations the loop runs in place, each with its place there (every
// kind but BY_TABLE has one in run_code).
enum Inline : unsigned char {
    BY_TABLE, PUSHV, PUSHF, POPV, POPF, PUSHIF, CPVV, CPFF, MULFC, JUMP, IFZ, IFNZ, RETURN, RETURN_AREA,
    ADDCC, MULCC, MULC, MULFCC, DIVCF, VDOT, NORMALIZE, MULVV, MULVF,
    NEGV, FACEFORWARD, REFLECT, LT, CSET, DIVFF, REFRACT, AMBIENT, INLINE_KINDS
};
constexpr const char *INLINE_NAMES[] = {nullptr, "pushv", "pushf", "popv", "popf", "pushif", "cpVV",
                                        "cpFF", "mulFc", "jump", "ifz", "ifnz", "return", "return_area",
                                        "addcc", "mulcc", "mulC", "mulFC", "divcf", "vdot", "normalize",
                                        "mulVV", "mulVF", "negv", "faceforward", "reflect", "lt", "cset",
                                        "divff", "refract", "ambient"};
static_assert(sizeof INLINE_NAMES / sizeof INLINE_NAMES[0] == INLINE_KINDS, "a name for every kind");

// Sequences of operations the loop runs as one, measured the commonest in
// the standard shaders: the code a shader runs has the first opcode of each
// replaced by one of these (beyond the last opcode); the operand words stay
// where they are, so jumps and handlers see the same code.
enum Fused : unsigned char {
    PUSHV_PUSHV,        // pushv a; pushv b
    PUSHV_NORMALIZE,    // pushv a; normalize
    DOT,                // pushv a; pushv b; vdot
    MULFCC_DIVCF,       // mulFC s c; divcf
    MULFC_ADDCC,        // mulFc s; addcc
    MULC_ADDCC,         // mulC c; addcc
    POPV_RETURN,        // popv a; return
    NORMALIZE_TO,       // pushv a; normalize; popv b
    FACEFORWARD_TO,     // pushv a; pushv b; faceforward; popv c
    FACEFORWARD_N_TO,   // pushv a; pushv b; normalize; faceforward; popv c
    REFLECT_PAIR,       // pushv a; pushv b; reflect
    SET_CONSTANT,       // pushif k; cset a
    REFRACT_OF,         // pushf e; pushv a; pushv b; refract
    PUSHV_CALL,         // pushv a; an operation its handler runs
    DIFFUSE_OF,         // pushv a; diffuse
    SPECULAR_OF,        // pushf r; pushv a; pushv b; specular
    ILLUMINATE_FROM,    // pushv a; illuminate1 label
    NEG_NORMALIZE_TO,   // pushv a; normalize; negv; popv b
    LT_IFZ,             // lt; ifz label
    PUSHF_POPF,         // pushf a; popf b
    MULVV_MULCC,        // mulVV a b; mulcc
    TRACE_FROM,         // pushv a; trace
    REFLECT_N_TO,       // pushv a; pushv b; normalize; reflect; popv c
    MULC_TO_RETURN,     // mulC a; popv b; return
    SNE_IFZ,            // pushs a; pushs b; sne; ifz label
    FUSED_KINDS
};
constexpr uint32_t FUSED_OPCODE = shading::MAX_OPCODE + 1;   // the first
constexpr int DISPATCH_SIZE = shading::MAX_OPCODE + 1 + FUSED_KINDS;
// The name of each sequence's first operation, for its handler.
constexpr const char *FUSED_FIRST[] = {
    "pushv", "pushv", "pushv", "mulFC", "mulFc", "mulC", "popv", "pushv", "pushv", "pushv", "pushv",
    "pushif", "pushf", "pushv", "pushv", "pushf", "pushv", "pushv", "lt", "pushf", "mulVV", "pushv",
    "pushv", "mulC", "pushs"};
static_assert(sizeof FUSED_FIRST / sizeof FUSED_FIRST[0] == FUSED_KINDS, "a first operation for every sequence");
struct FusedFirstOpcodes {
    uint32_t opcode[FUSED_KINDS] = {};
    constexpr FusedFirstOpcodes()
    {
        for (int k = 0; k < FUSED_KINDS; ++k)
            opcode[k] = static_cast<uint32_t>(shading::op_row(FUSED_FIRST[k]).opcode);
    }
};
constexpr FusedFirstOpcodes FUSED_FIRST_OPCODES;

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

// The opcode of an inline kind.
inline uint32_t opcode_of(Inline kind)
{
    return static_cast<uint32_t>(shading::op_row(INLINE_NAMES[kind]).opcode);
}

// The code with its sequences fused and a return after its end, so that the
// loop need not test for the end after each operation run in place; the code
// as it stands when it holds a dsoop, whose operand count varies, or
// anything unknown or cut short.
std::vector<uint32_t> fuse_code(const std::vector<uint32_t> &code);

} // namespace fusion
