#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstddef>

namespace zelvo::fonts
{

/** True when the bytes start like an sfnt font (TrueType 0x00010000 or 'true',
    CFF 'OTTO') whose table directory lies within them and names the tables a
    font cannot do without. A quick check, not a full validation. */
bool isFont (const void* data, std::size_t size) noexcept;

/** A typeface made from font file bytes (copied), or null when they are not a
    font. Checked first because JUCE 7.0.5 on Linux crashes inside
    createSystemTypefaceFor on bytes FreeType rejects (it never returns null).
    Message thread. */
juce::Typeface::Ptr load (const void* data, std::size_t size);

} // namespace zelvo::fonts
