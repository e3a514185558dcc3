#pragma once

#include "ControlInventory.h"
#include "Descifre.h"
#include "Docks.h"
#include "HistoryPanel.h"
#include "PadHost.h"
#include "PadPanel.h"
#include "SaveDialog.h"
#include "Keys.h"
#include "LfoScope.h"
#include "LookAndFeel.h"
#include "MidiLearnMenu.h"
#include "StillDisplay.h"
#include "Thanks.h"
#include "VaivenStrip.h"
#include "WheelView.h"
#include "ZelvoMordavelProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <memory>
#include <vector>

/** The plug-in window. Lays every control out in a 1000 x 864 design space,
    scaled as a whole to the window's width, and follows the sound through one
    33 ms timer.

    Message thread only. Reads what the processor publishes (atomic values,
    the engine's display block under its lock, the held names and shores
    under the state lock) and changes the sound only through the host
    parameters and the processor's operations, each of which is one named
    undo step. */
class ZelvoMordavelEditor : public juce::AudioProcessorEditor,
                            public zelvo::mordavel::ui::PressWatcher,
                            private juce::Timer
{
public:
    static constexpr int designWidth = 1000;
    static constexpr int designHeight = 864;

    explicit ZelvoMordavelEditor (ZelvoMordavelProcessor&);
    ~ZelvoMordavelEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;

    //==============================================================================
    // Gestures: every press opens an unnamed undo step with a snapshot of all
    // values; the release names it from what changed.

    /** Before a learnable control moves: flush what the state has not
        recorded, take the snapshot, open the step. */
    void pressStarting (juce::Component&) override;
    /** After a change that has no release of its own (double-click, wheel,
        a choice from a box's menu): name the step. */
    void changeEnded (juce::Component&) override;
    /** Names the open step after the parameters changed since the press. */
    void nameGesture();

    /** A module panel for its menu. */
    struct ModuleZone
    {
        juce::String title;
        juce::Rectangle<int> area;
        std::vector<int> switches; // fixed on keys; empty: found from the panel's controls
    };
    std::vector<ModuleZone> moduleZones() const;
    void collectModule (const ModuleZone&, std::vector<int>& params, std::vector<int>& switches) const;
    juce::PopupMenu makeModuleMenu (const ModuleZone&, const std::vector<int>& switches) const;
    void applyModuleMenu (const ModuleZone&, const std::vector<int>& params, const std::vector<int>& switches, int result);
    void showModuleMenu (const ModuleZone&);

    //==============================================================================
    // Presets, sounds and sequences. Menus are built by make... and applied by
    // apply...; show... only shows them. A save dialog is built by
    // makeSaveDialog and only shown by openSaveDialog: the name typed becomes
    // a file through saveTarget and is written by save...To.

    juce::PopupMenu makePresetMenu (std::vector<juce::File>& files) const;
    void applyPresetMenu (int id, const std::vector<juce::File>& files);
    void showPresetMenu();
    void stepPreset (int delta);
    void savePreset();
    /** Writes the current state as a user preset; the held preset name becomes the file's. */
    bool savePresetTo (const juce::File& file);

    /** One kind of user file the window saves, and its dialog. */
    struct SaveKind
    {
        juce::String title;    // the dialog window's
        juce::File folder;     // where every file of the kind goes
        const char* extension; // without the dot
        juce::String listedIn; // the menu that lists them
        juce::String proposed; // the name the dialog starts with
        std::function<bool (const juce::File&)> write;
    };
    SaveKind presetKind();
    SaveKind halfKind (bool sequence);
    /** The save dialog of a kind, not shown: its folder made if missing, its
        SAVE writing through the kind and reporting on the status line. */
    std::unique_ptr<zelvo::mordavel::ui::SaveDialog> makeSaveDialog (const SaveKind&);
    /** The file a name typed in a save dialog becomes: one file in folder
        with the extension, the name made legal (legalFileName), the
        extension typed with it dropped. A name with a path separator in it
        (a path, not a name) or with nothing legal in it is refused. */
    static zelvo::mordavel::ui::SaveTarget saveTarget (const juce::File& folder, const juce::String& typed, const char* extension);

    juce::PopupMenu makeHalfMenu (bool sequence, std::vector<juce::File>& files) const;
    void applyHalfMenu (bool sequence, int id, const std::vector<juce::File>& files);
    void showHalfMenu (bool sequence);
    void saveHalf (bool sequence);
    bool saveHalfTo (const juce::File& file, bool sequence);

    /** A name from outside made fit to be a file's name: no separators, no
        characters reserved on common file systems, no control characters, no
        leading dots, no trailing spaces or dots, at most 100 characters
        (200 bytes), never empty. Every other character stays. */
    static juce::String legalFileName (const juce::String& raw);

    // MIDI links, the view menu, KEEP.
    juce::PopupMenu makeMidiLinksMenu() const;
    void applyMidiLinksMenu (int id);
    void showMidiLinks();
    juce::PopupMenu makeViewMenu() const;
    void applyViewMenu (int id);
    void showViewMenu();
    void applySkin (zelvo::mordavel::Skin);
    /** Chooses a size: the settings keep it, the window takes the largest
        size up to it that fits its display (fitToDisplay). */
    void applySize (float scale);
    /** The largest scale up to chosen whose window, with frame round the
        editor, fits area; never below 0.7; chosen when area is empty. */
    static double fittedScale (double chosen, juce::Rectangle<int> area, juce::BorderSize<int> frame);
    /** The user area of the display that holds a window with these screen
        bounds (empty bounds: the main display); empty when there are no
        displays. Tests replace it. */
    static std::function<juce::Rectangle<int> (juce::Rectangle<int>)>& displayUserArea();
    /** Sizes the window to the chosen scale, reduced to fit the user area of
        its display, and brings the application's own window back inside it. */
    void fitToDisplay();
    void parentHierarchyChanged() override;
    /** A window round the editor that grew or lost a bar (the standalone's
        muted-input bar): a size fitted to the display is fitted again. */
    void parentSizeChanged() override;
    void setAnimaRate (int rate);
    static juce::String fontLicenceText();
    void showFontLicences();
    /** The blend VAIVÉN sounds now, as knob values; none while VAIVÉN is off. */
    std::optional<zelvo::mordavel::ValueArray> keepBlend() const;
    void keep();

    /** Opens the standalone application's device dialog; empty inside a host.
        The application sets it. */
    static std::function<void()>& devicePorts();
    /** The standalone application's settings file (its devices and the
        plug-in state), in the user's config folder. */
    static juce::PropertiesFile::Options standaloneSettingsOptions();
    /** The standalone application's settings, for JUCE's standalone window
        to read, through zelvo::openSettingsSafely. That window also sizes
        the saved state by the number in front of it, writing through a
        failed allocation when that number is negative or huge: a file with
        such a state is kept aside too. */
    static std::unique_ptr<juce::PropertiesFile> openStandaloneSettings();

    // The overlays: each opens with its key and closes with it, its own
    // close button or Escape; opening a dock closes the other and the pad.
    void toggleRandomDock();
    void toggleResetPanel();
    void toggleHistory();
    void toggleZelvoPad();

    /** Escape: cancels a learn, closes an overlay or lets FRENO go. */
    void escape();
    void undoOrRedo (bool redo);

    /** Whether c lies in a widget that names its own undo steps (the lanes,
        the VAIVÉN strip, the docks): presses there take no snapshot. */
    static bool namesOwnSteps (const juce::Component* c);

    /** The status line: shows text until 5001 ms have passed (not while a
        MIDI learn waits). Every widget's and the processor's reports end here. */
    void say (const juce::String& text);
    /** A status sink that forwards to say while this editor exists. */
    zelvo::mordavel::ui::StatusSink statusSink();

    /** One tick of the 33 ms timer; tests call it directly. */
    void timerCallback() override;

    /** Places every child of the content in design units. */
    void layoutContent();
    /** Paints what belongs to no control: background, header, panels,
        captions, notes, status and warning lines, freeze frame. What stands
        still comes from one cached image; the rest is drawn over it. */
    void paintContent (juce::Graphics&);
    /** The layers that stand still (gradient, specks, preset well, panels,
        rules, captions, notes), in design units; lit: the panels' states. */
    void paintBackground (juce::Graphics&, const zelvo::mordavel::Palette&, const std::array<bool, 10>& lit);

    /** What the cached background was drawn for. */
    struct BackgroundKey
    {
        int skin = -1, width = 0, height = 0; // height, width: device pixels
        float scale = 0.0f;
        std::array<bool, 10> lit {};
        std::uint64_t layout = 0;             // backgroundLayout()

        bool operator== (const BackgroundKey&) const noexcept;
        bool operator!= (const BackgroundKey& o) const noexcept { return ! (*this == o); }
    };
    /** The module panels' lit states, from the switches' values now. */
    std::array<bool, 10> litPanels() const;
    /** A fingerprint of where the background's pieces lie and which show. */
    std::uint64_t backgroundLayout() const;

    /** Brings the engine-dependent texts and states in line with ENGINE. */
    void showEngine();
    /** The KNIFE (0) / GLASS (1) pair: one undo step when the engine changes. */
    void chooseEngine (int engine);

    //==============================================================================
    /** The child that carries every control, in design units. */
    struct Content : juce::Component
    {
        explicit Content (ZelvoMordavelEditor& e) : editor (e) {}
        void paint (juce::Graphics& g) override { editor.paintContent (g); }
        void resized() override { editor.layoutContent(); }
        ZelvoMordavelEditor& editor;
    };

    template <typename T>
    using Learnable = zelvo::mordavel::ui::Learnable<T>;
    using IconKey = zelvo::mordavel::ui::IconKey;

    /** A control and the table row it edits. */
    template <typename Control>
    struct Heard
    {
        Control* control;
        int index;
    };

    //==============================================================================
    ZelvoMordavelProcessor& proc;
    zelvo::mordavel::LookAndFeel lnf;
    Content content { *this };

    // Header
    Learnable<juce::TextButton> prevButton { "<" }, nextButton { ">" };
    juce::TextButton presetButton, saveButton { "SAVE" }, soundButton { "SOUND" }, seqButton { "SEQ" };
    IconKey midiKey { "MIDI", IconKey::midi };
    zelvo::mordavel::ui::SkinButton skinButton { "skin" };
    Learnable<IconKey> randomKey, undoKey, redoKey, historyKey, resetKey;
    IconKey padKey;

    // The step lanes with the cut scene above them.
    zelvo::mordavel::ui::WheelView wheel { proc };

    // The parameter controls, one per inventory row, and the buttons among them.
    std::vector<std::unique_ptr<zelvo::mordavel::ui::ChoiceBox>> choiceBoxes;
    std::vector<std::unique_ptr<Learnable<juce::Slider>>> sliders;
    std::vector<std::unique_ptr<Learnable<juce::TextButton>>> switchButtons;
    std::array<juce::Component*, zelvo::mordavel::kNumParams> controlOf {}; // by table index
    juce::TextButton knifeButton { "KNIFE" }, glassButton { "GLASS" };
    int shownEngine = -1;
    bool shownPad = false;
    juce::TextButton keepButton { "KEEP" };
    zelvo::mordavel::ui::VaivenStrip vaiven { proc };

    std::array<std::unique_ptr<zelvo::mordavel::ui::LfoScope>, 3> lfoScopes;

    // Filled by the control helpers; declared after the controls, so the
    // attachments go before the controls they hold.
    std::vector<Heard<juce::Slider>> heardSliders;
    std::vector<Heard<juce::Button>> heardButtons;
    std::vector<Heard<juce::ComboBox>> heardCombos;
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>> sliderAttachments;
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment>> buttonAttachments;
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment>> comboAttachments;
    std::vector<std::pair<juce::Component*, juce::String>> captions;

    std::unique_ptr<zelvo::pad::Panel> zelvoPad;
    std::unique_ptr<zelvo::mordavel::ui::RandomDock> randomDock, resetPanel;
    std::unique_ptr<zelvo::mordavel::ui::HistoryPanel> history;
    // JUCE's tooltip window asks the display server where the pointer is
    // about eighteen times a second, so it lives only while the pointer is here.
    std::unique_ptr<juce::TooltipWindow> tooltips;
    bool pointerInside = false;
    zelvo::thanks::NameSpot thanksSpot;
    zelvo::thanks::Page thanksPage;
    std::unique_ptr<juce::PropertiesFile> settings;
    int animaRate = 0; // 0 30 FPS, 1 15 FPS, 2 STILL
    double chosenScale = 1.0; // the size the user chose, as the settings keep it
    int fittedWidth = 0;      // the width that choice gave on this display
    juce::BorderSize<int> fittedFrame; // the frame round the editor it was fitted with
    zelvo::descifre::Text productTitle, presetTitle;
    bool titleWasMoving = true; // the title's last frame still needs its paint
    juce::String shownPresetName;
    std::unique_ptr<zelvo::mordavel::ui::SaveWindow> chooser; // the save dialog now open

    std::array<float, zelvo::mordavel::kNumParams> pressValues {};
    int gestureCount = 0;
    bool snapshotOfThisPress = false; // a learnable control took the snapshot before the press reached us
    juce::String statusText;
    juce::uint32 statusMs = 0;
    zelvo::mordavel::EngineView snapshot;
    zelvo::mordavel::StillDisplay stillDisplay; // the block drawn while no audio comes
    std::array<juce::Rectangle<int>, 10> moduleAreas {};
    juce::String warningText;
    std::array<bool, 9> moduleLights {};
    juce::Image background;     // the content's still layers at device pixels; message thread
    BackgroundKey backgroundKey;

    //==============================================================================
    /** The control that edits table row index; null for rows without one. */
    juce::Component* control (int index) const;
    juce::Slider* slider (int index) const;

    /** The plain value a host parameter holds now. */
    float plain (int index) const;

    /** The settings file's options; tests point them elsewhere. */
    static juce::PropertiesFile::Options settingsOptions();

    /** The warning line for the current values, empty when all is well. */
    juce::String chooseWarning() const;

private:
    /** The editor's surroundings on the screen: its top-level component, the
        frame round the editor (window, bars and the system's frame), the
        system's frame alone and the user area of the display. */
    struct Surround
    {
        juce::Component* top = nullptr;
        juce::BorderSize<int> frame, system;
        juce::Rectangle<int> area;
    };
    Surround surround();
    void keepOnDisplay (const Surround&);

    void buildHeader();
    void buildControls();
    void buildControl (const zelvo::mordavel::ControlRow& row);
    void readSettings();

    void choice (juce::ComboBox& box, int index, const juce::String& tooltip);
    void knob (juce::Slider& slider, int index, const juce::String& caption, const juce::String& tooltip,
               const juce::String& side);
    void toggle (juce::Button& button, int index, const juce::String& tooltip, const juce::String& style);
    void fader (juce::Slider& slider, int index, const juce::String& caption, const juce::String& tooltip);
    void attachCommon (juce::Component& c, int index);

    void layoutHeader();
    void layoutPanels();
    void paintTitle (juce::Graphics&, const zelvo::mordavel::Palette&);
    void paintCachedBackground (juce::Graphics&, const zelvo::mordavel::Palette&);

    void updateHeard (juce::uint32 now);
    void takeSnapshot();
    bool closeAnOverlay();
    void reopenPad();
    bool padOpen() const;
    void closePad();
    void layoutOverlays();
    void closeLater (std::function<bool (ZelvoMordavelEditor&)> isOpen, std::function<void (ZelvoMordavelEditor&)> toggle);
    void openDock (std::unique_ptr<zelvo::mordavel::ui::RandomDock> dock, std::unique_ptr<zelvo::mordavel::ui::RandomDock>& slot,
                   const char* key, juce::Button& dockKey);
    void closeDock (std::unique_ptr<zelvo::mordavel::ui::RandomDock>& dock, const char* key, juce::Button& dockKey);
    void openSaveDialog (const SaveKind&);
    void closeSaveWindow();
    void repaintContent (juce::Rectangle<int> area);

    JUCE_DECLARE_WEAK_REFERENCEABLE (ZelvoMordavelEditor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZelvoMordavelEditor)
};
