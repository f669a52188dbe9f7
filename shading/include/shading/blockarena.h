// A stack of scratch memory for the parameter blocks and neighbour records of
// hit shading: blocks are taken in order and given back to a mark, so a
// nested shading (a shader tracing a ray) takes its blocks above its caller's.
// Chunks are kept once made; nothing is allocated per shading point after the
// first few.
#pragma once
#include <cstddef>
#include <memory>
#include <vector>

class BlockArena {
public:
    struct Mark {
        size_t chunk, used;
    };
    // bytes of memory aligned for any record, valid until release below it.
    // Inline while the chunk being filled has room: every shaded point takes some.
    void *take(size_t bytes)
    {
        bytes = (bytes + 15) & ~static_cast<size_t>(15);
        if (chunk_ < chunks_.size() && used_ + bytes <= chunks_[chunk_].size) {
            void *p = chunks_[chunk_].bytes.get() + used_;
            used_ += bytes;
            return p;
        }
        return take_past_chunk(bytes);
    }
    Mark mark() const { return {chunk_, used_}; }
    void release(const Mark &m)
    {
        chunk_ = m.chunk;
        used_ = m.used;
    }

private:
    // take when the chunk being filled is full or there is none (bytes rounded).
    void *take_past_chunk(size_t bytes);

    static const size_t CHUNK = 64 * 1024;
    struct Chunk {
        std::unique_ptr<unsigned char[]> bytes;
        size_t size;
    };
    std::vector<Chunk> chunks_;
    size_t chunk_ = 0;   // chunk being filled
    size_t used_ = 0;    // bytes of it taken
};

// The arena of hit shading: one object of the program, reached without the
// guard a function's static would check on every call.
extern BlockArena shading_arena_object;
inline BlockArena &shading_arena()
{
    return shading_arena_object;
}
