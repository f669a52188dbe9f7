// LZW strips of a scanline TIFF file, coded as libtiff codes them (the same
// codes, code widths and table resets, so the same bytes) but with a table
// that costs less per byte. The rows are differenced first when the file
// uses the horizontal predictor.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

class TiffLzwStrip {
public:
    TiffLzwStrip();
    // Starts a strip.
    void begin();
    // Codes n more bytes of the strip.
    void add(const unsigned char *bytes, size_t n);
    // Ends the strip: its bytes are data()[0, size()).
    void finish();
    const unsigned char *data() const { return out_.data(); }
    size_t size() const { return used_; }

    // Horizontal differencing of one row into to: each sample less the same
    // sample of the pixel before it, of bits 8 or 16 (native byte order).
    static void difference_row(const unsigned char *row, unsigned char *to, int width, int samples, int bits);

private:
    void put(unsigned code);
    void reset_table();

    std::vector<unsigned char> out_;   // grown, never shrunk: used_ bytes are the strip's
    size_t used_ = 0;
    uint64_t bits_ = 0;        // codes not yet stored, the oldest bits highest
    int nbits_held_ = 0;
    int width_ = 9;            // bits of the next code
    unsigned next_code_ = 0;   // code of the next table entry
    int prefix_ = -1;          // code of the string matched so far; -1 before the first byte
    long in_count_ = 0, out_count_ = 0, checkpoint_ = 0, ratio_ = 0;
    uint32_t generation_ = 0;
    // A table entry: the generation, byte and prefix code of a string, and
    // the generation and code of the string.
    struct Slot {
        uint32_t tag, next;
    };
    std::vector<Slot> slots_;
};
