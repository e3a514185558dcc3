// A resting engine's glides leap over runs of equal steps; each leap must
// land on the very float that stepping sample by sample reaches, since where
// a glide stalls is part of the sound.

#include "Engine.h"
#include "Glide.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace zelvo::mordavel;

namespace
{
    float stepped (float y, float t, float c, int n)
    {
        for (int j = 0; j < n; ++j)
            y = y + (t - y) * c;
        return y;
    }

    bool sameBits (float a, float b)
    {
        return std::memcmp (&a, &b, sizeof a) == 0;
    }

    struct Lanes
    {
        float y[8], t[8], c[8];
    };

    // Inlined into each form below. No 32-byte vector crosses a call from the
    // AVX2 form (clang refuses that: the two sides would pass it differently).
    ZELVO_INLINE void glideLanes (const Lanes& l, int n, float* out) noexcept
    {
        simd::store (out, glide::glided (simd::load<simd::V8> (l.y), simd::load<simd::V8> (l.t), simd::load<simd::V8> (l.c), n));
    }

    void vectorPlain (const Lanes& l, int n, float* out)
    {
        glideLanes (l, n, out);
    }

   #if defined(__x86_64__) || defined(__i386__)
    __attribute__ ((target ("avx2"), noinline)) void vectorAvx2 (const Lanes& l, int n, float* out)
    {
        glideLanes (l, n, out);
    }
   #endif

    /** Each lane's glide against its steps, in every compiled form of the vector. */
    std::string vectorMismatch (const Lanes& l, int n)
    {
        alignas (32) float forms[2][8];
        vectorPlain (l, n, forms[0]);
        int count = 1;
       #if defined(__x86_64__) || defined(__i386__)
        if (Engine::hasAvx2Path())
        {
            vectorAvx2 (l, n, forms[1]);
            count = 2;
        }
       #endif
        for (int f = 0; f < count; ++f)
            for (int i = 0; i < 8; ++i)
            {
                const float want = stepped (l.y[i], l.t[i], l.c[i], n);
                if (! sameBits (forms[f][i], want))
                    return (f == 0 ? "plain" : "AVX2") + std::string (" lane ") + std::to_string (i) + ": y " + std::to_string (l.y[i])
                         + " t " + std::to_string (l.t[i]) + " c " + std::to_string (l.c[i]) + " n " + std::to_string (n);
            }
        return {};
    }

    struct GlideCase
    {
        const char* name;
        float y, t, c;
        int n;
        bool leaps; // the case must take a leap
    };

    const std::vector<GlideCase>& glideCases()
    {
        static const std::vector<GlideCase> cases {
            { "MATCH's gain home, a slow glide of many ulps a step", 1.5f, 1.0f, 8.4e-5f, 64, true },
            { "a blade's edge into its stall", 10.6642399f, 10.6637812f, 0.00560297305f, 64, true },
            { "a blade's bite, rising to its stall", 0.399923772f, 0.400000006f, 0.00560297305f, 64, true },
            { "down across a power of two", 1.0f + 20.0f * 0x1p-23f, 0.99f, 1.2e-5f, 64, false },
            { "up across a power of two", 1.0f - 20.0f * 0x1p-24f, 1.01f, 6.0e-6f, 64, false },
            { "onto a power of two", 1.0004f, 1.0f, 2.0e-4f, 64, true },
            { "a coefficient that is a power of two: steps that round from a tie", 1.0f + 4096.0f * 0x1p-23f, 1.0f, 0x1p-12f, 64, false },
            { "negative, toward zero", -0.75f, -0.5f, 3.0e-5f, 64, true },
            { "across zero", -1.0e-3f, 1.0e-3f, 1.0e-4f, 64, false },
            { "a fast glide", 0.0f, 1.0f, 0.3f, 64, false },
            { "a coefficient of one", 0.2f, 0.7f, 1.0f, 64, false },
            { "one sample", 1.5f, 1.0f, 8.4e-5f, 1, false },
            { "already stalled", 1.0f + 3.0f * 0x1p-23f, 1.0f, 1.0e-3f, 64, false },
            { "near the denormals", 1.0e-37f, 2.0e-37f, 1.0e-4f, 64, false },
            { "a target that is not a number", 0.5f, std::numeric_limits<float>::quiet_NaN(), 0.01f, 64, false },
            { "an infinite target", 0.5f, std::numeric_limits<float>::infinity(), 0.01f, 64, false },
            { "a smoother that is not a number", std::numeric_limits<float>::quiet_NaN(), 0.5f, 0.01f, 64, false },
        };
        return cases;
    }

    void checkCases()
    {
        for (const auto& g : glideCases())
        {
            SCOPED_TRACE (g.name);
            EXPECT_TRUE (sameBits (glide::glided (g.y, g.t, g.c, g.n), stepped (g.y, g.t, g.c, g.n)));
            if (g.leaps)
            {
                const float d = (g.t - g.y) * g.c;
                EXPECT_GT (glide::leapLength (g.y, g.t, g.c, d, (g.y + d) - g.y, true, g.n), 0);
            }
            // In a vector: alone, beside a lane that stands, and beside one that moves otherwise.
            Lanes l;
            for (int i = 0; i < 8; ++i)
            {
                l.y[i] = i == 0 || i == 5 ? g.y : 0.25f;
                l.t[i] = i == 0 || i == 5 ? g.t : (i == 3 ? 0.3f : 0.25f);
                l.c[i] = i == 0 || i == 5 ? g.c : 0.00560297305f;
            }
            EXPECT_EQ (vectorMismatch (l, g.n), "");
        }
    }
} // namespace

TEST (Glide, LeapsLandWhereTheStepsDo)
{
    checkCases();
    // The audio thread flushes denormals.
    const juce::ScopedNoDenormals noDenormals;
    checkCases();
}

// Glides of every size, near their targets and far, over binades, with
// coefficients that make ties: scalar and vector, against their steps.
TEST (Glide, RandomGlidesLandWhereTheStepsDo)
{
    std::mt19937 rng (20261217);
    std::uniform_real_distribution<double> u01 (0.0, 1.0);
    auto anywhere = [&] {
        const double magnitude = std::pow (2.0, -30.0 + 50.0 * u01 (rng));
        return static_cast<float> (u01 (rng) < 0.3 ? -magnitude : magnitude);
    };
    auto pick = [&] (float& y, float& t, float& c) {
        t = anywhere();
        if (u01 (rng) < 0.2)
            t = std::ldexp (1.0f, static_cast<int> (-10 + 20 * u01 (rng))) * static_cast<float> (u01 (rng) < 0.3 ? 1.0 : 1.0 + (u01 (rng) - 0.5) * 1.0e-4);
        c = static_cast<float> (std::pow (10.0, -7.0 + 7.0 * u01 (rng)));
        if (u01 (rng) < 0.3)
            c = std::ldexp (static_cast<float> (1 + static_cast<int> (8 * u01 (rng))), -static_cast<int> (1 + 20 * u01 (rng)));
        const double where = u01 (rng);
        if (where < 0.6)
        {
            const float ulp = std::nextafter (std::abs (t), std::numeric_limits<float>::infinity()) - std::abs (t);
            y = static_cast<float> (static_cast<double> (t) + std::pow (10.0, 7.0 * u01 (rng)) * (u01 (rng) < 0.5 ? -1.0 : 1.0) * static_cast<double> (ulp));
        }
        else if (where < 0.8)
        {
            y = t * static_cast<float> (0.5 + u01 (rng));
        }
        else
        {
            y = anywhere();
        }
    };

    int leaps = 0;
    std::string scalarMismatch, laneMismatch;
    for (int i = 0; i < 400000 && scalarMismatch.empty() && laneMismatch.empty(); ++i)
    {
        float y, t, c;
        pick (y, t, c);
        const int n = 1 + static_cast<int> (64 * u01 (rng)) % 64;
        if (! sameBits (glide::glided (y, t, c, n), stepped (y, t, c, n)))
            scalarMismatch = "y " + std::to_string (y) + " t " + std::to_string (t) + " c " + std::to_string (c) + " n " + std::to_string (n);
        const float d = (t - y) * c;
        leaps += y + d != y && glide::leapLength (y, t, c, d, (y + d) - y, true, n) > 0 ? 1 : 0;
        if (i % 8 == 0)
        {
            Lanes l;
            for (int lane = 0; lane < 8; ++lane)
                pick (l.y[lane], l.t[lane], l.c[lane]);
            l.y[1] = y; // two lanes of one glide beside others
            l.t[1] = t;
            l.c[1] = c;
            l.y[2] = y * 1.000001f;
            l.t[2] = t;
            l.c[2] = c;
            laneMismatch = vectorMismatch (l, n);
        }
    }
    EXPECT_EQ (scalarMismatch, "");
    EXPECT_EQ (laneMismatch, "");
    EXPECT_GT (leaps, 40000); // the sweep exercises the leaps, not only the steps
}

// MATCH's gain follows a target that climbs from one sample to the next; a
// group of its steps is taken at once only when each was checked to be the
// same whole step.
TEST (Glide, StepsAfterAMovingTargetLeapOnlyWhenAllAlike)
{
    std::mt19937 rng (17);
    std::uniform_real_distribution<double> u01 (0.0, 1.0);
    int leapt = 0, refused = 0;
    std::string mismatch;
    auto check = [&] (auto vector, float y, const float* targets, float c) {
        using VT = decltype (vector);
        constexpr int width = simd::width<VT>;
        float leaping = y;
        const bool leaps = glide::leapAlong (leaping, simd::load<VT> (targets), c);
        float want = y;
        for (int l = 0; l < width; ++l)
            want = want + (targets[l] - want) * c;
        if (leaps ? ! sameBits (leaping, want) : ! sameBits (leaping, y))
            mismatch = "y " + std::to_string (y) + " c " + std::to_string (c) + " width " + std::to_string (width);
        (leaps ? leapt : refused) += 1;
    };
    for (int i = 0; i < 200000 && mismatch.empty(); ++i)
    {
        // Near its target or far, climbing or falling, slowly or fast; now
        // and then across a power of two.
        const float y = u01 (rng) < 0.2 ? std::ldexp (1.0f, static_cast<int> (-4 + 8 * u01 (rng))) * static_cast<float> (1.0 + (u01 (rng) - 0.5) * 1.0e-5)
                                        : static_cast<float> (0.1 + 1.9 * u01 (rng));
        const float c = static_cast<float> (std::pow (10.0, -6.0 + 5.0 * u01 (rng)));
        const double gap = (u01 (rng) < 0.5 ? -1.0 : 1.0) * std::pow (10.0, -7.0 + 6.0 * u01 (rng));
        const double climb = (u01 (rng) - 0.3) * std::pow (10.0, -9.0 + 5.0 * u01 (rng));
        alignas (32) float targets[8];
        for (int l = 0; l < 8; ++l)
            targets[l] = static_cast<float> (static_cast<double> (y) + gap + climb * l);
        check (simd::V4 {}, y, targets, c);
        check (simd::V8 {}, y, targets, c);
    }
    EXPECT_EQ (mismatch, "");
    EXPECT_GT (leapt, 20000);
    EXPECT_GT (refused, 20000);
}
