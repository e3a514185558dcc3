#pragma once

#include "MidiLearnMenu.h"
#include "PadPanel.h"
#include "Palette.h"

class ZelvoMordavelProcessor;

namespace zelvo::mordavel::ui
{

/** The look the editor hands a pad panel it opens: title "WXYZ", the
    palette's colours (dim kept readable on the panel), the window's body font
    and its panel drawing, drawn active. Message thread. */
zelvo::pad::Style makePadStyle (const Palette&);

/** The pad panel's MIDI learn: pad axes 0..3 become the MIDI targets of pad
    X, Y, Z and W, shown in the MIDI-learn menu of a list, reporting on say. */
zelvo::pad::Panel::Learn makePadLearn (ZelvoMordavelProcessor&, StatusSink say);

/** The MIDI targets of pad axes (0..3; others are left out). */
std::vector<int> padLearnTargets (const std::vector<int>& axes);

} // namespace zelvo::mordavel::ui
