/*
 * Carries the sound between stored sets of normalised values, along a line of shores or over a pad
 * with four corners. hand leaves a set under a spin lock and take moves it to the live copies
 * without waiting. cross then moves the position, by knob or by tide, writes one blend for each of
 * two engines and returns engine B's share of the mix. It remembers what the last blend was made
 * from, so the next call can skip rows that cannot have changed.
 */
#include "Ferry.h"

#include "Engine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zelvo::vaiven
{
namespace
{
    using namespace zelvo::mordavel;

    constexpr double kTideBeats[9] { 1.0, 2.0, 4.0, 8.0, 16.0, 32.0, 64.0, 128.0, 256.0 };
    // Entry 0 has no length, which crossLine and crossPad take as a jump straight to the target.
    constexpr double kCrossingBeats[9] { 0.0, 0.25, 1.0, 2.0, 4.0, 8.0, 16.0, 32.0, 64.0 };

    // Pad corners in travelling order: A (0, 0), B (1, 0), D (1, 1), C (0, 1).
    constexpr float kTravel[4][2] { { 0.0f, 0.0f }, { 1.0f, 0.0f }, { 1.0f, 1.0f }, { 0.0f, 1.0f } };

    constexpr float kTwoPi = juce::MathConstants<float>::twoPi;

    /** A knob value as a 0..1 point; a value that is not finite keeps fallback. */
    float unitOr (float value, float fallback) noexcept
    {
        return std::isfinite (value) ? juce::jlimit (0.0f, 1.0f, value) : fallback;
    }

    // Eases a 0..1 ramp with no slope at either end: 0.25 gives 0.0625 * 2.5 = 0.15625.
    float smoothStep (float u) noexcept
    {
        return u * u * (3.0f - 2.0f * u);
    }

    // Unlike ==, this finds a NaN equal to the same NaN, so a repeated bad value counts as
    // unchanged, and it tells 0 from -0.
    bool sameBits (float a, float b) noexcept
    {
        return std::memcmp (&a, &b, sizeof a) == 0;
    }

    /** out = a + u (b - a) over packed arrays; no fused multiply-add in either
        form, so both give the scalar arithmetic's bits. */
    [[gnu::always_inline]] inline void blendPass (const float* a, const float* b, float u, float* out, int n) noexcept
    {
        for (int k = 0; k < n; ++k)
            out[k] = a[k] + u * (b[k] - a[k]);
    }

    void blendPassPlain (const float* a, const float* b, float u, float* out, int n) noexcept
    {
        blendPass (a, b, u, out, n);
    }

   #if defined(__x86_64__) || defined(__i386__)
    // May run only on a processor with AVX2; crossLine checks wide before calling it. The loop is
    // inlined here, so it is built for this target.
    [[gnu::target ("avx2")]] void blendPassAvx2 (const float* a, const float* b, float u, float* out, int n) noexcept
    {
        blendPass (a, b, u, out, n);
    }
   #endif
} // namespace

std::vector<int> carriedKinds()
{
    std::vector<int> kinds ((size_t) kNumParams, notCarried);

    for (int i = 0; i < kNumParams; ++i)
    {
        // FRENO and everything from MIX to the last LFO row stay on their knobs.
        const bool stays = i == param::freno || (i >= param::mix && i <= param::lfo3Depth);
        if (! stays)
            kinds[(size_t) i] = getParamSpec (i).isDiscrete() ? discrete : continuous;
    }

    return kinds;
}

double tideBeats (int index) noexcept
{
    return kTideBeats[juce::jlimit (0, 8, index)];
}

double crossingBeats (int index) noexcept
{
    return kCrossingBeats[juce::jlimit (0, 8, index)];
}

void cleanShoreValues (ValueArray& values) noexcept
{
    for (int i = 0; i < kNumParams; ++i)
    {
        const auto& info = getParamSpec (i);
        float v = values[(size_t) i];

        // Has to come first, because clamping and rounding would not mend a NaN. An infinite value
        // also becomes the default, not the nearest limit.
        if (! std::isfinite (v))
            v = info.def;
        v = juce::jlimit (info.min, info.max, v);

        if (info.kind == ParamKind::boolean)
            v = v >= 0.5f ? 1.0f : 0.0f;
        else if (info.isDiscrete())
            v = std::round (v);

        values[(size_t) i] = v;
    }
}

//==============================================================================
Ferry::Ferry (std::vector<int> carryKinds)
    : kinds (std::move (carryKinds))
{
    // Every copy has one entry per table row, whatever list was given.
    kinds.resize ((size_t) kNumParams, notCarried);
    count = (int) kinds.size();

    // The buffers get their full size here, so take and cross only write into them and never
    // allocate.
    for (auto& copy : pending)
        copy.assign ((size_t) count, 0.0f);
    for (auto& copy : live)
        copy.assign ((size_t) count, 0.0f);
    changed.assign ((size_t) count, 0);
    changedBlend.assign ((size_t) count, 0.0f);
    moving.assign ((size_t) count, 0);
    movingFrom.assign ((size_t) count, 0.0f);
    movingTo.assign ((size_t) count, 0.0f);
    wide = zelvo::mordavel::Engine::hasAvx2Path();
}

Ferry::~Ferry() = default;

void Ferry::hand (int slot, const float* normalised)
{
    // Slot 0 stands for the knobs and cannot be filled.
    if (slot < 1 || slot >= kNumSlots)
        return;

    const juce::SpinLock::ScopedLockType hold (lock);
    // normalised must hold count values. A null pointer marks the slot empty; its old values stay
    // but are not read.
    if (normalised != nullptr)
        std::copy (normalised, normalised + count, pending[(size_t) slot].begin());
    pendingOn[slot] = normalised != nullptr;
    ++pendingVersion;
}

bool Ferry::take() noexcept
{
    // When hand holds the lock this gives up at once. The versions still differ, so a later call
    // picks the set up.
    const juce::SpinLock::ScopedTryLockType hold (lock);
    if (! hold.isLocked() || liveVersion == pendingVersion)
        return false;

    for (int k = 1; k < kNumSlots; ++k)
    {
        liveOn[k] = pendingOn[k];
        if (pendingOn[k])
            std::copy (pending[(size_t) k].begin(), pending[(size_t) k].end(), live[(size_t) k].begin());
    }

    // The new version also makes sameSources fail, so the next cross writes every row again.
    liveVersion = pendingVersion;
    return true;
}

void Ferry::followKnobs (float position, float padX, float padY) noexcept
{
    // The same knobs again give what they gave: nothing else moved the ferry.
    if (standing && sameBits (stoodOn[0], position) && sameBits (stoodOn[1], padX) && sameBits (stoodOn[2], padY))
        return;
    // cross clears this flag, since it may move the ferry away from the knobs; the next call here
    // then takes them afresh.
    standing = true;
    stoodOn[0] = position;
    stoodOn[1] = padX;
    stoodOn[2] = padY;

    pos = unitOr (position, pos);
    xy[0] = unitOr (padX, xy[0]);
    xy[1] = unitOr (padY, xy[1]);
    posOut.store (pos, std::memory_order_relaxed);
    xyOut[0].store (xy[0], std::memory_order_relaxed);
    xyOut[1].store (xy[1], std::memory_order_relaxed);
}

const float* Ferry::source (int slot, const float* norm) const noexcept
{
    if (slot >= 1 && slot < kNumSlots && liveOn[slot])
        return live[(size_t) slot].data();
    return norm; // an empty slot, and position 0, sound like the knobs
}

double Ferry::advanceTide (const Step& step) noexcept
{
    // When synced, the phase comes straight from the song position, so a jump in the song moves
    // the tide with it. Otherwise it adds up from the last phase.
    double phase = step.synced ? step.ppq / step.tideLength
                               : tidePhase + step.beats / step.tideLength;
    // Catches a tide length of zero, which divides to infinity or NaN.
    if (! std::isfinite (phase))
        phase = 0.0;

    // Stored when synced too, so a free tide carries on from where the synced one was.
    tidePhase = phase;
    // floor keeps the result in 0..1 for positions before zero as well: -1 beat over a length of 4
    // is -0.25 and gives 0.75.
    return phase - std::floor (phase);
}

float Ferry::cross (const Step& step, const float* norm, float* blendA, float* blendB, bool normMoved,
                    bool writeChanged) noexcept
{
    standing = false;
    // Must be worked out before remember overwrites the record it compares with.
    const bool same = sameSources (step.pad, norm, blendA, blendB, normMoved);
    const float share = step.pad ? crossPad (step, norm, blendA, blendB, same)
                                 : crossLine (step, norm, blendA, blendB, same, writeChanged);
    remember (step.pad, norm, blendA, blendB);
    return share;
}

bool Ferry::sameSources (bool pad, const float* norm, float* blendA, float* blendB, bool normMoved) const noexcept
{
    // Buffers are compared by address, not content. The caller has to report new knob values
    // through normMoved, or rows blended from the old ones would stay.
    return made.known && ! normMoved && made.pad == pad && made.norm == norm && made.blendA == blendA
        && made.blendB == blendB && made.liveVersion == liveVersion;
}

void Ferry::remember (bool pad, const float* norm, float* blendA, float* blendB) noexcept
{
    made.known = true;
    made.pad = pad;
    made.norm = norm;
    made.blendA = blendA;
    made.blendB = blendB;
    made.liveVersion = liveVersion;
}

float Ferry::crossLine (const Step& step, const float* norm, float* blendA, float* blendB, bool same,
                        bool writeChanged) noexcept
{
    const int shores = juce::jlimit (2, kNumSlots, step.shores);
    const int last = shores - 1;

    if (! step.tide)
    {
        const float target = unitOr (step.position, pos);
        if (step.crossingLength <= 0.0)
        {
            pos = target;
        }
        else
        {
            // The crossing length is the time between neighbouring shores, hence the division by
            // last. With 4 shores, a length of 2 beats and a step of 0.5, move is 0.5 / 2 / 3 =
            // 0.083, a quarter of one segment.
            const float move = static_cast<float> (step.beats) / static_cast<float> (step.crossingLength)
                             / static_cast<float> (last);
            pos = target > pos ? std::min (pos + move, target) : std::max (pos - move, target);
        }
    }
    else
    {
        const auto f = static_cast<float> (advanceTide (step));
        switch (step.tideShape)
        {
            case tideRamp:
                pos = f;
                break;
            case tideStep:
                // With 4 shores, f = 0.6 gives 2.4, so shore 2 and a position of 2/3. min is
                // needed because a phase just under 1 can round to 1 as a float.
                pos = static_cast<float> (std::min (static_cast<int> (static_cast<float> (shores) * f), last))
                    / static_cast<float> (last);
                break;
            case tideHold:
            {
                // t climbs from 0 to last and back in one tide. Each segment rests on its lower
                // shore for its first half and glides in the second. With 3 shores, f = 0.4 gives
                // t = 1.6, segment 1, u = 0.2, eased to 0.104, so the position is 1.104 / 2 =
                // 0.552.
                const float t = (1.0f - std::abs (2.0f * f - 1.0f)) * static_cast<float> (last);
                const int seg = std::min (static_cast<int> (std::floor (t)), shores - 2);
                const float u = juce::jlimit (0.0f, 1.0f, 2.0f * (t - static_cast<float> (seg)) - 1.0f);
                pos = (static_cast<float> (seg) + smoothStep (u)) / static_cast<float> (last);
                break;
            }
            default:
                pos = 0.5f - 0.5f * std::cos (kTwoPi * f);
                break;
        }
    }

    // Must precede the conversion to int below, which is undefined for NaN.
    pos = unitOr (pos, 0.0f);
    posOut.store (pos, std::memory_order_relaxed);

    const float t = pos * static_cast<float> (last);
    // At position 1 with 4 shores t is 3; the limit keeps segment 2 with u = 1, so seg + 1 stays a
    // valid shore.
    const int seg = juce::jlimit (0, shores - 2, static_cast<int> (std::floor (t)));
    const float u = juce::jlimit (0.0f, 1.0f, t - static_cast<float> (seg));

    const float* from = source (seg, norm);
    const float* to = source (seg + 1, norm);
    // Neighbouring segments share a shore, and parity keeps it on the same engine. Segment 0 ends
    // with shore 1 on B and a share of 1; segment 1 starts with shore 1 still on B and a share of
    // 1 - 0 = 1, so nothing jumps at the border.
    const bool segEven = seg % 2 == 0;
    const float* even = segEven ? from : to;
    const float* odd = segEven ? to : from;

    // Within the same segment discrete rows and rows with equal ends cannot change, so the moving
    // rows are enough.
    if (same && made.seg == seg && made.from == from && made.to == to)
    {
        wroteAll = false;
        numChanged = 0;
        if (! sameBits (made.u, u))
        {
            // changed already lists the moving rows (see below).
            float* out = changedBlend.data();
           #if defined(__x86_64__) || defined(__i386__)
            if (wide)
                blendPassAvx2 (movingFrom.data(), movingTo.data(), u, out, numMoving);
            else
           #endif
                blendPassPlain (movingFrom.data(), movingTo.data(), u, out, numMoving);
            // With writeChanged false the blends keep their old values, and the new ones are found
            // only in changed and changedBlend, numChanged entries long.
            for (int k = 0; k < numMoving && writeChanged; ++k)
            {
                const int i = moving[(size_t) k];
                blendA[i] = blendB[i] = out[k];
            }
            numChanged = numMoving;
        }
    }
    else
    {
        wroteAll = true;
        numMoving = 0;
        // Goes up whenever the list of moving rows is rebuilt.
        ++movingList;
        for (int i = 0; i < count; ++i)
        {
            switch (kinds[(size_t) i])
            {
                case continuous:
                    blendA[i] = blendB[i] = from[i] + u * (to[i] - from[i]);
                    // Equal finite ends give the same result for any u and can be left out. With a
                    // non-finite end the difference is NaN, so such a row stays in the list.
                    if (! sameBits (from[i], to[i]) || ! std::isfinite (from[i]))
                        moving[(size_t) numMoving++] = i;
                    break;
                case discrete:
                    blendA[i] = even[i];
                    blendB[i] = odd[i];
                    break;
                default:
                    blendA[i] = blendB[i] = norm[i];
                    break;
            }
        }

        // Packs the two ends of the moving rows side by side, so that blendPass can run over plain
        // arrays without looking up rows.
        for (int k = 0; k < numMoving; ++k)
        {
            const int i = moving[(size_t) k];
            changed[(size_t) k] = i;
            movingFrom[(size_t) k] = from[i];
            movingTo[(size_t) k] = to[i];
        }
    }

    made.seg = seg;
    made.from = from;
    made.to = to;
    made.u = u;

    // Engine A always plays the even route positions, engine B the odd ones.
    return segEven ? u : 1.0f - u;
}

float Ferry::crossPad (const Step& step, const float* norm, float* blendA, float* blendB, bool same) noexcept
{
    const float targetX = unitOr (step.padX, xy[0]);
    const float targetY = unitOr (step.padY, xy[1]);

    if (! step.tide)
    {
        if (step.crossingLength <= 0.0)
        {
            xy[0] = targetX;
            xy[1] = targetY;
        }
        else
        {
            // One crossing length covers one side of the pad. A step of 0.5 beats at length 2
            // moves 0.25: from (0, 0) towards (0.6, 0.8), at distance 1, it reaches (0.15, 0.2).
            const auto move = static_cast<float> (step.beats / step.crossingLength);
            const float dx = targetX - xy[0];
            const float dy = targetY - xy[1];
            const float dist = std::sqrt (dx * dx + dy * dy);
            // Also true when the point is already on the target, which keeps a zero distance out
            // of the division below.
            if (move >= dist)
            {
                xy[0] = targetX;
                xy[1] = targetY;
            }
            else
            {
                xy[0] += dx * move / dist;
                xy[1] += dy * move / dist;
            }
        }
    }
    else
    {
        const auto f = static_cast<float> (advanceTide (step));
        // The shapes reach 0.3 from this centre at most, so limiting it to 0.3..0.7 keeps them on
        // the pad.
        const float cx = juce::jlimit (0.3f, 0.7f, targetX);
        const float cy = juce::jlimit (0.3f, 0.7f, targetY);
        const int quarter = std::min (static_cast<int> (4.0f * f), 3);

        switch (step.tideShape)
        {
            case tideRamp: // a figure eight
                xy[0] = cx + 0.3f * std::sin (kTwoPi * f);
                xy[1] = cy + 0.18f * std::sin (2.0f * kTwoPi * f);
                break;
            case tideStep:
                xy[0] = kTravel[quarter][0];
                xy[1] = kTravel[quarter][1];
                break;
            case tideHold:
            {
                // Rests on a corner for the first half of each quarter, then glides to the next. f
                // = 0.2 gives u = 0.6, eased to 0.648, so the point is (0.648, 0).
                const float u = juce::jlimit (0.0f, 1.0f, 2.0f * (4.0f * f - static_cast<float> (quarter)) - 1.0f);
                const float s = smoothStep (u);
                const auto* a = kTravel[quarter];
                const auto* b = kTravel[(quarter + 1) % 4];
                xy[0] = a[0] + s * (b[0] - a[0]);
                xy[1] = a[1] + s * (b[1] - a[1]);
                break;
            }
            default: // a circle around the knob point
                xy[0] = cx + 0.3f * std::cos (kTwoPi * f);
                xy[1] = cy + 0.3f * std::sin (kTwoPi * f);
                break;
        }

        xy[0] = juce::jlimit (0.0f, 1.0f, xy[0]);
        xy[1] = juce::jlimit (0.0f, 1.0f, xy[1]);
    }

    xy[0] = unitOr (xy[0], 0.0f);
    xy[1] = unitOr (xy[1], 0.0f);
    xyOut[0].store (xy[0], std::memory_order_relaxed);
    xyOut[1].store (xy[1], std::memory_order_relaxed);

    const float x = xy[0];
    const float y = xy[1];
    // Bilinear weights in the order A, B, C, D, which is not the order of kTravel; they add up to
    // 1. The point (0.75, 0.5) gives 0.125, 0.375, 0.125, 0.375. Ties go to the lower index, so
    // best is B and second is D.
    const float w[4] { (1.0f - x) * (1.0f - y), x * (1.0f - y), (1.0f - x) * y, x * y };

    int best = cornerA;
    for (int c = 1; c < 4; ++c)
        if (w[c] > w[best])
            best = c;

    int second = -1;
    for (int c = 0; c < 4; ++c)
        if (c != best && (second < 0 || w[c] > w[second]))
            second = c;

    // A corner already in the pair keeps its engine, so a discrete value never
    // jumps from one engine to the other while it is heard.
    if (pair[0] != best && pair[1] != best)
    {
        // best replaces the corner that is not second; if that does not decide it, the lighter one
        // goes. With the pair (0, 1), best 3 and second 1, the pair becomes (3, 1) and corner 1
        // keeps its engine.
        const bool in0 = pair[0] == second;
        const bool in1 = pair[1] == second;
        if (in0 != in1)
            pair[in0 ? 1 : 0] = best;
        else if (w[pair[1]] < w[pair[0]])
            pair[1] = best;
        else
            pair[0] = best;
    }

    // best is in the pair by now, so second takes the other place, also when both places hold
    // best.
    if (pair[0] != second && pair[1] != second)
    {
        if (pair[0] == best && pair[1] == best)
            pair[0] = second;
        else
            pair[pair[0] == best ? 1 : 0] = second;
    }

    const float* corner[4] { source (0, norm), source (1, norm), source (2, norm), source (3, norm) };
    const float* playA = corner[pair[0]];
    const float* playB = corner[pair[1]];

    // Unlike the line, the pad keeps no list of moving rows: any change of weight writes all rows
    // again.
    const bool still = same && made.pair[0] == pair[0] && made.pair[1] == pair[1]
                    && sameBits (made.w[0], w[0]) && sameBits (made.w[1], w[1])
                    && sameBits (made.w[2], w[2]) && sameBits (made.w[3], w[3]);
    wroteAll = ! still;
    numChanged = 0;
    std::copy (w, w + 4, made.w);
    made.pair[0] = pair[0];
    made.pair[1] = pair[1];

    for (int i = 0; i < count && ! still; ++i)
    {
        switch (kinds[(size_t) i])
        {
            case continuous:
                // Continuous rows mix all four corners and are equal in both engines; discrete
                // rows come from the two corners in the pair.
                blendA[i] = blendB[i] = w[0] * corner[0][i] + w[1] * corner[1][i]
                                      + w[2] * corner[2][i] + w[3] * corner[3][i];
                break;
            case discrete:
                blendA[i] = playA[i];
                blendB[i] = playB[i];
                break;
            default:
                blendA[i] = blendB[i] = norm[i];
                break;
        }
    }

    // The share counts just the two corners that are heard. At (0.75, 0.25) with the pair (1, 0)
    // it is 0.1875 / (0.5625 + 0.1875) = 0.25.
    const float sum = w[pair[0]] + w[pair[1]];
    return sum > 0.000001f ? w[pair[1]] / sum : 0.5f;
}

} // namespace zelvo::vaiven
