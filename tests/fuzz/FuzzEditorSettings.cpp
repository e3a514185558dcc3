// The editor's settings file as the user's disk may hold it: the window
// reads its scale, skin and rates from it, and the RANDOM dock and the RESET
// panel their state strings when they open.

#include "FuzzSupport.h"
#include "Palette.h"
#include "ZelvoMordavelEditor.h"

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzing::setUp();
    return 0;
}

namespace
{
    void checkDock (const zelvo::mordavel::ui::RandomDock& dock)
    {
        const auto amount = dock.amount.getValue();
        if (! (amount >= 0.0 && amount <= 100.0))
            std::abort();
        if (dock.where < 0 || dock.where >= juce::jmax (1, (int) dock.whereButtons.size()))
            std::abort();
    }
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static auto& processor = *new ZelvoMordavelProcessor();

    // A fresh folder each time: a refused file leaves a copy beside it.
    const auto file = ZelvoMordavelEditor::settingsOptions().getDefaultFile();
    file.getParentDirectory().deleteRecursively();
    fuzzing::asFile (data, size, file);
    {
        ZelvoMordavelEditor editor (processor);

        // The scale keeps the window within its limits, the rates and skin are known ones.
        if (editor.getWidth() < 700 || editor.getWidth() > 1750 || editor.getHeight() < 604 || editor.getHeight() > 1512)
            std::abort();
        if (editor.animaRate < 0 || editor.animaRate > 2)
            std::abort();
        if (zelvo::mordavel::currentSkin() != (int) zelvo::mordavel::Skin::space
            && zelvo::mordavel::currentSkin() != (int) zelvo::mordavel::Skin::zelvo)
            std::abort();

        // Each opens with what the file says and saves its state on closing.
        editor.toggleRandomDock();
        if (editor.randomDock == nullptr)
            std::abort();
        checkDock (*editor.randomDock);
        editor.toggleResetPanel();
        if (editor.resetPanel == nullptr)
            std::abort();
        checkDock (*editor.resetPanel);
        editor.toggleResetPanel();
    }
    // The window is closed: the host's message loop runs on.
    fuzzing::deliverMessages();
    return 0;
}
