#pragma once

#include <array>
#include <cstdint>
#include <limits>

namespace zelvo::mordavel::reference
{

/** Step counter value that means "no step is sounding". */
constexpr std::int64_t kNoStep = std::numeric_limits<std::int64_t>::min();

/** One blade as the editor draws it. Plain value; a copy is a byte copy.
    The KNIFE fields are valid while `glass` is false, the GLASS fields while
    it is true; the other engine's fields keep stale values. */
struct BladeView
{
    bool active = true;                 // drawn at all (the fine blade only with FINE STONE)
    float cutoffHz = 1000.0f;
    float k = 1.0f;                     // damping of the edge (GLASS: the resonant stage)
    float lowMix = 1.0f;                // KNIFE
    float bandMix = 1.0f;               // KNIFE, applied to k * band
    float highMix = 1.0f;               // KNIFE
    int stages = 1;
    float vowel = 0.0f;
    float formantMakeup = 0.0f;         // KNIFE
    std::array<float, 3> formantHz { 1000.0f, 1000.0f, 1000.0f };
    std::array<float, 3> formantK {};
    std::array<float, 3> formantGain {};
    float keepHz = 120.0f;              // below this the blade does not act
    bool glass = false;
    float glassLow = 1.0f;              // GLASS
    float glassBand = 0.0f;             // GLASS
    float glassHigh = 0.0f;             // GLASS
    float biteGain = 1.0f;              // GLASS: 1 + bite

    /** Linear magnitude of the analog prototype at hz, KEEP crossover
        included. Needs no lock: works on the caller's copy. */
    float magnitudeAt (float hz) const noexcept;
};

/** What the engine publishes for the editor at the end of every chunk,
    under Engine::lock. Plain value; copy it whole. */
struct EngineView
{
    BladeView coarse;
    BladeView fine = [] { BladeView b; b.active = false; return b; }(); // the coarse numbers while FINE STONE is off
    std::array<int, 4> steps {};        // EDGE, BITE, SHAPE, STRIKES positions
    std::array<int, 4> fineSteps {};    // positions the fine blade plays
    std::array<int, 4> lengths { 16, 16, 16, 16 };
    float stepPhase = 0.0f;             // 0 at the step's start .. 1 at its end
    float kick = 0.0f;                  // strike flash
    std::int64_t stepCounter = kNoStep; // changes when a step begins
    bool skipped = false;               // PEDAL CHANCE dropped this step
    float chop = 1.0f;
    float follow = 0.0f;
    float kickOctaves = 0.0f;
    float inputMeter = 0.0f;
    float wetMeter = 0.0f;
    float freeze = 0.0f;
    float spin = 0.0f;
    float crush = 0.0f;
    float bite = 0.0f;
    float sparksMeter = 0.0f;
    float pressMeter = 0.0f;
    float press = 0.0f;
    int stone = 0;
    int fineMode = 2;                   // as set, not clamped to 0..2
    float morph = 0.0f;                 // 0 KNIFE .. 1 GLASS; GLASS is shown from 0.5
    bool running = false;
    double bpm = 120.0;
};

} // namespace zelvo::mordavel::reference
