#pragma once

// Single-precision maths for the per-sample paths. Each form is accurate to a
// few parts in 10^7 over the ranges the engine uses, lets a NaN through (so the
// engine's guard still sees a blown-up state) and never converts a float to an
// integer, so no input can reach undefined behaviour.

#include <cstdint>
#include <cstring>

#if defined(__GNUC__) || defined(__clang__)
 #define ZELVO_INLINE inline __attribute__ ((always_inline))
#else
 #define ZELVO_INLINE inline
#endif

// GCC's SLP vectoriser packs unrelated scalars of the AVX2 loops into pairs
// that it spills every sample; clang has no such switch and needs none.
#if defined(__GNUC__) && ! defined(__clang__)
 #define ZELVO_NO_SLP optimize ("no-tree-slp-vectorize")
#else
 #define ZELVO_NO_SLP unused
#endif

namespace zelvo::mordavel::fast
{

/** tanh, exact to about 2e-7 absolute; +-inf give +-1. */
ZELVO_INLINE float tanh (float x) noexcept
{
    // Small arguments, the usual case of the state limiters: a short odd
    // series without a division keeps the filters' feedback loops short.
    const float x2 = x * x;
    if (x2 < 0.0625f)
    {
        float s = 62.0f / 2835.0f;
        s = s * x2 - 17.0f / 315.0f;
        s = s * x2 + 2.0f / 15.0f;
        s = s * x2 - 1.0f / 3.0f;
        return x + x * x2 * s;
    }

    // Otherwise a rational form.
    constexpr float limit = 7.90531110763549805f;
    // Written so that a NaN fails both tests and passes through.
    x = x > limit ? limit : x;
    x = x < -limit ? -limit : x;

    const float y2 = x * x;
    float p = -2.76076847742355e-16f;
    p = p * y2 + 2.00018790482477e-13f;
    p = p * y2 - 8.60467152213735e-11f;
    p = p * y2 + 5.12229709037114e-08f;
    p = p * y2 + 1.48572235717979e-05f;
    p = p * y2 + 6.37261928875436e-04f;
    p = p * y2 + 4.89352455891786e-03f;
    p = p * x;

    float q = 1.19825839466702e-06f;
    q = q * y2 + 1.18534705686654e-04f;
    q = q * y2 + 2.26843463243900e-03f;
    q = q * y2 + 4.89352518554385e-03f;
    return p / q;
}

/** 2^x, relative error about 2e-7; x is limited to 126 above, and results
    that would be denormal (x below about -126.5) are 0. */
ZELVO_INLINE float exp2 (float x) noexcept
{
    x = x > 126.0f ? 126.0f : x;
    x = x < -127.0f ? -127.0f : x; // rounds to -127, whose scale below is 0

    // Adding 1.5 * 2^23 rounds x to a whole number held in the low mantissa bits.
    constexpr float shifter = 12582912.0f;
    const float shifted = x + shifter;
    const float whole = shifted - shifter;
    const float f = x - whole; // -0.5 .. 0.5

    std::uint32_t bits;
    std::memcpy (&bits, &shifted, sizeof bits);
    const std::uint32_t scaleBits = (bits - 0x4B400000u + 127u) << 23;
    float scale;
    std::memcpy (&scale, &scaleBits, sizeof scale);

    // Taylor series of e^(f ln 2), seven terms.
    float p = 1.52527338040598e-05f;
    p = p * f + 1.54035303933816e-04f;
    p = p * f + 1.33335581464284e-03f;
    p = p * f + 9.61812910762848e-03f;
    p = p * f + 5.55041086648216e-02f;
    p = p * f + 2.40226506959101e-01f;
    p = p * f + 6.93147180559945e-01f;
    p = p * f + 1.0f;
    return p * scale;
}

/** log2 of a positive, normal x to about 1e-7 absolute; NaN and inf give NaN. */
ZELVO_INLINE float log2 (float x) noexcept
{
    const float guard = x - x; // 0, or NaN for NaN and inf
    x = x > 1.17549435e-38f ? x : 1.17549435e-38f;

    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    float exponent = static_cast<float> (static_cast<int> ((bits >> 23) & 0xFFu) - 127);
    bits = (bits & 0x007FFFFFu) | 0x3F800000u;
    float m;
    std::memcpy (&m, &bits, sizeof m); // 1 .. 2
    if (m > 1.41421356f)
    {
        m *= 0.5f;
        exponent += 1.0f;
    }

    // log2 m = 2 / ln 2 * atanh z, z = (m - 1) / (m + 1), |z| < 0.172.
    const float z = (m - 1.0f) / (m + 1.0f);
    const float z2 = z * z;
    float p = 0.32059118f;         // 2 / (9 ln 2)
    p = p * z2 + 0.41219580f;      // 2 / (7 ln 2)
    p = p * z2 + 0.57707409f;      // 2 / (5 ln 2)
    p = p * z2 + 0.96179669f;      // 2 / (3 ln 2)
    p = p * z2 + 2.88539008f;      // 2 / ln 2
    return exponent + p * z + guard;
}

/** x^y for x > 0. */
ZELVO_INLINE float pow (float x, float y) noexcept
{
    return exp2 (y * log2 (x));
}

/** tan for 0 <= x < pi / 2, relative error about 2e-7. */
ZELVO_INLINE float tanHalfPi (float x) noexcept
{
    // Above pi/4 use tan x = 1 / tan (pi/2 - x); pi/2 in two parts keeps the
    // small difference exact.
    const bool upper = x > 0.785398163f;
    const float y = upper ? (1.57079637f - x) - 4.37113883e-08f : x;
    const float z = y * y;
    float p = 9.38540185543e-3f;
    p = p * z + 3.11992232697e-3f;
    p = p * z + 2.44301354525e-2f;
    p = p * z + 5.34112807005e-2f;
    p = p * z + 1.33387994085e-1f;
    p = p * z + 3.33331568548e-1f;
    const float t = p * z * y + y;
    return upper ? 1.0f / t : t;
}

} // namespace zelvo::mordavel::fast
