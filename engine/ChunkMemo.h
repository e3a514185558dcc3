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

    /** Engine::BladeConstants in floats (the engine holds this memo, so
        the struct cannot be named here; fixedSeries checks the size). */
    static constexpr int kBladeConstantFloats = 7;

    /** Per blade, its coefficients over a pass in which nothing they are
        made of moves (one sample serves the pass): its fields, its two
        offsets and every bit of the blade constants, the formulas' one
        source of constants -> the first sample of each of the series'
        arrays. */
    Remembered<17 + 2 + kBladeConstantFloats, 24> knifeSeries[2];
    Remembered<15 + 2 + kBladeConstantFloats, 28> glassSeries[2];

    /** What j + 1 steps of a smoother with coefficient `coef` toward zero
        leave of its value, for j below 64: how an envelope falls over a
        resting pass. */
    struct Falls
    {
        float coef = -1.0f;
        alignas (32) float left[64] {};
    };
    Falls falls[5];

    /** The falls for coefficient c, made when first asked for (slot: one per envelope). */
    const float* fallsFor (int slot, float c) noexcept
    {
        auto& f = falls[slot];
        if (f.coef != c)
        {
            f.coef = c;
            double y = 1.0;
            for (int j = 0; j < 64; ++j)
            {
                y *= 1.0 - static_cast<double> (c);
                f.left[j] = static_cast<float> (y);
            }
        }
        return f.left;
    }

    /** Forgets everything when the rate changes, and then makes the entries
        that depend on the rate alone. */
    void forRate (double sampleRate) noexcept;
};

} // namespace zelvo::mordavel
