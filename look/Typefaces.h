#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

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

/** The characters a font file maps to glyphs: its Unicode character maps
    (formats 4 and 12). Empty when the bytes hold no such map. */
class Coverage
{
public:
    Coverage() = default;
    static Coverage of (const void* data, std::size_t size);

    bool has (juce::juce_wchar c) const noexcept;
    bool isEmpty() const noexcept { return ranges.empty(); }

private:
    std::vector<std::pair<juce::uint32, juce::uint32>> ranges; // first, last; sorted, disjoint
};

/** The standalone font at index of a TrueType collection (ttcf), or the
    bytes unchanged when they are no collection; empty when index is not in it
    or a table lies outside the bytes. */
juce::MemoryBlock fontFromCollection (const void* data, std::size_t size, int index);

/** A face of the system that draws c, found through fontconfig (a sans-serif
    of SemiBold weight first) and loaded once per font file; null when no face
    has c. Tests replace it. Message thread. */
std::function<juce::Typeface::Ptr (juce::juce_wchar)>& systemFaceFor();

/** One of our embedded faces with the characters it holds. */
struct Embedded
{
    juce::Typeface::Ptr face;
    Coverage coverage;
};

/** A typeface that draws each character in the first of faces that holds it
    and, where none does, in a face of the system that does (systemFaceFor),
    scaled to the first face's capital height; a character no face holds is
    drawn by the first face. Its name and metrics are the first face's.
    Null when faces is empty or its first face is null. */
juce::Typeface::Ptr withFallback (std::vector<Embedded> faces);

/** Which face a typeface made by withFallback draws c in: 0 for the first
    embedded face, 1 for the next, and so on, then the system faces in the
    order they were first needed; -1 when t is no such typeface. */
int faceIndexFor (juce::Typeface& t, juce::juce_wchar c);

/** That face itself; null when t is no typeface made by withFallback. */
juce::Typeface::Ptr faceFor (juce::Typeface& t, juce::juce_wchar c);

} // namespace zelvo::fonts
