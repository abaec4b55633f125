#pragma once
// Copying and releasing blocks, for code written for manually counted blocks. A dispatch_block_t
// counts its own references, so a copy is another handle and a release has nothing left to do.
#include <dispatch/block.h>

inline dispatch_block_t Block_copy(const dispatch_block_t& block)
{
    return block;
}
inline void Block_release(const dispatch_block_t&) {}
