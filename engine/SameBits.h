#pragma once

// Bit-for-bit equality of small fixed blocks, inline: the chunk's checks ask
// it several times per chunk, and a libc call costs more than the compare.

#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

#if defined(__x86_64__) || defined(__i386__)
 #include <immintrin.h>
 #define ZELVO_HAS_AVX2_CHECKS 1
#endif

namespace zelvo::mordavel
{

/** True when the first `bytes` bytes of a and b are the same (bytes a multiple of 4). */
inline bool sameBits (const void* a, const void* b, std::size_t bytes) noexcept
{
    const auto* p = static_cast<const unsigned char*> (a);
    const auto* q = static_cast<const unsigned char*> (b);
   #if defined(__SSE2__)
    if (bytes >= 16)
    {
        auto differ = [p, q] (std::size_t at) {
            return _mm_xor_si128 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (p + at)),
                                  _mm_loadu_si128 (reinterpret_cast<const __m128i*> (q + at)));
        };
        // The last 16 bytes are read whole, overlapping the loop's last ones.
        __m128i diff = differ (bytes - 16);
        for (std::size_t i = 0; i + 16 < bytes; i += 16)
            diff = _mm_or_si128 (diff, differ (i));
        return _mm_movemask_epi8 (_mm_cmpeq_epi8 (diff, _mm_setzero_si128())) == 0xffff;
    }
   #endif
    unsigned int rest = 0;
    for (std::size_t i = 0; i + 4 <= bytes; i += 4)
    {
        unsigned int x, y;
        std::memcpy (&x, p + i, 4);
        std::memcpy (&y, q + i, 4);
        rest |= x ^ y;
    }
    return rest == 0;
}

/** True when N bytes at a and at b are the same (N a multiple of 4),
    compared inline: a memo is asked every chunk, and a libc call costs
    more than the compare. Within the AVX2 form it compares 32 bytes at a
    time. */
template <std::size_t N>
inline bool sameBytes (const void* a, const void* b) noexcept
{
    static_assert (N % 4 == 0 && N >= 4, "whole floats");
    const auto* p = static_cast<const unsigned char*> (a);
    const auto* q = static_cast<const unsigned char*> (b);
   #if defined(__SSE2__)
    if constexpr (N >= 16)
    {
        // The last block is read whole, overlapping the one before it.
        __m128i folded;
        if constexpr (N >= 32)
        {
            typedef long long Wide __attribute__ ((vector_size (32)));
            Wide u, v, diff;
            std::memcpy (&u, p + N - 32, sizeof u);
            std::memcpy (&v, q + N - 32, sizeof v);
            diff = u ^ v;
            for (std::size_t i = 0; i + 32 < N; i += 32)
            {
                std::memcpy (&u, p + i, sizeof u);
                std::memcpy (&v, q + i, sizeof v);
                diff |= u ^ v;
            }
            folded = (__m128i) (__builtin_shufflevector (diff, diff, 0, 1) | __builtin_shufflevector (diff, diff, 2, 3));
        }
        else
        {
            __m128i u, v;
            std::memcpy (&u, p + N - 16, sizeof u);
            std::memcpy (&v, q + N - 16, sizeof v);
            folded = _mm_xor_si128 (u, v);
            for (std::size_t i = 0; i + 16 < N; i += 16)
            {
                std::memcpy (&u, p + i, sizeof u);
                std::memcpy (&v, q + i, sizeof v);
                folded = _mm_or_si128 (folded, _mm_xor_si128 (u, v));
            }
        }
        return _mm_movemask_epi8 (_mm_cmpeq_epi8 (folded, _mm_setzero_si128())) == 0xffff;
    }
   #endif
    unsigned long long diff = 0;
    for (std::size_t i = 0; i + 8 <= N; i += 8)
    {
        unsigned long long x, y;
        std::memcpy (&x, p + i, 8);
        std::memcpy (&y, q + i, 8);
        diff |= x ^ y;
    }
    if constexpr (N % 8 != 0)
    {
        unsigned int x, y;
        std::memcpy (&x, p + N - 4, 4);
        std::memcpy (&y, q + N - 4, 4);
        diff |= x ^ y;
    }
    return diff == 0;
}

#if defined(__SSE2__)
/** acc ORed with the XOR of Bytes bytes at a and b, sixteen at a time (the
    last sixteen overlap the ones before: an OR takes a byte twice alike). */
template <std::size_t Bytes>
inline __attribute__ ((always_inline)) __m128i orDiff (__m128i acc, const void* a, const void* b) noexcept
{
    static_assert (Bytes >= 16, "one whole vector at least");
    const auto* p = static_cast<const unsigned char*> (a);
    const auto* q = static_cast<const unsigned char*> (b);
    for (std::size_t i = 0; i + 16 <= Bytes; i += 16)
        acc = _mm_or_si128 (acc, _mm_xor_si128 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (p + i)),
                                                _mm_loadu_si128 (reinterpret_cast<const __m128i*> (q + i))));
    if constexpr (Bytes % 16 != 0)
        acc = _mm_or_si128 (acc, _mm_xor_si128 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (p + Bytes - 16)),
                                                _mm_loadu_si128 (reinterpret_cast<const __m128i*> (q + Bytes - 16))));
    return acc;
}

/** acc ORed with Bytes bytes at a, sixteen at a time (the last sixteen overlap). */
template <std::size_t Bytes>
inline __attribute__ ((always_inline)) __m128i orBits (__m128i acc, const void* a) noexcept
{
    static_assert (Bytes >= 16, "one whole vector at least");
    const auto* p = static_cast<const unsigned char*> (a);
    for (std::size_t i = 0; i + 16 <= Bytes; i += 16)
        acc = _mm_or_si128 (acc, _mm_loadu_si128 (reinterpret_cast<const __m128i*> (p + i)));
    if constexpr (Bytes % 16 != 0)
        acc = _mm_or_si128 (acc, _mm_loadu_si128 (reinterpret_cast<const __m128i*> (p + Bytes - 16)));
    return acc;
}

/** True when every bit of v is zero. */
inline bool noBits (__m128i v) noexcept
{
    return _mm_movemask_epi8 (_mm_cmpeq_epi8 (v, _mm_setzero_si128())) == 0xffff;
}
#endif

#if defined(ZELVO_HAS_AVX2_CHECKS)
/** orDiff for code compiled for AVX2 only, thirty-two bytes at a time. */
template <std::size_t Bytes>
inline __attribute__ ((target ("avx2"), always_inline)) __m256i orDiffAvx2 (__m256i acc, const void* a, const void* b) noexcept
{
    static_assert (Bytes >= 32, "one whole vector at least");
    const auto* p = static_cast<const unsigned char*> (a);
    const auto* q = static_cast<const unsigned char*> (b);
    for (std::size_t i = 0; i + 32 <= Bytes; i += 32)
        acc = _mm256_or_si256 (acc, _mm256_xor_si256 (_mm256_loadu_si256 (reinterpret_cast<const __m256i*> (p + i)),
                                                      _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (q + i))));
    if constexpr (Bytes % 32 != 0)
        acc = _mm256_or_si256 (acc, _mm256_xor_si256 (_mm256_loadu_si256 (reinterpret_cast<const __m256i*> (p + Bytes - 32)),
                                                      _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (q + Bytes - 32))));
    return acc;
}

/** orBits for code compiled for AVX2 only. */
template <std::size_t Bytes>
inline __attribute__ ((target ("avx2"), always_inline)) __m256i orBitsAvx2 (__m256i acc, const void* a) noexcept
{
    static_assert (Bytes >= 32, "one whole vector at least");
    const auto* p = static_cast<const unsigned char*> (a);
    for (std::size_t i = 0; i + 32 <= Bytes; i += 32)
        acc = _mm256_or_si256 (acc, _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (p + i)));
    if constexpr (Bytes % 32 != 0)
        acc = _mm256_or_si256 (acc, _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (p + Bytes - 32)));
    return acc;
}
#endif

#if defined(ZELVO_HAS_AVX2_CHECKS)
/** sameBits for code compiled for AVX2 only (bytes at least 16, a multiple of 4). */
inline __attribute__ ((target ("avx2"), always_inline)) bool sameBitsAvx2 (const void* a, const void* b, std::size_t bytes) noexcept
{
    const auto* p = static_cast<const unsigned char*> (a);
    const auto* q = static_cast<const unsigned char*> (b);
    if (bytes < 32)
    {
        const __m128i diff = _mm_or_si128 (_mm_xor_si128 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (p)),
                                                          _mm_loadu_si128 (reinterpret_cast<const __m128i*> (q))),
                                           _mm_xor_si128 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (p + bytes - 16)),
                                                          _mm_loadu_si128 (reinterpret_cast<const __m128i*> (q + bytes - 16))));
        return _mm_testz_si128 (diff, diff) != 0;
    }
    // The last 32 bytes are read whole, overlapping the loop's last ones.
    __m256i diff = _mm256_xor_si256 (_mm256_loadu_si256 (reinterpret_cast<const __m256i*> (p + bytes - 32)),
                                     _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (q + bytes - 32)));
    for (std::size_t i = 0; i + 32 < bytes; i += 32)
        diff = _mm256_or_si256 (diff, _mm256_xor_si256 (_mm256_loadu_si256 (reinterpret_cast<const __m256i*> (p + i)),
                                                        _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (q + i))));
    return _mm256_testz_si256 (diff, diff) != 0;
}
#endif

} // namespace zelvo::mordavel
