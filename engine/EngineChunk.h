#pragma once

// What the sample loop shares with the rest of the engine.

#include "Engine.h"
#include "Modules.h"

namespace zelvo::mordavel
{

/** The ring entry the fine blade plays, lag steps back. */
inline std::array<int, 4>& fineEntry (Engine& e, int lag) noexcept
{
    return e.laneRing[static_cast<size_t> ((e.ringIndex - lag + 32) & 31)]; // the lag is 0..15
}

/** Moves the four lanes of e for step `number` by DIRECTION (DRUNK keeps its own walk). */
void moveLanes (Engine& e, std::int64_t number, int shift, int direction, const std::array<int, 4>& lengths) noexcept;

} // namespace zelvo::mordavel
