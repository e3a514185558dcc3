#pragma once

#include "ZelvoMordavelProcessor.h"

/** Moves a parameter to a plain value as the host would. */
inline void setPlain (ZelvoMordavelProcessor& p, int index, float value)
{
    auto* param = p.params[(size_t) index];
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}
