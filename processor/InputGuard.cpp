#include "InputGuard.h"

#include <cmath>

#if defined(__x86_64__)
 #include <immintrin.h>
#endif

#if defined(__GNUC__)
 // The 32-byte vectors never cross a call but an inlined one.
 #pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace zelvo
{
namespace
{
    // Rare: kept out of line, so the vector loops stay small.
    [[gnu::noinline, gnu::cold]] void zeroEach (float* data, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
            if (! std::isfinite (data[i]))
                data[i] = 0.0f;
    }

    // Infinity and NaN have every exponent bit set. A channel's vectors are
    // tested together, and only a channel that holds such a sample is looked
    // at sample by sample: a host block's few samples make the fixed cost count.
   #if defined(__x86_64__)
    inline __m128i fullSse2 (const float* p, __m128i exponent) noexcept
    {
        return _mm_cmpeq_epi32 (_mm_and_si128 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (p)), exponent), exponent);
    }

    void zeroSse2 (float* const* channels, int numChannels, int n) noexcept
    {
        const __m128i e = _mm_set1_epi32 (0x7f800000);
        for (int ch = 0; ch < numChannels; ++ch)
        {
            float* const data = channels[ch];
            __m128i hit = _mm_setzero_si128();
            int i = 0;
            for (; i + 4 <= n; i += 4)
                hit = _mm_or_si128 (hit, fullSse2 (data + i, e));
            if (_mm_movemask_epi8 (hit) != 0)
                zeroEach (data, i);
            if (i < n)
                zeroEach (data + i, n - i);
        }
    }

    [[gnu::target ("avx2"), gnu::always_inline]] inline __m256i fullAvx2 (const float* p, __m256i exponent) noexcept
    {
        return _mm256_cmpeq_epi32 (_mm256_and_si256 (_mm256_loadu_si256 (reinterpret_cast<const __m256i*> (p)), exponent), exponent);
    }

    [[gnu::target ("avx2")]] void zeroAvx2 (float* const* channels, int numChannels, int n) noexcept
    {
        const __m256i e = _mm256_set1_epi32 (0x7f800000);
        for (int ch = 0; ch < numChannels; ++ch)
        {
            float* const data = channels[ch];
            __m256i hit = _mm256_setzero_si256();
            int i = 0;
            for (; i + 8 <= n; i += 8)
                hit = _mm256_or_si256 (hit, fullAvx2 (data + i, e));
            if (! _mm256_testz_si256 (hit, hit))
                zeroEach (data, i);
            if (i < n)
                zeroEach (data + i, n - i);
        }
    }
   #endif
} // namespace

void zeroNonFinite (float* const* channels, int numChannels, int n, bool wide) noexcept
{
   #if defined(__x86_64__)
    if (wide)
        zeroAvx2 (channels, numChannels, n);
    else
        zeroSse2 (channels, numChannels, n);
   #else
    (void) wide;
    for (int ch = 0; ch < numChannels; ++ch)
        zeroEach (channels[ch], n);
   #endif
}
} // namespace zelvo
