#pragma once

// The glides of a resting engine: a smoother y <- y + (t - y) c toward a fixed
// target, n samples at a time, to the bit as the sample loop steps it.
//
// Where a slow glide stalls (the first step that rounds to nothing) is part
// of the sound, so no closed form will do. But far into a glide the steps
// are a few ulps each, and the same one sample after another: while the
// unrounded step (t - y) c stays within half an ulp of one whole step D,
// every step rounds to D, and k steps move y by exactly k D. Along a glide
// the unrounded step only shrinks (it is monotonic in y), so a leap whose
// first and last steps are checked with the steps' own operations holds for
// every step between. A leap stays inside one binade, where an ulp has one
// size and k D adds up without rounding. Toward a target that moves every
// sample (MATCH's rising gain) nothing is monotonic, so a group of steps is
// taken at once only where each of them was checked (leapAlong).

#include "Simd.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace zelvo::mordavel::glide
{

/** Leaps shorter than this cost more than the steps they replace; a smoother
    that cannot leap takes at least kPlain steps before the next look. */
constexpr int kShortest = 6, kPlain = 8;

/** Steps to take one by one before the next look. The unrounded step falls
    by `shrink` a sample; a leap of kShortest needs it to stay within an ulp
    (2 half) for kShortest samples, so no leap fits until the gap, and with
    it shrink, has fallen by f = kShortest shrink / (2 half). The gap falls by
    1 - c a step: that takes at least (1 - 1 / f) / c steps. */
template <typename V>
ZELVO_INLINE V stepsBeforeLeap (V shrink, V half, V c) noexcept
{
    const V f = 0.5f * static_cast<float> (kShortest) * shrink / half;
    return f > 1.0f ? (1.0f - 1.0f / f) / c : V {};
}

/** The eight lanes folded into one by op (a lane-wise min or max). */
template <typename Op>
ZELVO_INLINE float across (simd::V8 v, Op op) noexcept
{
    simd::V4 r = op (__builtin_shufflevector (v, v, 0, 1, 2, 3), __builtin_shufflevector (v, v, 4, 5, 6, 7));
    r = op (r, __builtin_shufflevector (r, r, 2, 3, 0, 1));
    r = op (r, __builtin_shufflevector (r, r, 1, 0, 3, 2));
    return r[0];
}

/** kPlain steps, or the wait when it is longer, of the n left. */
ZELVO_INLINE int plainSteps (float wait, int n) noexcept
{
    const int least = std::min (n, kPlain);
    return wait > static_cast<float> (least) ? (wait < static_cast<float> (n) ? static_cast<int> (wait) : n) : least;
}

/** Half an ulp of y's binade, or 0 where no leap is made: infinities and
    NaNs, and binades whose ulps come near the denormals (which the audio
    thread flushes). */
ZELVO_INLINE float halfUlp (float y) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &y, sizeof bits);
    const std::uint32_t exponent = (bits >> 23) & 0xFFu;
    if (exponent < 25u || exponent == 0xFFu)
        return 0.0f;
    const std::uint32_t half = (exponent - 24u) << 23;
    float h;
    std::memcpy (&h, &half, sizeof h);
    return h;
}

ZELVO_INLINE bool sameBinade (float a, float b) noexcept
{
    std::uint32_t x, y;
    std::memcpy (&x, &a, sizeof x);
    std::memcpy (&y, &b, sizeof y);
    return ((x ^ y) & 0xFF800000u) == 0; // sign and exponent
}

/** How many of the next n steps from y, all of them `step`, to take at once
    (kShortest or more); or, negated, how many to take one by one before the
    next look. d is the first step unrounded, (t - y) c; step is what it
    rounded to, nonzero (moves: the vector form's mask). */
ZELVO_INLINE int leapLength (float y, float t, float c, float d, float step, bool /*moves*/, int n) noexcept
{
    const float half = halfUlp (y);
    const float size = std::abs (step);
    // Room before the unrounded step falls half an ulp short of the whole
    // one; it shrinks by size c a step. A whole step of 2^15 ulps or more is
    // left alone, so that k D stays exact.
    const float room = (step > 0.0f ? d - step : step - d) + half;
    const float shrink = size * c;
    if (! (shrink > 0.0f && room < 2.0f * half && room > static_cast<float> (kShortest) * shrink && size < 65536.0f * half))
        return -plainSteps (half > 0.0f && shrink > 0.0f ? stepsBeforeLeap (shrink, half, c) : 0.0f, n);
    int k = room < static_cast<float> (n) * shrink ? static_cast<int> (room / shrink) : n;
    for (int tries = 0; tries < 2 && k >= kShortest; ++tries, k -= 1 + k / 8)
    {
        const float last = y + static_cast<float> (k - 1) * step;
        const float dl = (t - last) * c;
        if (std::abs (dl - step) < half && sameBinade (y, y + static_cast<float> (k + 1) * step))
            return k;
    }
    return -plainSteps (0.0f, n);
}

/** leapLength for the lanes of a vector that move: the shortest of their
    leaps, or the longest of their waits. */
ZELVO_INLINE int leapLength (simd::V8 y, simd::V8 t, simd::V8 c, simd::V8 d, simd::V8 step, simd::I8 moves, int n) noexcept
{
    using simd::I8;
    using simd::U8;
    using simd::V4;
    using simd::V8;
    const U8 exponent = ((U8) y >> 23) & 0xFFu;
    const I8 usable = ((I8) exponent >= 25) & ((I8) exponent != 0xFF);
    const V8 half = (V8) ((exponent - 24u) << 23); // read only where usable
    const V8 size = simd::vabs (step);
    const V8 room = (step > 0.0f ? d - step : step - d) + half;
    const V8 shrink = size * c;
    const I8 fits = usable & (shrink > 0.0f) & (room < 2.0f * half) & (room > static_cast<float> (kShortest) * shrink)
                  & (size < 65536.0f * half);
    if (! simd::all (fits | ~moves))
    {
        // A leap waits for every lane that moves.
        const V8 wait = (moves & usable & (shrink > 0.0f)) ? stepsBeforeLeap (shrink, half, c) : V8 {};
        return -plainSteps (across (wait, [] (V4 a, V4 b) { return simd::vmax (a, b); }), n);
    }
    const V8 reach = moves ? room / shrink : simd::splat<V8> (static_cast<float> (n));
    const float nearest = across (reach, [] (V4 a, V4 b) { return simd::vmin (a, b); });
    int k = nearest < static_cast<float> (n) ? static_cast<int> (nearest) : n;
    for (int tries = 0; tries < 2 && k >= kShortest; ++tries, k -= 1 + k / 8)
    {
        const V8 last = y + static_cast<float> (k - 1) * step;
        const V8 dl = (t - last) * c;
        const U8 far = (U8) (y + static_cast<float> (k + 1) * step);
        const I8 holds = (simd::vabs (dl - step) < half) & ((((U8) y ^ far) & 0xFF800000u) == 0u);
        if (simd::all (holds | ~moves))
            return k;
    }
    return -plainSteps (0.0f, n);
}

/** The width<VT> steps from y toward targets that change from one sample to
    the next (one a lane), taken at once when they are all one whole step D:
    each lane checks its own step, from y + l D, with the step's own
    operations. False, with y as it was, when one of them differs. */
template <typename VT>
ZELVO_INLINE bool leapAlong (float& y, VT t, float c) noexcept
{
    constexpr int width = simd::width<VT>;
    const float step = (y + (t[0] - y) * c) - y;
    const float end = y + static_cast<float> (width) * step;
    if (! (std::abs (step) < 65536.0f * halfUlp (y) && sameBinade (y, end)))
        return false;
    VT lane {};
    for (int l = 0; l < width; ++l)
        lane[l] = static_cast<float> (l);
    const VT from = y + lane * step;
    if (! simd::all ((from + (t - from) * c) == from + step))
        return false;
    y = end;
    return true;
}

ZELVO_INLINE bool anyMoves (bool moves) noexcept { return moves; }
ZELVO_INLINE bool anyMoves (simd::I8 moves) noexcept { return simd::any (moves); }

/** y after n steps toward t with coefficient c, as the sample loop takes
    them; it stops at the first step that leaves y as it is, as every later
    one would. For a vector, each lane with its own target and coefficient:
    it stops when a step leaves every lane as it is, and leaps as far as the
    nearest leap of a lane that moves. */
template <typename V>
ZELVO_INLINE V glided (V y, V t, V c, int n) noexcept
{
    while (n > 0)
    {
        const V d = (t - y) * c;
        const V next = y + d;
        const auto moves = next != y;
        if (! anyMoves (moves))
            return next;
        const V step = next - y;
        const int k = leapLength (y, t, c, d, step, moves, n);
        if (k > 0)
        {
            y = y + static_cast<float> (k) * step;
            n -= k;
            continue;
        }
        const int plain = -k;
        y = next;
        for (int j = 1; j < plain; ++j)
            y = y + (t - y) * c;
        n -= plain;
    }
    return y;
}

} // namespace zelvo::mordavel::glide
