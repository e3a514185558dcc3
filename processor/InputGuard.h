#pragma once

namespace zelvo
{
/** The audio block's input guard: every infinite or NaN sample in the first
    n samples of each channel becomes 0; finite samples keep their bits.
    `wide` takes the AVX2 form, for a CPU that has it; both forms give the
    same result. */
void zeroNonFinite (float* const* channels, int numChannels, int n, bool wide) noexcept;
} // namespace zelvo
