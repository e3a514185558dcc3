/*
 * Holds the one skin number that painters share and maps a skin number to its fixed set of
 * colours.
 */
#include "Palette.h"

namespace zelvo::mordavel
{

int& currentSkin() noexcept
{
    static int skin = static_cast<int> (Skin::space);
    return skin;
}

const Palette& getPalette (int skin) noexcept
{
    using C = juce::Colour;

    // Values are matched to Palette's fields by position, from background to warning and then
    // space; two swapped colours would still compile.
    static const Palette zelvoPalette {
        C (0xff1a1917), C (0xff1f1e1b), C (0xff35342f), C (0xff131211), C (0xff242320), C (0xff504f49),
        C (0xff2e2d29), C (0xff77756b), C (0xffe4e2da), C (0xff9fb8bf), C (0xffd2b77a), C (0xffc9a35a), false
    };
    static const Palette spacePalette {
        C (0xff151a21), C (0xff1b2129), C (0xff2f3946), C (0xff10141a), C (0xff222a34), C (0xff4b5868),
        C (0xff2a3340), C (0xff7d8b99), C (0xffdfe4e8), C (0xff9cc4d0), C (0xffdcc58e), C (0xffc7a25e), true
    };

    return skin == static_cast<int> (Skin::space) ? spacePalette : zelvoPalette;
}

} // namespace zelvo::mordavel
