// The standalone application: JUCE's standalone window around the plug-in,
// with the application's own name, version and settings file.

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "ZelvoMordavelEditor.h"

namespace
{
    // Owns the settings and the window that borrows them, so initialise opens the settings first
    // and shutdown releases them last.
    class ZelvoMordavelApp : public juce::JUCEApplication
    {
    public:
        // Wrapped as UTF-8 because a plain char pointer given to juce::String is taken as ASCII,
        // which would garble accented letters.
        const juce::String getApplicationName() override { return juce::CharPointer_UTF8 (JucePlugin_Name); }
        const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
        bool moreThanOneInstanceAllowed() override { return true; }
        void anotherInstanceStarted (const juce::String&) override {}

        void initialise (const juce::String&) override
        {
            // Checked first: JUCE's window reads some of it unsafely.
            settings = ZelvoMordavelEditor::openStandaloneSettings();
            // The final false leaves ownership of the settings with this class; with true, both
            // the window and the unique_ptr would delete them.
            window = std::make_unique<juce::StandaloneFilterWindow> (
                getApplicationName(),
                juce::Colour (0xff15171a),
                settings.get(),
                false);
            window->setResizable (true, true);
            window->setVisible (true);

            // The window's MIDI links menu offers the device dialog.
            ZelvoMordavelEditor::devicePorts() = [this] {
                if (window != nullptr)
                    window->pluginHolder->showAudioSettingsDialog();
            };
        }

        void shutdown() override
        {
            // The callback captures this, so it goes before the window and the application it
            // reaches into.
            ZelvoMordavelEditor::devicePorts() = nullptr;
            window = nullptr;
            settings = nullptr; // saves what changed
        }

        void systemRequestedQuit() override
        {
            if (window != nullptr)
                window->pluginHolder->savePluginState();

            // True when a modal component was open. Its dismissal finishes later on the message
            // loop, so quitting waits and this whole method runs again, saving the state once
            // more, until none is left.
            if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
            {
                // Looks the application up afresh, since it may be gone when the delay ends.
                juce::Timer::callAfterDelay (100, [] {
                    if (auto* app = juce::JUCEApplicationBase::getInstance())
                        app->systemRequestedQuit();
                });
            }
            else
            {
                quit();
            }
        }

    private:
        // Declared before window, so default member destruction also removes the window first.
        std::unique_ptr<juce::PropertiesFile> settings;
        std::unique_ptr<juce::StandaloneFilterWindow> window;
    };
} // namespace

START_JUCE_APPLICATION (ZelvoMordavelApp)
