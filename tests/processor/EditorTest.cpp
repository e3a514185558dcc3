/*
 * Opens the processor's editor without a screen and checks the two links between them: the
 * onStatus callback, set while an editor lives and emptied once it is destroyed, and the
 * randomRequested flag, which the open editor picks up and clears.
 */
#include "ZelvoMordavelEditor.h"

#include "JuceEnvironment.h"

#include <gtest/gtest.h>

namespace
{
    const auto* const environment = testing::AddGlobalTestEnvironment (new JuceEnvironment);

    /** Makes the editor component without putting it on a screen. */
    struct EditorFixture : testing::Test
    {
        ZelvoMordavelProcessor processor;
    };
} // namespace

TEST_F (EditorFixture, InstallsAndRemovesTheStatusSink)
{
    EXPECT_FALSE (processor.onStatus);
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        auto* ours = dynamic_cast<ZelvoMordavelEditor*> (editor.get());
        ASSERT_NE (ours, nullptr);
        ASSERT_TRUE (processor.onStatus);

        processor.onStatus ("MIDI  |  TIDE ON");
        EXPECT_EQ (ours->getStatusText(), "MIDI  |  TIDE ON");
    }
    EXPECT_FALSE (processor.onStatus);
}

TEST_F (EditorFixture, TakesTheRandomRequest)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    // The values are read before the flag is raised, so the comparison below sees just what the
    // request changed.
    const auto before = processor.currentValues();
    processor.randomRequested = true;

    // Its 33 ms timer runs on the message loop.
    JuceEnvironment::pump (200);
    EXPECT_FALSE (processor.randomRequested);
    EXPECT_NE (processor.currentValues(), before);
}
