#pragma once

// What one Engine::process call works out before its sample loop; shared by
// the sample loop and the publishing of the display block.

#include "Engine.h"
#include "Modules.h"

namespace zelvo::mordavel
{

/** What one process call works out before its sample loop. */
struct Engine::Chunk
{
    int samples = 0;
    int channels = 0;
    bool wasCleared = false;
    bool silentInput = false; // every sample read is exactly zero
    bool rest = false;        // silent input onto filters at rest: they are skipped

    double bpm = 120.0;
    double start = 0.0;
    double beatsPerSample = 0.0;
    int beatsPerBar = 1;
    double stepBeats = 0.25;
    double restartBeats = 0.0;
    double pairBeats = 0.5;
    double first = 0.25;
    double second = 0.25;
    int lag = 0;

    bool freno = false;
    bool pedal = false;
    float chance = 1.0f;
    float jitter = 0.0f;
    int shift = 0;
    int direction = 0;
    std::array<int, 4> lengths { 16, 16, 16, 16 };

    BladeConstants blades;
    dsp::ModuleConstants mods;

    Coef knife[2];
    GlassCoef glass[2];
    float knifeCut[2] { 1000.0f, 1000.0f };
    float glassCut[2] { 1000.0f, 1000.0f };

    float inMax = 0.0f, wetMax = 0.0f, sparksPeak = 0.0f, preMax = 0.0f;
    float outputSum = 0.0f; // not finite when a sample before the clip was not
};

/** Moves the four lanes of e for step `number` by DIRECTION (DRUNK keeps its own walk). */
void moveLanes (Engine& e, std::int64_t number, int shift, int direction, const std::array<int, 4>& lengths) noexcept;

} // namespace zelvo::mordavel
