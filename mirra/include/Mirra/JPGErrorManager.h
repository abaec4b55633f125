#pragma once
// JPGErrorManager: libjpeg's standard error manager with a jump buffer. Its error exit jumps back
// with the value 1 to the last setjmp on `m_jumpBuffer`; warnings and trace messages keep
// libjpeg's standard handling. A function that sets the jump point and calls libjpeg must hold
// only plain values, as the jump skips its destructors.
#include <csetjmp>
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

namespace Orvo::Mirra {

struct JPGErrorManager {
    jpeg_error_mgr m_manager; // first: libjpeg's pointer to it is a pointer to this record
    std::jmp_buf m_jumpBuffer;

    // The standard handlers with errorExitHandler as the error exit, for a (de)compressor's `err`.
    jpeg_error_mgr* init();
    static void errorExitHandler(j_common_ptr info);
};

} // namespace Orvo::Mirra
