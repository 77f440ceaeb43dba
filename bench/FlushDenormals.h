#pragma once

// The processor runs the engine with flush-to-zero and denormals-are-zero; the benches do too.

#if defined(__SSE__) || defined(_M_X64)
 #include <xmmintrin.h>
#endif

namespace velmor::bench
{
inline void flushDenormals() noexcept
{
#if defined(__SSE__) || defined(_M_X64)
    _mm_setcsr (_mm_getcsr() | 0x8040u);
#endif
}
} // namespace velmor::bench
