// The scene's tick: levels, transients and the geometry the painter draws.

#include "AnimaScene.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace zelvo::anima
{
namespace
{
    // Clouds and step levels share one index: cloud i reads stepLevels[i], an array of sixteen, so
    // this count can't grow on its own.
    constexpr int kClouds = 16;
    constexpr int kRidges = 24;
    constexpr int kRidgePoints = 64;

    /** Moves value towards target by a share of the distance (at most all of it). */
    inline void approach (float& value, float target, float share) noexcept
    {
        // The cap keeps a long tick from overshooting: a rate of 12 over 0.2 s gives a share of
        // 2.4, which is cut to 1 and lands exactly on the target.
        value += std::min (share, 1.0f) * (target - value);
    }
} // namespace

float Scene::nextChance()
{
    return chance ? chance() : random.nextFloat();
}

void Scene::update (const mordavel::EngineView& view, const std::array<float, 64>& edgeSteps,
                    float pulse, float dt, float w, float h)
{
    step (view, edgeSteps, pulse, dt, w, h);
    settleGeometry();
}

void Scene::step (const mordavel::EngineView& view, const std::array<float, 64>& edgeSteps,
                  float pulse, float dt, float w, float h)
{
    const bool frozen = view.freeze > 0.5f;
    const bool glass = view.morph >= 0.5f;
    const float bite = view.bite;
    // A tick of no length still counts as a thirtieth of a second for the meter, the glitch and
    // the flash, so these go on decaying; the step levels, the clock and the energy use dt as it
    // is and stand still.
    const float d2 = dt != 0.0f ? dt : 1.0f / 30.0f;

    // 1. Targets of the shown page's sixteen steps.
    const int sounding = view.steps[0];
    // Integer division finds the first step of the sounding page: step 21 gives 16, so the clouds
    // stand for steps 16 to 31.
    const int base = 16 * (sounding / 16);
    const int length = std::min (view.lengths[0], 64);
    std::array<float, kClouds> target {};
    for (int i = 0; i < kClouds; ++i)
    {
        const int step = base + i;
        // Steps past the pattern's end keep a target of 0, so their clouds fade out instead of
        // vanishing.
        if (step < 0 || step >= length)
            continue;
        const float bonus = (step == sounding && view.running) ? 0.2f + 0.25f * pulse : 0.0f;
        // An edge value of 1 gives 0.34 at rest; on the sounding step, at full pulse, it gives
        // 0.34 + 0.45 = 0.79.
        target[static_cast<size_t> (i)] = std::clamp (0.3f * edgeSteps[static_cast<size_t> (step)] + 0.04f + bonus, 0.0f, 1.0f);
    }

    // 2, 3. Meter and energy targets; the picture's proportions.
    const float x = std::clamp (1.4f * view.wetMeter, 0.0f, 1.0f);
    const float energy = std::clamp (0.15f + 0.55f * bite + 0.2f * pulse, 0.0f, 1.0f);
    horizonFrac = 0.72f;
    sunFrac = 0.17f;
    fragility = glass ? 0.25f + 0.35f * (view.stone == 2 ? bite : 0.0f) : 0.15f;

    // 4 to 7. Smoothing, clock, geometry frame.
    for (size_t i = 0; i < static_cast<size_t> (kClouds); ++i)
    {
        // Levels rise fast and sink slowly: at 30 ticks a second a cloud covers 40% of the way up
        // per tick, but only about 8% of the way down.
        const float rate = target[i] > stepLevels[i] ? 12.0f : 2.5f;
        approach (stepLevels[i], target[i], rate * dt);
    }
    if (! frozen)
        clock += static_cast<double> (dt);
    approach (level, energy, 4.0f * dt);
    area = { 0.0f, 0.0f, w, h };
    horizonY = std::round (horizonFrac * h);
    // Counted before the meter is read, so the first two ticks see 1 and 2 and take the meter
    // straight from the input; sound already playing at the start is then no transient.
    ++frame;

    // 8, 9. Transients tear the picture and may invert it; both decay.
    if (frame <= 2)
        meter = x;
    else
    {
        // The jump is measured against the meter of earlier ticks, so the meter may follow x only
        // afterwards. With the meter at 0.3, x must pass 0.63; above a meter of about 0.495 the
        // threshold exceeds 1, which x can't reach.
        if (! frozen && x > 1.9f * meter + 0.06f)
        {
            const float k = 0.5f * x + 0.5f;
            // Taking the larger value lets a weak hit during a strong glitch leave it as it is. At
            // fragility 0.6 and x = 1 the strength is 0.96 and the chance of a flash 0.15.
            glitch = std::max (glitch, std::clamp (1.6f * fragility, 0.0f, 1.0f) * k);
            if (0.25f * fragility * k > nextChance())
                flash = 1.0f;
        }
        approach (meter, x, 3.0f * d2);
    }
    // Decay also applies in the tick that set the values. At 30 ticks a second a flash goes from 1
    // to 0.6 at once and to 0.2 on the next tick, so the picture is inverted for a single tick; a
    // glitch of 1 lasts 0.4 s.
    glitch = std::max (glitch - 2.5f * d2, 0.0f);
    flash = std::max (flash - 12.0f * d2, 0.0f);

    // 10. Hold the geometry while frozen or inside a burst (a stutter).
    bool rebuild = points.empty() && ! shapePending;
    // While frozen, a rebuild is due only if there are no points yet and none is pending, so a
    // scene that starts frozen still gets its picture.
    if (! frozen)
    {
        if (burst > 0)
            --burst;
        else
        {
            const float c = std::clamp (glitch + 0.08f * fragility, 0.0f, 1.5f);
            const float p = c > 1.5f ? 0.075f : 0.05f * c;
            // The tick that starts a burst still rebuilds; the geometry is then held for the next
            // 2 to 6 ticks.
            if (p > nextChance())
                burst = 2 + random.nextInt (5);
            rebuild = true;
        }
    }

    // 11 to 13, taken now and built for the next frame painted.
    if (rebuild && w >= 4.0f && h >= 4.0f)
    {
        // The values go in the order of Shape's members. They are copied after this tick's
        // smoothing and decay, and a later rebuild simply replaces a snapshot that hasn't been
        // built, so skipped frames cost no geometry.
        shape = { stepLevels, clock, level, horizonY, glitch, fragility, w, h, frame };
        shapePending = true;
    }

    // 14. The sun stands where the curve's cut point is.
    const float cutoff = view.coarse.cutoffHz;
    // A logarithmic scale over three decades: 20 Hz gives 0, 200 Hz a third and 20 kHz 1, before
    // the limits keep the sun off the edges. Cutoffs of 20 Hz or less count as 20, so the
    // logarithm never sees zero or a negative number.
    const float t = std::clamp (std::log10 (cutoff > 20.0f ? cutoff / 20.0f : 1.0f) / 3.0f, 0.05f, 0.95f);
    sunCentre = { w * t, h * horizonFrac - 3.0f };
}

void Scene::settleGeometry()
{
    if (! shapePending)
        return;
    shapePending = false;
    // buildStrands appends, so both lists must be emptied first; clearing keeps their capacity for
    // the next build. buildRidges overwrites its rows in place and needs no clearing.
    strands.clear();
    points.clear();
    buildStrands (shape);
    buildRidges (shape);
}

void Scene::buildStrands (const Shape& s)
{
    const float halfPi = juce::MathConstants<float>::halfPi;
    const float w = s.w;
    // Noise coordinates are measured in this share of the width, so the bends of the strands scale
    // with the scene.
    const float field = 0.22f * w;
    const float drift = static_cast<float> (0.08 * s.clock);

    for (int i = 0; i < kClouds; ++i)
    {
        const auto ui = static_cast<std::uint32_t> (i);
        const float l = s.stepLevels[static_cast<size_t> (i)];
        // The level sets both the number of strands, n + 6, and their length, m + 17 points: level
        // 0 gives 6 strands of 17 points, level 1 gives 40 of 31.
        const int n = static_cast<int> (34.0f * l);
        const int m = static_cast<int> (14.0f * l);
        const int count = m + 17;
        const auto cloud = puff (i);

        const float a0 = 1.4f * (hash3 (ui, 1u, 1u) - 0.5f)
                       + 0.15f * static_cast<float> (std::sin (0.1 * s.clock + static_cast<double> (i)));
        const juce::Point<float> d { std::cos (a0), std::sin (a0) };
        const juce::Point<float> nrm { -d.y, d.x };
        const juce::Point<float> centre { 0.5f * w + 0.42f * w * cloud.x, 0.42f * s.horizonY + 0.3f * s.horizonY * cloud.y };
        const float size = 0.3f * s.horizonY * (0.45f * cloud.r + 0.1f) * (0.7f * l + 0.5f);
        // Each cloud samples its own plane of the noise, 0.37 apart from its neighbour's, and time
        // moves all the planes along the third axis, so the strands bend slowly without jumping.
        const PlaneNoise noise (drift + 0.37f * static_cast<float> (i), 2);

        // Four strands at a time, each on its own: their noise is worked out
        // together, and one strand's wait on its noise hides another's.
        constexpr int kLanes = 4;
        struct Lane
        {
            juce::Point<float> p;
            float a = 0.0f, intensity = 0.0f, o = 0.0f;
            bool rising = false;
            int tear = 0;
            size_t first = 0;
        };
        for (int j0 = 0; j0 <= n + 5; j0 += kLanes)
        {
            const int lanes = std::min (kLanes, n + 6 - j0);
            const size_t base = points.size();
            // This may move the storage, so lanes remember an index into points, not a pointer.
            points.resize (base + static_cast<size_t> (lanes * count));
            std::array<Lane, kLanes> lane;
            for (int q = 0; q < kLanes; ++q)
            {
                // Spare lanes follow the last strand and are left unused.
                const int j = j0 + std::min (q, lanes - 1);
                auto& strand = lane[static_cast<size_t> (q)];
                const auto uj = static_cast<std::uint32_t> (j);
                // The sum of two uniform values less 1 lies in -1..1 and is likeliest near 0,
                // which packs strands towards the cloud's middle line and thins them outwards.
                const float tri = hash3 (ui, uj, 2u) + hash3 (ui, uj, 3u) - 1.0f;
                strand.a = a0 + 0.35f * (hash3 (ui, uj, 5u) - 0.5f);
                strand.rising = s.level > 0.05f && hash3 (ui, uj, 6u) < 0.3f * s.level;

                // Torn strands flicker: the choice changes every second tick.
                strand.tear = m + 17;
                if (hash3 (ui, uj, 9u + s.frame / 2) < 0.5f)
                    strand.tear = static_cast<int> (hash3 (ui, uj, 8u) * static_cast<float> (m + 16));

                strand.intensity = j % 9 == 0 ? 0.55f * l + 0.3f : 0.3f * l + 0.08f;
                // The walk starts half its length behind the centre: m + 16 steps of 4 units make
                // 4 * (m + 16), so it backs off by 2 * (m + 16). At m = 14 that is 60 of 120
                // units.
                strand.p = centre + d * (-2.0f * static_cast<float> (m + 16) + 0.21f * w * cloud.r * (hash3 (ui, uj, 4u) - 0.5f))
                         + nrm * (tri * size);
                strand.first = base + static_cast<size_t> (std::min (q, lanes - 1) * count);
            }

            for (int k = 0; k < count; ++k)
            {
                // The first point stays where the strand starts.
                if (k > 0)
                {
                    std::array<float, kLanes> u {}, v {}, n2 {};
                    for (size_t q = 0; q < kLanes; ++q)
                    {
                        u[q] = lane[q].p.x / field;
                        v[q] = 1.6f * lane[q].p.y / field;
                    }
                    noise.four (u.data(), v.data(), n2.data());
                    for (size_t q = 0; q < static_cast<size_t> (lanes); ++q)
                    {
                        float theta = 3.2f * (n2[q] - 0.5f) + lane[q].a;
                        // Upwards is -pi/2 because y grows downwards. The turn covers a share of
                        // the remaining angle, about half of it at level 0.9, so the noise still
                        // shows.
                        if (lane[q].rising)
                            theta += 0.55f * s.level * (-halfPi - theta);
                        lane[q].p += juce::Point<float> (std::cos (theta), std::sin (theta)) * 4.0f;
                    }
                }
                for (size_t q = 0; q < static_cast<size_t> (lanes); ++q)
                {
                    auto& strand = lane[q];
                    // From this point on the whole rest of the strand is shifted. The offset is
                    // added only to the stored point, never to p, so the walk and its noise are
                    // the same with or without a tear.
                    if (k == strand.tear)
                        strand.o = jitterOf (strand.p.y, s.h, s.glitch, s.fragility, s.frame);
                    points[strand.first + static_cast<size_t> (k)] = { strand.p.x + strand.o, strand.p.y };
                }
            }
            // Strands are recorded after the walk because the offset is known only then.
            for (size_t q = 0; q < static_cast<size_t> (lanes); ++q)
                strands.push_back ({ static_cast<int> (lane[q].first), count, lane[q].intensity, std::abs (lane[q].o) > 4.0f });
        }
    }
}

void Scene::buildRidges (const Shape& s)
{
    const float w = s.w, h = s.h;
    ridges.resize (static_cast<size_t> (kRidges));
    // Rows travel 0.6 of a spacing per second. When the fraction wraps to 0 the whole part grows
    // by one, so row r + 1 takes over both the place and the terrain that row r had, and no jump
    // is seen.
    const double travelled = 0.6 * s.clock;
    const double ip = std::floor (travelled);
    const auto fp = static_cast<float> (travelled - ip);
    // Rows keep their terrain as they move: it is addressed by row - ip.
    const auto rowBase = static_cast<std::int64_t> (ip);
    const float depthRange = h - s.horizonY + 30.0f, below = h - s.horizonY;

    // The terrain's noise depends only on where a point lies along its row
    // and on the row's place in the terrain, which changes every second
    // or two: kept until then.
    if (terrain.size() != static_cast<size_t> (kRidges * kRidgePoints) || terrainBase != rowBase)
    {
        terrain.resize (static_cast<size_t> (kRidges * kRidgePoints));
        const PlaneNoise noise (3.1f, 3);
        for (int r = 0; r < kRidges; ++r)
        {
            const float terrainRow = 0.3f * static_cast<float> (static_cast<std::int64_t> (r) - rowBase);
            for (int k = 0; k < kRidgePoints; ++k)
            {
                const float u = static_cast<float> (k) / 63.0f;
                terrain[static_cast<size_t> (r * kRidgePoints + k)] = std::pow (noise (4.0f * u, terrainRow), 1.6f);
            }
        }
        terrainBase = rowBase;
    }

    for (int r = 0; r < kRidges; ++r)
    {
        auto& ridge = ridges[static_cast<size_t> (r)];
        ridge.resize (static_cast<size_t> (kRidgePoints));

        // Negative row numbers wrap to large unsigned ones; the same terrain row still gets the
        // same number as it moves, so its hashed heights travel with it.
        const auto row = static_cast<std::uint32_t> (static_cast<std::int64_t> (r) - rowBase);
        const float z = (fp + static_cast<float> (r)) / static_cast<float> (kRidges);
        // Squaring the depth crowds the far rows at the horizon: halfway through the rows the
        // ridge is only a quarter of the way down. The extra 30 units carry the nearest rows past
        // the lower edge.
        const float y0 = s.horizonY + depthRange * z * z;
        const float o = jitterOf (y0, h, s.glitch, s.fragility, s.frame);
        const float amp = (0.05f + 0.55f * z) * below;
        const float widen = 1.6f * z + 0.9f;

        for (int k = 0; k < kRidgePoints; ++k)
        {
            const float u = static_cast<float> (k) / 63.0f;
            const float x = 0.5f * w + (u - 0.5f) * w * widen;
            const float rough = terrain[static_cast<size_t> (r * kRidgePoints + k)];
            const float e = std::min (std::abs (2.0f * x / w - 1.0f), 1.0f);
            // Left half: steps 0..7 from the centre outwards; right half 8..15.
            const float fs = 8.0f * e + (x < 0.5f * w ? 0.0f : 8.0f) - 0.5f;
            // The clamp is needed at both ends: the centre's -0.5 rounds to -1 and the right
            // edge's 15.5 to 16.
            const int si = std::clamp (static_cast<int> (std::round (fs)), 0, 15);
            // The bump is half the step's level at the middle of its stretch and falls to about
            // 0.14 of the level half a step away.
            const float bump = std::exp (-5.0f * (fs - static_cast<float> (si)) * (fs - static_cast<float> (si)))
                             * 0.5f * s.stepLevels[static_cast<size_t> (si)];
            // The noise counts for 0.06 at the centre and 1.56 at the sides, which leaves a flat
            // valley in the middle; the steps' bumps also grow outwards, from a fifth to full
            // height.
            const float height = amp * (rough * (0.06f + 1.5f * std::pow (e, 1.8f))
                                        + (0.4f + 0.6f * hash3 (static_cast<std::uint32_t> (si), row, 41u))
                                              * (0.2f + 0.8f * e) * bump);
            ridge[static_cast<size_t> (k)] = { x + o, y0 - height };
        }
    }
}

} // namespace zelvo::anima
