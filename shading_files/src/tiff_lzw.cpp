#include "shading_files/tiff_lzw.h"

#include <algorithm>
#include <cstring>

namespace {
const unsigned CODE_CLEAR = 256, CODE_EOI = 257, CODE_FIRST = 258;
const unsigned CODE_LIMIT = 4094;   // the table is full when the next code would be this
const int BITS_MIN = 9;
// Bytes between looks at the compression ratio, which resets the table when it stops improving.
const long CHECK_GAP = 10000;
const int SLOT_BITS = 14;
const unsigned SLOTS = 1u << SLOT_BITS;
// A slot's tag: the table generation above the 20 bits of prefix and byte.
const int KEY_BITS = 20;
const uint32_t GENERATIONS = 1u << (32 - KEY_BITS);

unsigned slot_of(uint32_t tag)
{
    return (tag * 2654435761u) >> (32 - SLOT_BITS);
}

// Lane-wise a - b of the 8-bit (high = 0x80...) or 16-bit (0x8000...) lanes of a word.
uint64_t lanes_minus(uint64_t a, uint64_t b, uint64_t high)
{
    return ((a | high) - (b & ~high)) ^ ((a ^ ~b) & high);
}
} // namespace

TiffLzwStrip::TiffLzwStrip() : slots_(SLOTS, Slot{0, 0}) {}

void TiffLzwStrip::reset_table()
{
    // Tags of older generations are free slots; the tags are cleared only
    // when the generation count wraps.
    if (++generation_ == GENERATIONS) {
        generation_ = 1;
        std::fill(slots_.begin(), slots_.end(), Slot{0, 0});
    }
    next_code_ = CODE_FIRST;
    in_count_ = out_count_ = 0;
    ratio_ = 0;
}

void TiffLzwStrip::begin()
{
    used_ = 0;
    bits_ = 0;
    nbits_held_ = 0;
    prefix_ = -1;
    checkpoint_ = CHECK_GAP;
    width_ = BITS_MIN;
    reset_table();
}

void TiffLzwStrip::put(unsigned code)
{
    bits_ = (bits_ << width_) | code;
    nbits_held_ += width_;
    out_count_ += width_;
    if (out_.size() < used_ + 2) out_.resize(2 * used_ + 16);
    while (nbits_held_ >= 8) {
        nbits_held_ -= 8;
        out_[used_++] = uint8_t(bits_ >> nbits_held_);
    }
}

void TiffLzwStrip::add(const unsigned char *bytes, size_t n)
{
    if (n == 0) return;
    size_t i = 0;
    if (prefix_ < 0) {
        put(CODE_CLEAR);
        prefix_ = bytes[i++];
        ++in_count_;
    }
    // At most one code per byte, and a clear code with it: room for 3 bytes a byte.
    if (out_.size() < used_ + 3 * n + 8) out_.resize(std::max(2 * out_.size(), used_ + 3 * n + 8));
    unsigned char *op = out_.data() + used_;
    uint64_t acc = bits_;
    int held = nbits_held_, width = width_;
    long out_count = out_count_;
    auto put_code = [&](unsigned code) {
        acc = (acc << width) | code;
        held += width;
        out_count += width;
        if (held >= 16) {
            held -= 16;
            op[0] = uint8_t(acc >> (held + 8));
            op[1] = uint8_t(acc >> held);
            op += 2;
        }
    };
    unsigned next_code = next_code_;
    // Bytes coded since the table was started: in_base + i + 1 after byte i.
    long in_base = in_count_ - long(i);
    Slot *slots = slots_.data();
    uint32_t current = generation_ << KEY_BITS;
    // The string matched so far: its code with the table generation above it.
    uint32_t prefix = current | unsigned(prefix_);
    const unsigned char *const end = bytes + n;
    // A new table, starting from byte c at p, announced by a clear code.
    auto restart = [&](const unsigned char *p, unsigned c) __attribute__((always_inline)) {
        next_code_ = next_code;
        reset_table();
        next_code = next_code_;
        current = generation_ << KEY_BITS;
        prefix = current | c;
        in_base = -long(p - bytes) - 1;
        out_count = 0;
        put_code(CODE_CLEAR);
        width = BITS_MIN;
    };
    for (const unsigned char *p = bytes + i; p != end; ++p) {
        const uint32_t tag = uint32_t(*p) << 12 | prefix;
        unsigned s = slot_of(tag);
        if (slots[s].tag == tag) {
            prefix = slots[s].next;
            continue;
        }
        // The byte again from the tag: the usual step above keeps no copy of it.
        const unsigned c = (tag >> 12) & 0xffu;
        // Slots of the current generation are taken; the first other one ends the probe.
        uint32_t t;
        while (((t = slots[s].tag) ^ current) < (1u << KEY_BITS)) {
            if (t == tag) goto found;
            s = (s + 1) & (SLOTS - 1);
        }
        put_code(prefix & 0xfff);
        slots[s].tag = tag;
        slots[s].next = current | next_code++;
        prefix = current | c;
        if (next_code == CODE_LIMIT) {
            restart(p, c);   // the clear code goes at the width of the full table
        } else if (next_code > (1u << width) - 1) {
            ++width;
        } else {
            const long in_count = in_base + long(p - bytes) + 1;
            if (in_count < checkpoint_) continue;
            checkpoint_ = in_count + CHECK_GAP;
            long ratio = in_count > 0x007fffff ? ((out_count >> 8) == 0 ? 0x7fffffff : in_count / (out_count >> 8))
                                               : (in_count << 8) / out_count;
            if (ratio <= ratio_) {
                restart(p, c);
            } else {
                ratio_ = ratio;
            }
        }
        continue;
    found:
        prefix = slots[s].next;
    }
    prefix &= 0xfff;
    prefix_ = int(prefix);
    next_code_ = next_code;
    in_count_ = in_base + long(n);
    out_count_ = out_count;
    width_ = width;
    bits_ = acc;
    nbits_held_ = held;
    used_ = size_t(op - out_.data());
}

void TiffLzwStrip::finish()
{
    if (prefix_ >= 0) {
        put(unsigned(prefix_));
        // The entry the next byte would have made can widen the codes, or fill the table.
        unsigned next = next_code_ + 1;
        if (next == CODE_LIMIT) {
            put(CODE_CLEAR);
            width_ = BITS_MIN;
        } else if (next > (1u << width_) - 1) {
            ++width_;
        }
        prefix_ = -1;
    }
    put(CODE_EOI);
    if (out_.size() < used_ + 2) out_.resize(2 * used_ + 16);
    while (nbits_held_ >= 8) {
        nbits_held_ -= 8;
        out_[used_++] = uint8_t(bits_ >> nbits_held_);
    }
    if (nbits_held_ > 0) out_[used_++] = uint8_t(bits_ << (8 - nbits_held_));
    nbits_held_ = 0;
}

void TiffLzwStrip::difference_row(const unsigned char *row, unsigned char *to, int width, int samples, int bits)
{
    if (bits != 8 && bits != 16) return;
    const size_t bytes = size_t(width) * size_t(samples) * size_t(bits / 8);
    const size_t back = std::min(size_t(samples) * size_t(bits / 8), bytes);
    const uint64_t high = bits == 8 ? 0x8080808080808080u : 0x8000800080008000u;
    std::memcpy(to, row, back);
    // Eight bytes at a time: lanes never straddle a word, as a word starts on a sample.
    size_t i = back;
    for (; i + 8 <= bytes; i += 8) {
        uint64_t a, b;
        std::memcpy(&a, row + i, 8);
        std::memcpy(&b, row + i - back, 8);
        a = lanes_minus(a, b, high);
        std::memcpy(to + i, &a, 8);
    }
    for (; i < bytes; i += size_t(bits / 8)) {
        if (bits == 8) {
            to[i] = uint8_t(row[i] - row[i - back]);
        } else {
            uint16_t a, b;
            std::memcpy(&a, row + i, 2);
            std::memcpy(&b, row + i - back, 2);
            a = uint16_t(a - b);
            std::memcpy(to + i, &a, 2);
        }
    }
}
