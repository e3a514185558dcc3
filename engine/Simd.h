#pragma once

// Vector forms of the engine's maths, written with the compiler's generic
// vectors so that one source serves the plain x86-64 build (SSE2) and the
// AVX2 build (the same functions inlined into code compiled for AVX2, without
// FMA). Each function does, lane by lane, exactly the operations of its
// scalar twin in FastMath.h, so both give the same bits.

#include "FastMath.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

#if defined(__GNUC__)
 // The 32-byte vectors never cross a call: everything here is inlined.
 #pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace zelvo::mordavel::simd
{

using V4 = float __attribute__ ((vector_size (16)));
using I4 = std::int32_t __attribute__ ((vector_size (16)));
using U4 = std::uint32_t __attribute__ ((vector_size (16)));
using V8 = float __attribute__ ((vector_size (32)));
using I8 = std::int32_t __attribute__ ((vector_size (32)));
using U8 = std::uint32_t __attribute__ ((vector_size (32)));

template <typename V>
ZELVO_INLINE V load (const float* p) noexcept
{
    V v;
    std::memcpy (&v, p, sizeof v);
    return v;
}

template <typename V>
ZELVO_INLINE void store (float* p, V v) noexcept
{
    std::memcpy (p, &v, sizeof v);
}

template <typename V>
ZELVO_INLINE V splat (float s) noexcept
{
    return V {} + s;
}

/** True when any lane of a comparison result is set. */
ZELVO_INLINE bool any (I4 m) noexcept
{
   #if defined(__SSE2__)
    return _mm_movemask_ps ((__m128) m) != 0;
   #else
    return (m[0] | m[1] | m[2] | m[3]) != 0;
   #endif
}

ZELVO_INLINE bool any (I8 m) noexcept
{
    return any (__builtin_shufflevector (m, m, 0, 1, 2, 3) | __builtin_shufflevector (m, m, 4, 5, 6, 7));
}

/** All lanes set. */
ZELVO_INLINE bool all (I4 m) noexcept
{
   #if defined(__SSE2__)
    return _mm_movemask_ps ((__m128) m) == 0xF;
   #else
    return (m[0] & m[1] & m[2] & m[3]) == -1;
   #endif
}

ZELVO_INLINE bool all (I8 m) noexcept
{
    return all (__builtin_shufflevector (m, m, 0, 1, 2, 3) & __builtin_shufflevector (m, m, 4, 5, 6, 7));
}

template <typename V> struct Traits;
template <> struct Traits<V4> { using I = I4; using U = U4; };
template <> struct Traits<V8> { using I = I8; using U = U8; };

/** Lanes of a vector type. */
template <typename V>
constexpr int width = static_cast<int> (sizeof (V) / sizeof (float));

/** Square root, lane by lane, correctly rounded like std::sqrt. */
ZELVO_INLINE V4 sqrt (V4 x) noexcept
{
    return (V4) _mm_sqrt_ps ((__m128) x);
}

ZELVO_INLINE V8 sqrt (V8 x) noexcept
{
    const V4 lo = sqrt (__builtin_shufflevector (x, x, 0, 1, 2, 3));
    const V4 hi = sqrt (__builtin_shufflevector (x, x, 4, 5, 6, 7));
    return __builtin_shufflevector (lo, hi, 0, 1, 2, 3, 4, 5, 6, 7);
}

/** std::min and std::max as written: (b < a) ? b : a and (a < b) ? b : a. */
template <typename V>
ZELVO_INLINE V vmin (V a, V b) noexcept
{
    return b < a ? b : a;
}

template <typename V>
ZELVO_INLINE V vmax (V a, V b) noexcept
{
    return a < b ? b : a;
}

/** std::clamp (v, lo, hi): v < lo ? lo : (hi < v ? hi : v). */
template <typename V>
ZELVO_INLINE V vclamp (V v, V lo, V hi) noexcept
{
    return v < lo ? lo : (hi < v ? hi : v);
}

template <typename V>
ZELVO_INLINE V vabs (V v) noexcept
{
    using U = typename Traits<V>::U;
    return (V) ((U) v & 0x7FFFFFFFu);
}

//==============================================================================
/** fast::tanh, lane by lane; the rational form only when a lane needs it. */
template <typename V>
ZELVO_INLINE V tanh (V x) noexcept
{
    const V x2 = x * x;
    V s = splat<V> (62.0f / 2835.0f);
    s = s * x2 - 17.0f / 315.0f;
    s = s * x2 + 2.0f / 15.0f;
    s = s * x2 - 1.0f / 3.0f;
    const V series = x + x * x2 * s;
    const auto small = x2 < 0.0625f;
    if (all (small))
        return series;

    constexpr float limit = 7.90531110763549805f;
    V y = x > limit ? splat<V> (limit) : x;
    y = y < -limit ? splat<V> (-limit) : y;

    const V y2 = y * y;
    V p = splat<V> (-2.76076847742355e-16f);
    p = p * y2 + 2.00018790482477e-13f;
    p = p * y2 - 8.60467152213735e-11f;
    p = p * y2 + 5.12229709037114e-08f;
    p = p * y2 + 1.48572235717979e-05f;
    p = p * y2 + 6.37261928875436e-04f;
    p = p * y2 + 4.89352455891786e-03f;
    p = p * y;

    V q = splat<V> (1.19825839466702e-06f);
    q = q * y2 + 1.18534705686654e-04f;
    q = q * y2 + 2.26843463243900e-03f;
    q = q * y2 + 4.89352518554385e-03f;
    return small ? series : p / q;
}

/** fast::tanh without the branch: both forms always, for arguments that are
    often large (a wrong guess of the branch costs more than the division). */
template <typename V>
ZELVO_INLINE V tanhBoth (V x) noexcept
{
    const V x2 = x * x;
    V s = splat<V> (62.0f / 2835.0f);
    s = s * x2 - 17.0f / 315.0f;
    s = s * x2 + 2.0f / 15.0f;
    s = s * x2 - 1.0f / 3.0f;
    const V series = x + x * x2 * s;
    const auto small = x2 < 0.0625f;

    constexpr float limit = 7.90531110763549805f;
    V y = x > limit ? splat<V> (limit) : x;
    y = y < -limit ? splat<V> (-limit) : y;

    const V y2 = y * y;
    V p = splat<V> (-2.76076847742355e-16f);
    p = p * y2 + 2.00018790482477e-13f;
    p = p * y2 - 8.60467152213735e-11f;
    p = p * y2 + 5.12229709037114e-08f;
    p = p * y2 + 1.48572235717979e-05f;
    p = p * y2 + 6.37261928875436e-04f;
    p = p * y2 + 4.89352455891786e-03f;
    p = p * y;

    V q = splat<V> (1.19825839466702e-06f);
    q = q * y2 + 1.18534705686654e-04f;
    q = q * y2 + 2.26843463243900e-03f;
    q = q * y2 + 4.89352518554385e-03f;
    return small ? series : p / q;
}

/** The integer masks and offsets of exp2 and log2, a vector each. A caller
    may pass them from memory inside its loop: each is then the operand of its
    one instruction, not a register set up (and parked on the stack) before it. */
template <typename U>
struct PowBits
{
    U exponentBits, exponentBias, mantissaBits, oneBits, scaleBias;
};

template <typename U>
alignas (32) inline constexpr PowBits<U> kPowBits { U {} + 0xFFu, U {} + 127u, U {} + 0x007FFFFFu, U {} + 0x3F800000u,
                                                    U {} + (127u - 0x4B400000u) };

/** fast::exp2, lane by lane. */
template <typename V>
ZELVO_INLINE V exp2 (V x, const PowBits<typename Traits<V>::U>& k) noexcept
{
    using U = typename Traits<V>::U;
    x = x > 126.0f ? splat<V> (126.0f) : x;
    x = x < -127.0f ? splat<V> (-127.0f) : x;

    constexpr float shifter = 12582912.0f;
    const V shifted = x + shifter;
    const V whole = shifted - shifter;
    const V f = x - whole;

    const U scaleBits = ((U) shifted + k.scaleBias) << 23;
    const V scale = (V) scaleBits;

    V p = splat<V> (1.52527338040598e-05f);
    p = p * f + 1.54035303933816e-04f;
    p = p * f + 1.33335581464284e-03f;
    p = p * f + 9.61812910762848e-03f;
    p = p * f + 5.55041086648216e-02f;
    p = p * f + 2.40226506959101e-01f;
    p = p * f + 6.93147180559945e-01f;
    p = p * f + 1.0f;
    return p * scale;
}

template <typename V>
ZELVO_INLINE V exp2 (V x) noexcept
{
    return exp2 (x, kPowBits<typename Traits<V>::U>);
}

/** fast::log2, lane by lane. */
template <typename V>
ZELVO_INLINE V log2 (V x, const PowBits<typename Traits<V>::U>& k) noexcept
{
    using I = typename Traits<V>::I;
    using U = typename Traits<V>::U;
    const V guard = x - x;
    x = x > 1.17549435e-38f ? x : splat<V> (1.17549435e-38f);

    U bits = (U) x;
    V exponent = __builtin_convertvector ((I) ((bits >> 23) & k.exponentBits) - (I) k.exponentBias, V);
    bits = (bits & k.mantissaBits) | k.oneBits;
    V m = (V) bits;
    const auto upper = m > 1.41421356f;
    m = upper ? m * 0.5f : m;
    exponent = upper ? exponent + 1.0f : exponent;

    const V z = (m - 1.0f) / (m + 1.0f);
    const V z2 = z * z;
    V p = splat<V> (0.32059118f);
    p = p * z2 + 0.41219580f;
    p = p * z2 + 0.57707409f;
    p = p * z2 + 0.96179669f;
    p = p * z2 + 2.88539008f;
    return exponent + p * z + guard;
}

template <typename V>
ZELVO_INLINE V log2 (V x) noexcept
{
    return log2 (x, kPowBits<typename Traits<V>::U>);
}

/** fast::pow (x > 0). */
template <typename V>
ZELVO_INLINE V pow (V x, V y, const PowBits<typename Traits<V>::U>& k) noexcept
{
    return exp2 (y * log2 (x, k), k);
}

template <typename V>
ZELVO_INLINE V pow (V x, V y) noexcept
{
    return pow (x, y, kPowBits<typename Traits<V>::U>);
}

/** fast::tanHalfPi, lane by lane. */
template <typename V>
ZELVO_INLINE V tanHalfPi (V x) noexcept
{
    const auto upper = x > 0.785398163f;
    const V y = upper ? (1.57079637f - x) - 4.37113883e-08f : x;
    const V z = y * y;
    V p = splat<V> (9.38540185543e-3f);
    p = p * z + 3.11992232697e-3f;
    p = p * z + 2.44301354525e-2f;
    p = p * z + 5.34112807005e-2f;
    p = p * z + 1.33387994085e-1f;
    p = p * z + 3.33331568548e-1f;
    const V t = p * z * y + y;
    return upper ? 1.0f / t : t;
}

} // namespace zelvo::mordavel::simd
