// The bytes of a given value among 64 at a time, as a mask (bit i for byte i), with
// SSE2 where the machine has it: the searches of the block copies that look at every
// byte of megabytes of text for a few values.
#pragma once
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform {

// A bit for each of the 64 bytes at p that is c.
inline uint64_t bytes_equal_64(const char* p, char c) {
#if defined(__SSE2__)
    const __m128i v = _mm_set1_epi8(c);
    uint64_t m = 0;
    for (int i = 0; i < 4; ++i) {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
        m |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(b, v)))) << (16 * i);
    }
    return m;
#else
    uint64_t m = 0;
    for (int i = 0; i < 64; ++i) m |= uint64_t(p[i] == c) << i;
    return m;
#endif
}

}   // namespace platform
