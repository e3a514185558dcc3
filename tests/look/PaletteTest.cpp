/*
 * Pins the colours of the two skins and checks that the look hands them to the framework's colour
 * ids. Two tables drive the larger tests: one lists the expected value of each palette entry, the
 * other pairs a colour id with the palette entry it takes. The current skin is a process-wide
 * number, and the look copies colours from its palette when it is constructed or when applyColours
 * runs. A test therefore sets the skin first and applies it second, and the LookTest fixture puts
 * the old skin back afterwards.
 */
#include "LookTestSupport.h"

#include <array>

using namespace looktest;
using zelvo::mordavel::getPalette;
using zelvo::mordavel::LookAndFeel;
using zelvo::mordavel::Palette;

namespace
{
    // Read before any test runs: what a fresh process starts with.
    const int skinAtStart = zelvo::mordavel::currentSkin();

    struct PaletteRow
    {
        // Printed when a comparison fails, since a member pointer has no readable name.
        const char* entry;
        // A pointer to member, so one row can read the same entry from both palettes.
        juce::Colour Palette::*member;
        juce::uint32 zelvo, noche;
    };

    // Values are packed as alpha, red, green, blue, and each is opaque. The array size is part of
    // the type: a further row needs a larger count, while a missing row would leave a null member
    // pointer at the end.
    const std::array<PaletteRow, 12> paletteRows { {
        { "background", &Palette::background, 0xff1a1917, 0xff151a21 },
        { "panel", &Palette::panel, 0xff1f1e1b, 0xff1b2129 },
        { "outline", &Palette::outline, 0xff35342f, 0xff2f3946 },
        { "well", &Palette::well, 0xff131211, 0xff10141a },
        { "wellHot", &Palette::wellHot, 0xff242320, 0xff222a34 },
        { "mid", &Palette::mid, 0xff504f49, 0xff4b5868 },
        { "rule", &Palette::rule, 0xff2e2d29, 0xff2a3340 },
        { "dim", &Palette::dim, 0xff77756b, 0xff7d8b99 },
        { "text", &Palette::text, 0xffe4e2da, 0xffdfe4e8 },
        { "accent", &Palette::accent, 0xff9fb8bf, 0xff9cc4d0 },
        { "gold", &Palette::gold, 0xffd2b77a, 0xffdcc58e },
        { "warning", &Palette::warning, 0xffc9a35a, 0xffc7a25e },
    } };

    /** The framework colour ids the look sets, with the palette entry each takes. */
    struct ColourRow
    {
        const char* id;
        int colourId;
        juce::Colour (*fromPalette) (const Palette&);
    };

    // The lambdas capture nothing, which lets them convert to the plain function pointer in
    // ColourRow. Most take a palette entry as it is; the menu highlight is the text colour at
    // alpha 0xd9, 217 of 255 or about 85 percent.
    const std::array<ColourRow, 18> colourRows { {
        { "window background", juce::ResizableWindow::backgroundColourId, [] (const Palette& p) { return p.background; } },
        { "menu background", juce::PopupMenu::backgroundColourId, [] (const Palette& p) { return p.well; } },
        { "menu text", juce::PopupMenu::textColourId, [] (const Palette& p) { return p.text; } },
        { "menu header", juce::PopupMenu::headerTextColourId, [] (const Palette& p) { return p.dim; } },
        { "menu highlight", juce::PopupMenu::highlightedBackgroundColourId, [] (const Palette& p) { return p.text.withAlpha ((juce::uint8) 0xd9); } },
        { "menu highlighted text", juce::PopupMenu::highlightedTextColourId, [] (const Palette& p) { return p.well; } },
        { "tooltip background", juce::TooltipWindow::backgroundColourId, [] (const Palette& p) { return p.well; } },
        { "tooltip text", juce::TooltipWindow::textColourId, [] (const Palette& p) { return p.text; } },
        { "alert background", juce::AlertWindow::backgroundColourId, [] (const Palette& p) { return p.panel; } },
        { "alert text", juce::AlertWindow::textColourId, [] (const Palette& p) { return p.text; } },
        { "editor background", juce::TextEditor::backgroundColourId, [] (const Palette& p) { return p.well; } },
        { "editor text", juce::TextEditor::textColourId, [] (const Palette& p) { return p.text; } },
        { "editor outline", juce::TextEditor::outlineColourId, [] (const Palette& p) { return p.rule; } },
        { "editor focused outline", juce::TextEditor::focusedOutlineColourId, [] (const Palette& p) { return p.text; } },
        { "button", juce::TextButton::buttonColourId, [] (const Palette& p) { return p.wellHot; } },
        { "button text", juce::TextButton::textColourOffId, [] (const Palette& p) { return p.text; } },
        { "bubble background", juce::BubbleComponent::backgroundColourId, [] (const Palette& p) { return p.well; } },
        { "bubble outline", juce::BubbleComponent::outlineColourId, [] (const Palette& p) { return p.outline; } },
    } };
} // namespace

TEST (Palettes, AFreshProcessDrawsInNoche)
{
    // Uses the copy taken at start-up, because currentSkin() itself may have been changed by tests
    // that ran earlier.
    EXPECT_EQ (skinAtStart, static_cast<int> (Skin::space));
}

TEST (Palettes, HoldTheTwelveColoursOfEachSkin)
{
    const auto& zelvo = getPalette (Skin::zelvo);
    const auto& noche = getPalette (Skin::space);
    for (const auto& row : paletteRows)
    {
        // Comparing packed values also catches a wrong alpha. The row's name tells which entry
        // failed.
        EXPECT_EQ ((zelvo.*row.member).getARGB(), row.zelvo) << row.entry;
        EXPECT_EQ ((noche.*row.member).getARGB(), row.noche) << row.entry;
    }
    EXPECT_FALSE (zelvo.space);
    EXPECT_TRUE (noche.space);
}

TEST (Palettes, OnlySkinOneIsNoche)
{
    // Addresses are compared, not colours: getPalette has to return the same shared object for a
    // number outside the known skins, negative ones included.
    for (int skin : { -1, 0, 2, 7, 1000 })
        EXPECT_EQ (&getPalette (skin), &getPalette (Skin::zelvo)) << skin;
    EXPECT_EQ (&getPalette (1), &getPalette (Skin::space));
}

// Joins the look fixture with a skin parameter, so the test body runs once for each skin with a
// newly built look.
class ColourIds : public LookTest, public testing::WithParamInterface<Skin>
{
};

TEST_P (ColourIds, FollowThePaletteAfterApplyColours)
{
    // The expected palette is fetched by the parameter, not through currentSkin(), so a skin that
    // was not switched shows up as a mismatch.
    useSkin (GetParam());
    const auto& p = getPalette (GetParam());
    for (const auto& row : colourRows)
        EXPECT_EQ (look->findColour (row.colourId).getARGB(), row.fromPalette (p).getARGB()) << row.id;
}

// skinName supplies the suffixes Zelvo and Noche; GoogleTest needs them unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P (BothSkins, ColourIds, testing::Values (Skin::zelvo, Skin::space), skinName);

TEST_F (LookTest, MenusFollowASkinSwitch)
{
    useSkin (Skin::space);
    EXPECT_EQ (look->findColour (juce::PopupMenu::backgroundColourId).getARGB(), 0xff10141au);

    // Done by hand instead of through useSkin, to show the two steps a switch takes. Changing the
    // number alone leaves the look's stored colours as they were; applyColours copies the new ones
    // in.
    zelvo::mordavel::currentSkin() = static_cast<int> (Skin::zelvo);
    look->applyColours();
    EXPECT_EQ (look->findColour (juce::PopupMenu::backgroundColourId).getARGB(), 0xff131211u);
    // The text colour e4e2da with alpha d9 in front, so the derived colour follows the switch too.
    EXPECT_EQ (look->findColour (juce::PopupMenu::highlightedBackgroundColourId).getARGB(), 0xd9e4e2dau);
}

TEST_F (LookTest, ConstructionAppliesTheCurrentSkin)
{
    // Set before the constructor runs, with no applyColours call after it. The fixture's own look
    // cannot serve here, as SetUp built it under the earlier skin.
    zelvo::mordavel::currentSkin() = static_cast<int> (Skin::zelvo);
    LookAndFeel fresh;
    EXPECT_EQ (fresh.findColour (juce::ResizableWindow::backgroundColourId).getARGB(), 0xff1a1917u);
}
