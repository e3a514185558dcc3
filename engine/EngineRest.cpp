// The rest check and settling, around the sample loop: before a chunk,
// whether its filters have died away so that silent input may skip them
// (Engine::filtersAtRest); after a silent chunk that did not rest, the states
// that have died away below hearing are set to zero (Engine::settle). The
// output stage's own states settle in the sample loop (settleBack).

#include "KernelOutput.h"
#include "SameBits.h"

namespace zelvo::mordavel
{
using namespace kernel;

struct EngineRest
{
    using Chunk = Engine::Chunk;

    /** Which blade states the routing runs: bit b for blade b. */
    static unsigned bladesRun (const dsp::ModuleConstants& m, bool stereo) noexcept
    {
        const FilterStage::Routing r = FilterStage::routingFor (m, stereo);
        unsigned mask = 0;
        for (int p = 0; p < r.packs; ++p)
            for (int lane = 0; lane < 4; ++lane)
                if (r.map[p][lane] >= 0)
                    mask |= 1u << r.map[p][lane];
        return mask;
    }

    /** The filter states that may be set to zero once they have died away:
        the KNIFE blades and the formant banks of the routing, and SPARKS.
        None of them can ring by itself. The KEEP split and the GLASS stages
        are left as they are, however small: a GLASS SCREAM past its
        threshold grows whatever they hold into a tone, as the sample loop
        would. */
    template <typename E, typename Visit>
    ZELVO_INLINE static void visitSettling (E& e, const Chunk& chunk, Visit&& visit) noexcept
    {
        const auto c = static_cast<size_t> (chunk.channels);
        for (size_t ch = 0; ch < c; ++ch)
            for (auto& v : e.sparksFilters[ch])
                visit (v);
        const unsigned mask = bladesRun (chunk.mods, c > 1);
        for (size_t b = 0; b < 4; ++b)
        {
            if ((mask & (1u << b)) == 0)
                continue;
            auto& k = e.knifeBlades[b];
            for (size_t i = 0; i < 2; ++i)
            {
                visit (k.stage1[i]);
                visit (k.stage2[i]);
            }
            for (size_t f = 0; f < 3; ++f)
                for (size_t i = 0; i < 2; ++i)
                {
                    visit (k.formantState[f][i]);
                    visit (e.glassBlades[b].formantState[f][i]);
                }
        }
    }

    /** The GLASS filter stages of the routing ("12 dB" leaves its second stage alone). */
    template <typename Visit>
    ZELVO_INLINE static void visitGlassStages (const Engine& e, const Chunk& chunk, Visit&& visit) noexcept
    {
        const unsigned mask = bladesRun (chunk.mods, chunk.channels > 1);
        for (size_t b = 0; b < 4; ++b)
        {
            if ((mask & (1u << b)) == 0)
                continue;
            const auto& g = e.glassBlades[b];
            for (size_t i = 0; i < 2; ++i)
            {
                visit (g.stage1[i]);
                if (chunk.blades.stone != 0)
                    visit (g.stage2[i]);
            }
        }
    }

    /** Far below anything that can be heard (-180 dBFS): a state this small
        could add at most a -130 dBFS tail through every gain of the engine. */
    static constexpr float kSettled = 1.0e-9f;

    /** True when the KEEP split holds only a remainder far below hearing
        (its first stage is kept twice: both copies must agree). */
    static bool keepSmall (const Engine& e, const Chunk& chunk) noexcept
    {
        for (size_t ch = 0; ch < static_cast<size_t> (chunk.channels); ++ch)
        {
            const auto& k = e.keepFilters[ch];
            for (float v : k)
                if (! (std::abs (v) <= kSettled))
                    return false;
            if (! (k[0] == k[4] && k[1] == k[5]))
                return false;
        }
        return true;
    }

    /** True when every blade and SPARKS state is zero (of either sign). */
    static bool bladesAndSparksZero (const Engine& e) noexcept
    {
        __m128i bits = orBits<sizeof (e.knifeBlades)> (_mm_setzero_si128(), &e.knifeBlades);
        bits = orBits<sizeof (e.glassBlades)> (bits, &e.glassBlades);
        bits = orBits<sizeof (e.sparksFilters)> (bits, &e.sparksFilters);
        return noBits (_mm_and_si128 (bits, _mm_set1_epi32 (0x7fffffff)));
    }

    static bool frontAtRest (const Engine& e, Chunk& chunk) noexcept
    {
        const auto& m = chunk.mods;
        chunk.frontZero = false;
        // A held CRUSH value would sound until the next one is taken.
        if (m.crushEff > 0.0f)
            for (size_t ch = 0; ch < static_cast<size_t> (chunk.channels); ++ch)
                if (e.crushHeld[ch] != 0.0f)
                    return false;
        // Most often every blade and SPARKS state is zero, those the routing
        // leaves alone too; else only those it runs must be.
        bool zero = bladesAndSparksZero (e);
        chunk.frontZero = zero;
        if (! zero)
        {
            zero = true;
            auto isZero = [&zero] (float v) { zero = zero && v == 0.0f; };
            visitSettling (e, chunk, isZero);
            visitGlassStages (e, chunk, isZero);
            if (! zero)
                return false;
        }

        // GLASS, when it may be heard, would take whatever the KEEP split
        // still holds; without GLASS, a remainder there far below hearing
        // only reaches KNIFE, which cannot ring by itself (resting keeps the
        // split itself running until it stands).
        if (e.engineMorph > 0.0f || m.morphTarget > 0.0f)
        {
            for (size_t ch = 0; ch < static_cast<size_t> (chunk.channels); ++ch)
                for (float v : e.keepFilters[ch])
                    zero = zero && v == 0.0f;
            return zero;
        }
        return keepSmall (e, chunk);
    }

    static void settle (Engine& e, const Chunk& chunk) noexcept
    {
        bool front = true;
        visitSettling (e, chunk, [&front] (float v) { front = front && std::abs (v) <= kSettled; });
        if (front)
            visitSettling (e, chunk, [] (float& v) { v = 0.0f; });
        OutputStage::settleBack (e, chunk);
    }
};

bool Engine::filtersAtRest (Chunk& chunk) const noexcept
{
    return EngineRest::frontAtRest (*this, chunk);
}

void Engine::settle (const Chunk& chunk) noexcept
{
    EngineRest::settle (*this, chunk);
}

} // namespace zelvo::mordavel
