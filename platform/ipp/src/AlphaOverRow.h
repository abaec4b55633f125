#pragma once
// The row kernels of the in-place over: dst[i] = src[i] over dst[i] for n pixels, with the
// rounding of ippiAlphaComp_8u_AC4IR (ipp.h). The scalar form is the reference; the SSE2 form is
// the x86-64 baseline and the AVX2 form is used where the processor has it. All three give the
// same pixels for every input.
#include <cstddef>
#include <cstdint>

namespace orvo::platform::ipp {

using AlphaOverRow = void (*)(const uint32_t* src, uint32_t* dst, size_t n);

void alphaOverRowScalar(const uint32_t* src, uint32_t* dst, size_t n);
void alphaOverRowSSE2(const uint32_t* src, uint32_t* dst, size_t n);
// Only on a processor with AVX2.
void alphaOverRowAVX2(const uint32_t* src, uint32_t* dst, size_t n);

bool machineHasAVX2();
// The fastest of the kernels above for this processor, chosen once.
AlphaOverRow alphaOverRow();

} // namespace orvo::platform::ipp
