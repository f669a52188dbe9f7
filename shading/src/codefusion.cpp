// The pass that marks a shader's code with the sequences the run loop runs
// as one step.
#include "codefusion.h"

#include "shading_shaderfile/opnames.h"

namespace fusion {

std::vector<uint32_t> fuse_code(const std::vector<uint32_t> &code)
{
    static const uint32_t pushif = opcode_of(PUSHIF);
    static const uint32_t pushiv = static_cast<uint32_t>(shading::op_row("pushiv").opcode);
    static const uint32_t dsoop = static_cast<uint32_t>(shading::op_row("dsoop").opcode);
    static const uint32_t diffuse = static_cast<uint32_t>(shading::op_row("diffuse").opcode);
    static const uint32_t specular = static_cast<uint32_t>(shading::op_row("specular").opcode);
    static const uint32_t illuminate1 = static_cast<uint32_t>(shading::op_row("illuminate1").opcode);
    static const uint32_t trace = static_cast<uint32_t>(shading::op_row("trace").opcode);
    static const uint32_t pushs = static_cast<uint32_t>(shading::op_row("pushs").opcode);
    static const uint32_t sne = static_cast<uint32_t>(shading::op_row("sne").opcode);
    // Where each operation starts.
    std::vector<size_t> starts;
    for (size_t pc = 0; pc < code.size();) {
        const uint32_t opcode = code[pc];
        const shading::OpName *op = opcode <= shading::MAX_OPCODE ? shading::first_op_name(int(opcode)) : nullptr;
        if (!op || opcode == dsoop) return code;
        starts.push_back(pc);
        pc += 1 + (opcode == pushiv ? 3 : opcode == pushif || op->label ? 1 : op->operands);
        if (pc > code.size()) return code;
    }
    std::vector<uint32_t> fused = code;
    fused.push_back(opcode_of(RETURN));
    auto kind = [&](size_t i) { return i < starts.size() ? Inline(INLINE_OPS.kind[code[starts[i]]]) : BY_TABLE; };
    auto opcode = [&](size_t i) { return i < starts.size() ? code[starts[i]] : 0u; };
    for (size_t i = 0; i < starts.size(); ++i) {
        const size_t at = starts[i];
        int k = -1;
        switch (kind(i)) {
        case PUSHV:
            if (kind(i + 1) == PUSHV) {
                const Inline next = kind(i + 2);
                if (next == VDOT) k = DOT;
                else if (next == REFLECT) k = REFLECT_PAIR;
                else if (next == FACEFORWARD && kind(i + 3) == POPV) k = FACEFORWARD_TO;
                else if (next == NORMALIZE && kind(i + 3) == FACEFORWARD && kind(i + 4) == POPV) k = FACEFORWARD_N_TO;
                else if (next == NORMALIZE && kind(i + 3) == REFLECT && kind(i + 4) == POPV) k = REFLECT_N_TO;
                // The second push goes with the operation after it.
                else if (opcode(i + 2) != trace && opcode(i + 2) != diffuse && opcode(i + 2) != illuminate1)
                    k = PUSHV_PUSHV;
            } else if (kind(i + 1) == NORMALIZE) {
                if (kind(i + 2) == POPV) k = NORMALIZE_TO;
                else if (kind(i + 2) == NEGV && kind(i + 3) == POPV) k = NEG_NORMALIZE_TO;
                else k = PUSHV_NORMALIZE;
            } else if (opcode(i + 1) == diffuse) {
                k = DIFFUSE_OF;
            } else if (opcode(i + 1) == illuminate1) {
                k = ILLUMINATE_FROM;
            } else if (opcode(i + 1) == trace) {
                k = TRACE_FROM;
            } else if (i + 1 < starts.size() && kind(i + 1) == BY_TABLE) {
                k = PUSHV_CALL;
            }
            break;
        case PUSHF:
            if (kind(i + 1) == PUSHV && kind(i + 2) == PUSHV) {
                if (kind(i + 3) == REFRACT) k = REFRACT_OF;
                else if (opcode(i + 3) == specular) k = SPECULAR_OF;
            } else if (kind(i + 1) == POPF) {
                k = PUSHF_POPF;
            }
            break;
        case LT: if (kind(i + 1) == IFZ) k = LT_IFZ; break;
        case BY_TABLE:
            if (opcode(i) == pushs && opcode(i + 1) == pushs && opcode(i + 2) == sne && kind(i + 3) == IFZ)
                k = SNE_IFZ;
            break;
        case MULVV: if (kind(i + 1) == MULCC) k = MULVV_MULCC; break;
        case PUSHIF: if (kind(i + 1) == CSET) k = SET_CONSTANT; break;
        case MULFCC: if (kind(i + 1) == DIVCF) k = MULFCC_DIVCF; break;
        case MULFC: if (kind(i + 1) == ADDCC) k = MULFC_ADDCC; break;
        case MULC:
            if (kind(i + 1) == ADDCC) k = MULC_ADDCC;
            else if (kind(i + 1) == POPV && kind(i + 2) == RETURN) k = MULC_TO_RETURN;
            break;
        case POPV: if (kind(i + 1) == RETURN) k = POPV_RETURN; break;
        default: break;
        }
        if (k >= 0) fused[at] = FUSED_OPCODE + static_cast<uint32_t>(k);
    }
    return fused;
}

} // namespace fusion
