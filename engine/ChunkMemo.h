#pragma once

// The engine's chunk constants, remembered with the settings they were made
// from: a chunk whose settings did not move reuses them instead of calling
// exp, tan and pow again. Every entry is a pure function of its key, so a
// remembered value is the value a fresh computation would give.

#include "SameBits.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zelvo::mordavel
{

/** One remembered result of a pure function of In floats (compared bit by bit,
    so that a NaN key is remembered too). */
template <int In, int Out>
struct Remembered
{
    float key[In] {};
    float value[Out] {};
    bool valid = false;

    template <typename Make>
    const float* get (const float (&in)[In], Make&& make) noexcept
    {
        if (! valid || ! same (in))
        {
            make (value);
            std::memcpy (key, in, sizeof key);
            valid = true;
        }
        return value;
    }

    /** The key's bits against in's. */
    bool same (const float (&in)[In]) const noexcept
    {
        if constexpr (In == 1)
            return std::memcmp (key, in, sizeof key) == 0;
        else
            return sameBytes<sizeof key> (key, in);
    }
};

struct ChunkMemo
{
    double rate = 0.0;                      // the entries below hold at this rate only
    float smoothers[9] {};                  // per-sample smoothing coefficients of the modules
    float morphCoef = 1.0f;
    Remembered<2, 2> follow;                // ATTACK, RELEASE -> their coefficients
    Remembered<1, 2> glassDrive;            // SPIN -> drive, normaliser
    Remembered<1, 3> knifeDrive;            // SPIN (when SPARKS is on) -> drive, bias, normaliser
    Remembered<1, 2> crush;                 // CRUSH -> hold, levels
    Remembered<1, 4> keep, lowCut, highCut; // Hz -> g, h, gh, ggh
    Remembered<1, 6> spread;                // FINE SPREAD -> cos A, sin A, cos B, sin B, near, far
    Remembered<1, 1> output;                // OUT dB -> gain
    Remembered<3, 2> glide;                 // GLIDE, step seconds (two halves) -> glide and shape coefficients
    Remembered<1, 1> sharpDamping;          // SHARP -> 1 / Q
    Remembered<1, 1> edgeOctaves;           // EDGE Hz -> log2
    Remembered<1, 1> sharpQ;                // SHARP -> the formants' Q factor
    Remembered<2, 3> formantOctaves[2];     // vowel, VOICE KIND -> log2 of F1..F3, one per blade
    Remembered<3, 3> formantCentres[2];     // a display blade's formant g -> centres in Hz
    Remembered<5, 5> restDecays;            // four smoothers' coefficients, samples -> what is left of each, and of the strike flash
    std::uint64_t restDecaysSetup = 0;      // the setup (Engine::setupCount) and length restDecays last answered for
    int restDecaysLength = 0;
    float restPowerCoef = 0.0f;             // the power smoother's coefficient the two rows below belong to
    float restFalls[64] {};                 // what j + 1 steps of it leave of a power
    float restRoots[64] {};                 // 1 / sqrt of that: how MATCH's target grows over them
    bool restRising = false;                // the falls only fall and the roots only rise
    Remembered<5, 1> restMatch[4];          // MATCH's gain, its target's start, coefficients, samples -> the gain after a pass
    int restMatchNext = 0;                  // the entry the next new pass takes
    Remembered<5, 5> restOffsets;           // a resting pass's kick exponent and FOLLOW's envelope, settings -> its last edge offsets

    /** A blade's display record as a resting pass makes it: the bytes it was
        made from (its glides, offsets and constants, the record it starts
        from) and those it came to. */
    struct Record
    {
        alignas (16) unsigned char made[256];
        alignas (16) unsigned char record[192];
        bool valid = false;
    };
    Record restKnife[2], restGlass[2];
    Remembered<24, 56> soundKnife[2];      // a sound pass's fixed KNIFE series per blade: its inputs -> its one sample and record
    Remembered<24, 56> soundGlass[2];
    Remembered<21, 1> restKeep;             // the KEEP split's states, its coefficients, channels -> whether it turns round in two silent samples

    /** Forgets everything when the rate changes, and then makes the entries
        that depend on the rate alone. */
    void forRate (double sampleRate) noexcept;
};

} // namespace zelvo::mordavel
