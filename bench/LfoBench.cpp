// Cost of the LFO shapes the audio block evaluates once per chunk.

#include "Lfo.h"

#include <benchmark/benchmark.h>

using namespace zelvo::mordavel;

// The audio block evaluates three LFOs once per 64-sample chunk.
static void BM_LfoChunk (benchmark::State& state)
{
    double phase = 0.0;
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int k = 0; k < kNumLfos; ++k)
            sum += lfoValue (static_cast<int> (state.range (0)), phase, lfoSeed (k));
        benchmark::DoNotOptimize (sum);
        phase += 0.0013;
    }
}
BENCHMARK (BM_LfoChunk)->DenseRange (0, 6);
