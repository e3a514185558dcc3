#pragma once

#include <juce_graphics/juce_graphics.h>

namespace zelvo::mordavel
{

/** The window's two colour schemes; the values are what the settings file stores. */
enum class Skin : int
{
    zelvo = 0, // shown as "ZELVO"
    space = 1  // shown as "NOCHE"
};

/** The twelve colours of a skin. Painters fetch it once at the start of a
    paint (getPalette (currentSkin())) and use it for the whole paint. */
struct Palette
{
    juce::Colour background, panel, outline, well, wellHot, mid, rule, dim, text, accent, gold, warning;
    bool space = false; // NOCHE: headings in the heading face, some fills softer or squarer
};

/** The process-wide current skin (a Skin value), NOCHE until the editor reads
    its settings. Written by the editor only, on the message thread. */
int& currentSkin() noexcept;

/** The palette of a skin: NOCHE for Skin::space (1), ZELVO for any other value. */
const Palette& getPalette (int skin) noexcept;
inline const Palette& getPalette (Skin skin) noexcept { return getPalette (static_cast<int> (skin)); }

} // namespace zelvo::mordavel
