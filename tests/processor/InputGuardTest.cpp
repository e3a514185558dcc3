/*
 * Feeds blocks holding NaN or infinite samples to zelvo::zeroNonFinite and checks that those
 * samples come back as positive zero while the rest keep their exact bits. The helpers turn floats
 * into bit patterns and back, so that the comparison does not depend on float equality. The list
 * from forms() supplies the wide argument, so both tests run a second time where the engine
 * reports an AVX2 path.
 */
#include "InputGuard.h"

#include "Engine.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
    // As floats, -0.0f equals 0.0f and a NaN differs from itself; comparing the bits avoids both.
    std::uint32_t bitsOf (float x)
    {
        std::uint32_t b;
        std::memcpy (&b, &x, sizeof b);
        return b;
    }

    float fromBits (std::uint32_t b)
    {
        float x;
        std::memcpy (&x, &b, sizeof x);
        return x;
    }

    std::vector<bool> forms()
    {
        if (zelvo::mordavel::Engine::hasAvx2Path())
            return { false, true };
        return { false };
    }
} // namespace

// Each length crosses a vector's or an unrolled group's edge in one of the
// forms; each bad sample sits at an edge, inside, or in the scalar tail.
TEST (InputGuard, EveryNonFiniteSampleBecomesZeroAndNothingElseMoves)
{
    const float bad[] = { std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                          std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
                          fromBits (0x7f800001u), fromBits (0xffffffffu) };
    // Finite values whose exponent bits come closest to all set, and zeros.
    const float good[] = { FLT_MAX, -FLT_MAX, fromBits (0x7f7fffffu), FLT_MIN / 4.0f, -0.0f, 0.0f, 0.25f, -1.0e30f };
    const int lengths[] = { 1, 7, 15, 16, 17, 31, 32, 33, 47, 64, 100, 511 };

    for (const bool wide : forms())
        for (const int n : lengths)
            for (const int at : { 0, 3, 8, 15, 16, 24, 31, 32, 40, n - 1 })
            {
                // Length 1 leaves position 0, tried twice, as 0 and as n - 1.
                if (at >= n)
                    continue;
                for (const float b : bad)
                {
                    // Built anew for each bad value because the call edits its channel in place.
                    std::vector<float> data ((size_t) n);
                    for (int i = 0; i < n; ++i)
                        data[(size_t) i] = good[(size_t) i % std::size (good)];
                    auto expected = data;
                    data[(size_t) at] = b;
                    expected[(size_t) at] = 0.0f;

                    float* const channel[] { data.data() };
                    zelvo::zeroNonFinite (channel, 1, n, wide);
                    for (int i = 0; i < n; ++i)
                        ASSERT_EQ (bitsOf (data[(size_t) i]), bitsOf (expected[(size_t) i]))
                            << "wide " << wide << " length " << n << " bad at " << at << " sample " << i;
                }
            }
}

TEST (InputGuard, EveryChannelAndManyBadSamplesInOneVector)
{
    for (const bool wide : forms())
    {
        std::vector<float> left (70, 0.25f), right (70, std::numeric_limits<float>::quiet_NaN());
        // 70 is not a multiple of 4, 8 or 16, so index 69 lies past the last full vector of those
        // widths, while the right channel fills whole vectors with NaN.
        left[69] = -std::numeric_limits<float>::infinity();
        right[5] = 0.5f;
        float* const channels[] { left.data(), right.data() };
        zelvo::zeroNonFinite (channels, 2, 70, wide);
        for (size_t i = 0; i < 70; ++i)
        {
            ASSERT_EQ (left[i], i == 69 ? 0.0f : 0.25f) << i;
            ASSERT_EQ (right[i], i == 5 ? 0.5f : 0.0f) << i;
        }

        zelvo::zeroNonFinite (channels, 2, 0, wide); // nothing to read or write
    }
}
