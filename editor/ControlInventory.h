#pragma once

#include "Parameters.h"

#include <array>

namespace zelvo::mordavel
{

/** The kinds of parameter control in the window. */
enum class ControlKind
{
    choice, // a combo box of the row's choice texts
    knob,   // a rotary slider with its caption under it
    fader,  // a vertical slider with its caption under it
    toggle  // a switch showing its own text
};

/** One parameter control: the row it edits, how it looks and what it says.
    "look" is a knob's "side" or a switch's "style". */
struct ControlRow
{
    int index;
    ControlKind kind;
    const char* text;
    const char* look;
    const char* tooltip;
};

/** The 75 parameter controls, panel by panel, in the order they are built
    (the order of the content's children and of the heard lists). */
const std::array<ControlRow, 75>& controlRows();

/** The texts of the header keys and buttons, and the engine-dependent texts. */
namespace texts
{
    extern const char* const presetTip;
    extern const char* const saveTip;
    extern const char* const soundTip;
    extern const char* const seqTip;
    extern const char* const randomTip;
    extern const char* const undoTip;
    extern const char* const redoTip;
    extern const char* const historyTip;
    extern const char* const resetTip;
    extern const char* const padTip;
    extern const char* const midiTip;
    extern const char* const skinTip;
    extern const char* const prevTip;
    extern const char* const nextTip;
    extern const char* const knifeTip;
    extern const char* const glassTip;
    extern const char* const keepTip;

    /** Texts that follow the engine: [0] KNIFE, [1] GLASS. */
    extern const char* const stoneItems[2][3];
    extern const char* const stoneTip[2];
    extern const char* const frenoText[2];
    extern const char* const frenoTip[2];
    extern const char* const sharpTip[2];
    extern const char* const spinTip[2];
} // namespace texts

} // namespace zelvo::mordavel
