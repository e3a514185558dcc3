// The window: construction, scaling, the layout table and the content painting.

#include "ZelvoMordavelEditor.h"

#include "Legible.h"
#include "XmlFile.h"

#include <cmath>

using namespace zelvo::mordavel;

namespace
{
    // Shares its index with moduleAreas and with the array from litPanels, so a panel moved in one
    // must move in all three. The titles are raw UTF-8 bytes, and paintBackground decodes them
    // with fromUTF8; a plain const char* conversion would mangle the accented letter.
    constexpr const char* kModuleTitles[10] {
        "01  THE GLASS", "02  FOLLOW", "03  FINE STONE", "04  VOICE", "05  PEDAL",
        "06  SPARKS", "07  STRIKE", "08  THE MIXER", "09  VAIV\xc3\x89N", "10  LFO",
    };

    // In design units like the rest of the painting: the content's transform does the scaling.
    const juce::Rectangle<int> kStatusLine { 200, 49, 600, 13 };

    // These pixel limits and the scale limits below describe the same range: 700 / 0.7 and 1750 /
    // 1.75 both give a width of 1000. Change one pair and the other has to follow, or a saved
    // scale could ask for a size the resizer refuses.
    constexpr int kMinWidth = 700, kMaxWidth = 1750, kMinHeight = 604, kMaxHeight = 1512;
    constexpr double kMinScale = 0.7, kMaxScale = 1.75;

    // The processor's own wrapper, not the process's: a host may make
    // processors of another kind beside it.
    bool isStandalone (const juce::AudioProcessor& p)
    {
        return p.wrapperType == juce::AudioProcessor::wrapperType_Standalone;
    }

    /** Whether JUCE's standalone window reads the saved state safely: it
        sizes the state by the digits before its dot, so they must give a
        size a state can have (or there is no dot, and it reads no state). */
    bool standaloneStateIsSafe (const juce::PropertySet& settings)
    {
        const auto state = settings.getValue ("filterState");
        // A missing entry reads as an empty string, has no dot, and passes.
        const int dot = state.indexOfChar ('.');
        if (dot < 0)
            return true;
        const auto size = state.substring (0, dot);
        // The length test comes before the conversion, so the number is at most 999999999 and
        // cannot overflow. "1200.xyz" passes this far and is then compared with the limit;
        // "-5.xyz" fails on its sign, ".xyz" on its empty size.
        return size.isNotEmpty() && size.length() <= 9 && size.containsOnly ("0123456789")
            && size.getLargeIntValue() <= zelvo::kMaxXmlBytes + 9;
    }
} // namespace

juce::AudioProcessorEditor* ZelvoMordavelProcessor::createEditor()
{
    return new ZelvoMordavelEditor (*this);
}

//==============================================================================
ZelvoMordavelEditor::ZelvoMordavelEditor (ZelvoMordavelProcessor& p)
    : juce::AudioProcessorEditor (p), proc (p),
      randomKey (texts::randomTip, IconKey::die),
      undoKey (texts::undoTip, IconKey::undo),
      redoKey (texts::redoTip, IconKey::redo),
      historyKey (texts::historyTip, IconKey::clock),
      resetKey (texts::resetTip, IconKey::reset),
      padKey (texts::padTip, IconKey::pad)
{
    // The editor's own look covers its children; the default one also reaches menus and dialogs
    // that open in windows of their own. The destructor has to undo both.
    setLookAndFeel (&lnf);
    juce::LookAndFeel::setDefaultLookAndFeel (&lnf);
    setOpaque (true); // paint fills it whole: the window under it need not paint

    addAndMakeVisible (content);

    buildHeader();
    // The callback captures this, and the processor outlives the editor, so the destructor clears
    // it before anything else.
    proc.onStatus = [this] (const juce::String& line) { say (line); };

    // Sets the skin and the animation rate, so it has to run before the colours are applied and
    // before the rate is handed to the wheel.
    readSettings();
    lnf.applyColours();

    // The lanes name their own undo steps: the window's press snapshot leaves them alone.
    wheel.getProperties().set ("namesOwnSteps", true);
    wheel.anima.say = statusSink();
    wheel.readout = ui::makeReadout (proc);
    wheel.anima.animaRate = animaRate;
    content.addAndMakeVisible (wheel);

    buildControls();
    showEngine();

    setResizable (true, true);
    // The fixed ratio set just below lets resized take one scale from the width alone and use it
    // for both directions.
    setResizeLimits (kMinWidth, kMinHeight, kMaxWidth, kMaxHeight);
    if (auto* aspect = getConstrainer())
        aspect->setFixedAspectRatio ((double) designWidth / (double) designHeight);
    // The true asks for the mouse events of all nested children as well, not just those that land
    // on the editor itself.
    addMouseListener (this, true);
    setWantsKeyboardFocus (true);
    // The plain design size comes first; the saved scale and the display's room are applied by
    // fitToDisplay once the settings have been looked at.
    setSize (designWidth, designHeight);

    if (settings != nullptr)
    {
        auto scale = settings->getDoubleValue ("scale", 1.0);
        // Tested before the clamp because jlimit works by comparisons, which are false for NaN,
        // and would hand a NaN straight through to setSize.
        if (! std::isfinite (scale))
            scale = 1.0;
        chosenScale = juce::jlimit (kMinScale, kMaxScale, scale);
    }
    // The editor has no parent yet, so this fits it to the primary display without any window
    // frame. parentHierarchyChanged repeats the fit once there is a window.
    fitToDisplay();

    shownPresetName = proc.getHeldNames().presetName;
    presetTitle.text = shownPresetName;
    // With no cells and an end time of zero the preset name stands still from the start, while
    // productTitle below is set with the current time.
    presetTitle.cells.clear();
    presetTitle.endMs = 0.0;
    presetButton.setButtonText (shownPresetName);
    productTitle.set ("MORDAVEL", juce::Time::getMillisecondCounterHiRes());

    wheel.repaint();
    // About thirty ticks a second.
    startTimer (33);
}

ZelvoMordavelEditor::~ZelvoMordavelEditor()
{
    proc.onStatus = nullptr;
    stopTimer();
    // Menus and a save dialog still open hold the look and feel: they go first.
    chooser.reset();
    juce::PopupMenu::dismissAllActiveMenus();
    // Back to JUCE's built-in look: the default is a pointer shared by the whole process and must
    // not outlast lnf.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
}

//==============================================================================
double ZelvoMordavelEditor::fittedScale (double chosen, juce::Rectangle<int> area, juce::BorderSize<int> frame)
{
    // No display is known, so there is nothing to fit into and the chosen scale stands.
    if (area.isEmpty())
        return chosen;
    // The tighter direction decides. If the width has room for 1.5 and the height for 1.2, a
    // chosen 1.6 becomes 1.2 and a chosen 1.0 stays. Room for only 0.5 still gives 0.7, so on a
    // very small display the window may overhang.
    const double room = juce::jmin ((area.getWidth() - frame.getLeftAndRight()) / (double) designWidth,
                                    (area.getHeight() - frame.getTopAndBottom()) / (double) designHeight);
    return juce::jmax (kMinScale, juce::jmin (chosen, room));
}

// Returns a reference to one function shared by all editors, so assigning to it replaces how the
// display area is found. The default takes the display under the given rectangle, the primary one
// when the rectangle is empty, and answers an empty area when there is no display.
std::function<juce::Rectangle<int> (juce::Rectangle<int>)>& ZelvoMordavelEditor::displayUserArea()
{
    static std::function<juce::Rectangle<int> (juce::Rectangle<int>)> area = [] (juce::Rectangle<int> onScreen) {
        const auto& displays = juce::Desktop::getInstance().getDisplays();
        const auto* d = onScreen.isEmpty() ? displays.getPrimaryDisplay() : displays.getDisplayForRect (onScreen);
        return d != nullptr ? d->userArea : juce::Rectangle<int>();
    };
    return area;
}

ZelvoMordavelEditor::Surround ZelvoMordavelEditor::surround()
{
    // What lies round the editor up to the screen: the window's border, title
    // bar and any bar of the application, then the system's own frame.
    Surround r;
    // Without a parent this is the editor itself, and the window border stays zero.
    r.top = getTopLevelComponent();
    juce::BorderSize<int> window;
    if (r.top != this)
    {
        // Measured in the window's own coordinates. An editor at (1, 30) of 1000 by 864 in a
        // window of 1002 by 895 gives 30 above and 1 on each other side. The clamps keep a border
        // from going negative while the editor is larger than its window, as it can be halfway
        // through a resize.
        const auto inTop = r.top->getLocalArea (this, getLocalBounds());
        window = { juce::jmax (0, inTop.getY()), juce::jmax (0, inTop.getX()),
                   juce::jmax (0, r.top->getHeight() - inTop.getBottom()), juce::jmax (0, r.top->getWidth() - inTop.getRight()) };
    }
    juce::Rectangle<int> onScreen;
    if (r.top->isOnDesktop())
    {
        // Stays empty when the window is not on the desktop, which makes displayUserArea choose
        // the primary display. The peer may not know its system frame yet; r.system then keeps its
        // default.
        onScreen = r.top->getScreenBounds();
        if (auto* peer = r.top->getPeer())
            if (const auto size = peer->getFrameSizeIfPresent())
                r.system = *size;
    }
    // The sum is what fittedScale must leave free. The system part is also kept apart, because
    // keepOnDisplay compares window bounds that leave it out.
    r.frame = { window.getTop() + r.system.getTop(), window.getLeft() + r.system.getLeft(),
                window.getBottom() + r.system.getBottom(), window.getRight() + r.system.getRight() };
    r.area = displayUserArea() (onScreen);
    return r;
}

void ZelvoMordavelEditor::fitToDisplay()
{
    // Works from chosenScale and leaves it unchanged, so a window shrunk for a small display can
    // grow back on a larger one.
    const auto r = surround();
    const auto s = fittedScale (chosenScale, r.area, r.frame);
    // Marks the width as set by the program. The two parent callbacks compare the current width
    // with it to tell an untouched size from one dragged by hand.
    fittedWidth = juce::roundToInt (designWidth * s);
    fittedFrame = r.frame;
    setSize (fittedWidth, juce::roundToInt (designHeight * s));
    keepOnDisplay (r);
}

void ZelvoMordavelEditor::keepOnDisplay (const Surround& r)
{
    // The application's own window comes back inside the area once it fits;
    // a host's window is the host's to place.
    if (r.top == this || ! r.top->isOnDesktop() || ! isStandalone (proc) || r.area.isEmpty())
        return;
    // The window's bounds exclude the system frame, so the frame comes off the area instead.
    const auto inner = r.system.subtractedFrom (r.area);
    const auto bounds = r.top->getBounds();
    // A window too large for the area stays where it is, since constrainedWithin would cut its
    // size. Otherwise it moves just far enough: 1000 wide at x 1500 in an area 1920 wide goes to x
    // 920.
    if (bounds.getWidth() <= inner.getWidth() && bounds.getHeight() <= inner.getHeight() && ! inner.contains (bounds))
        r.top->setTopLeftPosition (bounds.constrainedWithin (inner).getPosition());
}

void ZelvoMordavelEditor::parentHierarchyChanged()
{
    // In a window at last (or another one): fit it to its display once the
    // window has settled round the editor. A size dragged by hand stays
    // unless it no longer fits.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<ZelvoMordavelEditor> (this)] {
        // The editor may be deleted between posting the message and running it; the safe pointer
        // is then null.
        auto* e = safe.getComponent();
        if (e == nullptr)
            return;
        if (e->getWidth() == e->fittedWidth)
        {
            e->fitToDisplay();
            return;
        }
        // The present size stands in for the chosen scale, so the fit can ask for less but the
        // test below ignores anything larger. fittedWidth is not updated: the size still counts as
        // dragged by hand.
        const auto r = e->surround();
        const auto s = fittedScale (e->getWidth() / (double) designWidth, r.area, r.frame);
        if (juce::roundToInt (designWidth * s) < e->getWidth())
            e->setSize (juce::roundToInt (designWidth * s), juce::roundToInt (designHeight * s));
        e->keepOnDisplay (r);
    });
}

void ZelvoMordavelEditor::parentSizeChanged()
{
    // The window follows the editor's own size too; only a new frame counts
    // (once the window has settled round it), and a size dragged by hand stays.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<ZelvoMordavelEditor> (this)] {
        auto* e = safe.getComponent();
        // The frame test also stops a loop. fitToDisplay resizes the window, which calls back
        // here, but by then fittedFrame holds the new frame and nothing more happens.
        if (e != nullptr && e->getWidth() == e->fittedWidth && e->surround().frame != e->fittedFrame)
            e->fitToDisplay();
    });
}

juce::PropertiesFile::Options ZelvoMordavelEditor::settingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "ZELVO MORDAVEL";
    options.filenameSuffix = "settings";
    options.osxLibrarySubFolder = "Application Support";
    // In the user's config folder, beside the application's own settings.
    options.folderName = getUserConfigFolder().getChildFile ("Halvenor").getFullPathName();
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    // A save waits three seconds after a change, so a run of changes ends in one write.
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    return options;
}

// JUCE adds the missing dot to the suffix in settingsOptions, so both files carry the same name.
// The folder alone keeps them apart: this one lies directly in the config folder, the other in a
// subfolder.
juce::PropertiesFile::Options ZelvoMordavelEditor::standaloneSettingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "ZELVO MORDAVEL";
    options.filenameSuffix = ".settings";
    options.osxLibrarySubFolder = "Application Support";
    options.folderName = getUserConfigFolder().getFullPathName();
    return options;
}

std::unique_ptr<juce::PropertiesFile> ZelvoMordavelEditor::openStandaloneSettings()
{
    // Passes the state check along as an extra test on the file; readSettings opens its own file
    // without one.
    return zelvo::openSettingsSafely (standaloneSettingsOptions(), standaloneStateIsSafe);
}

void ZelvoMordavelEditor::readSettings()
{
    // A broken file is kept aside as a copy and the settings start afresh;
    // when no copy can be made they are neither read nor saved.
    settings = zelvo::openSettingsSafely (settingsOptions());
    // Any number but 0 selects the space skin, as does a missing entry. currentSkin returns a
    // reference, so this assignment is what every later palette lookup here sees.
    currentSkin() = settings->getIntValue ("skin", 1) != 0 ? (int) Skin::space : (int) Skin::zelvo;
    setAnimaRate (settings->getIntValue ("animaRate", 0));
}

//==============================================================================
void ZelvoMordavelEditor::paint (juce::Graphics& g)
{
    // Only below the content: the content's background image holds this colour too.
    const auto covered = (int) std::floor ((float) designHeight * (float) getWidth() / (float) designWidth);
    if (covered < getHeight())
    {
        g.setColour (getPalette (currentSkin()).background);
        g.fillRect (getLocalBounds().withTop (juce::jmax (0, covered)));
    }
}

void ZelvoMordavelEditor::resized()
{
    // The content keeps its design size whatever the window's, and just its transform changes.
    // Layout, painting and clip tests can therefore all use fixed design coordinates.
    content.setBounds (0, 0, designWidth, designHeight);
    const auto s = (float) getWidth() / (float) designWidth;
    content.setTransform (juce::AffineTransform::scale (s));
}

juce::Component* ZelvoMordavelEditor::control (int index) const
{
    // Null for an index out of range and for a parameter without a control. Callers test for it,
    // which lets the layout name parameters freely.
    return index >= 0 && index < kNumParams ? controlOf[(size_t) index] : nullptr;
}

juce::Slider* ZelvoMordavelEditor::slider (int index) const
{
    return dynamic_cast<juce::Slider*> (control (index));
}

float ZelvoMordavelEditor::plain (int index) const
{
    // Unlike control, an index out of range is pulled to the first or last parameter. The result
    // is in the parameter's own units, not 0 to 1.
    auto* p = proc.params[(size_t) juce::jlimit (0, kNumParams - 1, index)];
    return p->convertFrom0to1 (p->getValue());
}

void ZelvoMordavelEditor::repaintContent (juce::Rectangle<int> area)
{
    // Takes design coordinates; an area wholly outside the content costs no repaint.
    area = area.getIntersection (content.getLocalBounds());
    if (! area.isEmpty())
        content.repaint (area);
}

//==============================================================================
void ZelvoMordavelEditor::layoutContent()
{
    // Has to be filled before the calls below, since layoutPanels places its controls relative to
    // these areas.
    moduleAreas = { {
        { 24, 64, 600, 404 }, { 636, 64, 340, 76 }, { 636, 146, 340, 76 }, { 636, 228, 340, 76 },
        { 636, 310, 340, 76 }, { 636, 392, 340, 76 }, { 24, 476, 190, 244 }, { 222, 476, 402, 244 },
        { 636, 476, 340, 244 }, { 24, 728, 952, 112 },
    } };

    layoutHeader();
    layoutPanels();
    layoutOverlays();
}

void ZelvoMordavelEditor::layoutHeader()
{
    // The row starts where the title ends, so the words are measured with the font and the 0.45
    // gap that paintTitle uses. A change to either belongs in both places.
    const auto font = lnf.heading (24.0f);
    const int t = (int) (font.getStringWidthFloat ("ZELVO") + 0.45f * font.getHeight() + font.getStringWidthFloat ("MORDAVEL"));

    // The title is drawn from x 24, so this leaves a margin of 4 units on both sides of it.
    thanksSpot.setBounds (20, 12, t + 8, 32);
    prevButton.setBounds (t + 38, 16, 24, 26);
    presetButton.setBounds (prevButton.getRight() + 26, 14, 200, 30);
    nextButton.setBounds (presetButton.getRight() + 2, 16, 24, 26);
    saveButton.setBounds (nextButton.getRight() + 8, 17, 46, 24);
    soundButton.setBounds (saveButton.getRight() + 6, 17, 54, 24);
    seqButton.setBounds (soundButton.getRight() + 4, 17, 38, 24);

    // Seven keys of 26 units run from 768 to 950, which leaves one unit before skinButton at 951.
    // Another key in the list would cover it.
    int x = 768;
    for (auto* key : std::initializer_list<juce::Component*> { &randomKey, &undoKey, &redoKey, &historyKey, &resetKey, &padKey, &midiKey })
    {
        key->setBounds (x, 16, 26, 26);
        x += 26;
    }
    skinButton.setBounds (951, 16, 26, 26);
}

void ZelvoMordavelEditor::layoutPanels()
{
    // Skips a parameter that has no control.
    const auto place = [this] (int index, int x, int y, int w, int h) {
        if (auto* c = control (index))
            c->setBounds (x, y, w, h);
    };
    using namespace param;

    // 01 THE GLASS
    const auto& a0 = moduleAreas[0];
    wheel.setBounds (36, 96, 576, 262);
    // The controls under the wheel hang from its bottom edge and follow if its height changes.
    const int wheelBottom = wheel.getBottom();
    place (rate, a0.getX() + 14, wheelBottom + 16, 92, 24);
    place (direction, a0.getX() + 14, wheelBottom + 46, 92, 24);
    // The order here is the order on screen: 46 wide at a pitch of 54, so 8 units lie between
    // neighbours.
    const int knobs01[] { edge, range, bite, sharp, glide, swing };
    for (int k = 0; k < 6; ++k)
        place (knobs01[k], a0.getX() + 122 + 54 * k, wheelBottom + 12, 46, 46);
    place (freno, a0.getRight() - 110, wheelBottom + 14, 96, 28);
    place (stone, a0.getRight() - 110, wheelBottom + 46, 96, 24);
    knifeButton.setBounds (a0.getRight() - 156, a0.getY() + 4, 70, 22);
    glassButton.setBounds (a0.getRight() - 84, a0.getY() + 4, 70, 22);

    // 02 .. 06: a switch, a choice where there is one, knobs in a row.
    struct SmallPanel { int area, on, choiceRow; std::vector<int> knobs; bool centred; };
    // The area is an index into moduleAreas, and a choiceRow of -1 means the panel has no choice.
    const SmallPanel small[] {
        { 1, followOn, -1, { followAmount, followAttack, followRelease }, false },
        { 2, fineOn, fineMode, { fineOffset, fineLag, fineSpread }, true },
        { 3, voiceOn, voiceKind, { voiceSize, voiceThroat }, true },
        { 4, pedalOn, restart, { chance, jitter, shift }, true },
        { 5, sparksOn, -1, { spin, sparks, crush }, false },
    };
    for (const auto& panel : small)
    {
        const auto& a = moduleAreas[(size_t) panel.area];
        place (panel.on, a.getX() + 14, a.getY() + 33, 70, 24);
        if (panel.choiceRow >= 0)
            place (panel.choiceRow, a.getX() + 92, a.getY() + 33, 80, 24);
        const int n = (int) panel.knobs.size();
        // The space right of the choice, shared equally. A panel 340 wide with three knobs gets
        // columns of 48, each knob 7 in from its column's edge; with two knobs the columns are 72
        // and the inset 19. Panels without a choice use the fixed pitch of 78 instead.
        const int column = (a.getWidth() - 196) / n;
        for (int k = 0; k < n; ++k)
        {
            const int x = panel.centred ? a.getX() + 182 + k * column + (column - 34) / 2 : a.getX() + 114 + 78 * k;
            place (panel.knobs[(size_t) k], x, a.getY() + 27, 34, 34);
        }
    }

    // 07 STRIKE
    place (strikeOn, 38, 512, 70, 24);
    place (strikeShape, 116, 512, 84, 24);
    place (pulseDepth, 40, 550, 40, 40);
    place (pulseLength, 99, 550, 40, 40);
    place (kick, 158, 550, 40, 40);
    place (tempo, 44, 662, 36, 36);
    // Usable in the standalone application alone; the note beside it in paintBackground depends on
    // the same test.
    if (auto* c = control (tempo))
        c->setEnabled (isStandalone (proc));

    // 08 THE MIXER
    place (mix, 240, 516, 58, 58);
    place (dryOn, 242, 598, 58, 22);
    place (match, 242, 626, 58, 22);
    place (mixLock, 242, 654, 58, 22);
    place (coarse, 316, 512, 30, 160);
    place (fine, 366, 512, 30, 160);
    place (param::keep, 430, 514, 40, 40);
    place (press, 430, 608, 40, 40);
    place (lowCut, 486, 514, 40, 40);
    place (highCut, 542, 514, 40, 40);
    place (width, 486, 608, 40, 40);
    place (output, 542, 608, 40, 40);

    // 09 VAIVEN
    shownPad = proc.rawValues[vaivenPad]->load() > 0.5f;
    const auto& a8 = moduleAreas[8];
    place (vaivenOn, 650, 512, 84, 24);
    place (vaivenRoute, 742, 512, 96, 24);
    place (vaivenPad, 846, 512, 48, 24);
    keepButton.setBounds (a8.getRight() - 66, 512, 52, 24);

    const auto show = [this] (int index, bool visible) {
        if (auto* c = control (index))
            c->setVisible (visible);
    };
    show (vaivenRoute, ! shownPad);
    show (vaivenPos, ! shownPad);
    show (vaivenPadX, shownPad);
    show (vaivenPadY, shownPad);

    vaiven.setBounds (shownPad ? juce::Rectangle<int> (650, 544, 312, 132) : juce::Rectangle<int> (650, 546, 312, 52));
    if (shownPad)
    {
        place (vaivenPadX, 650, 678, 132, 18);
        place (vaivenPadY, 784, 544, 18, 132);
        place (vaivenCrossing, 810, 632, 70, 22);
        place (vaivenTide, 886, 632, 76, 22);
        place (vaivenTideRate, 810, 658, 74, 22);
        place (vaivenTideShape, 888, 658, 74, 22);
        // The pad's box reaches from 650 to 962 across and down to 676, so several of these
        // controls lie on top of it and would be hidden behind it. The false keeps them from
        // taking the keyboard focus.
        for (const int index : { vaivenPadX, vaivenPadY, vaivenCrossing, vaivenTide, vaivenTideRate, vaivenTideShape })
            if (auto* c = control (index))
                c->toFront (false);
    }
    else
    {
        place (vaivenPos, 654, 610, 40, 40);
        place (vaivenCrossing, 710, 618, 86, 24);
        place (vaivenTide, 808, 618, 56, 24);
        place (vaivenTideRate, 870, 618, 92, 24);
        place (vaivenTideShape, 870, 648, 92, 24);
    }

    // 10 LFO: three rows side by side.
    const auto& a9 = moduleAreas[9];
    for (int n = 0; n < 3; ++n)
    {
        const int x = a9.getX() + 312 * n;
        // Each LFO's five parameters are consecutive from its base, in the order switch, three
        // controls, knob. The placing relies on that order.
        const int base = lfoBase (n);
        place (base, x + 14, 762, 58, 24);
        place (base + 1, x + 78, 762, 92, 24);
        place (base + 2, x + 176, 762, 76, 24);
        place (base + 3, x + 14, 794, 156, 24);
        if (lfoScopes[(size_t) n] != nullptr)
            lfoScopes[(size_t) n]->setBounds (x + 176, 794, 76, 24);
        place (base + 4, x + 262, 764, 42, 42);
    }
}

//==============================================================================
bool ZelvoMordavelEditor::BackgroundKey::operator== (const BackgroundKey& o) const noexcept
{
    // Every field changes the pixels of the cached image. Comparing the scale exactly is intended:
    // the image is copied pixel for pixel and fits no other scale.
    return skin == o.skin && width == o.width && height == o.height && scale == o.scale && lit == o.lit && layout == o.layout;
}

std::array<bool, 10> ZelvoMordavelEditor::litPanels() const
{
    using namespace param;
    // Switch values are stored as floats, so anything above one half counts as on.
    const auto on = [this] (int index) { return proc.rawValues[(size_t) index]->load() > 0.5f; };
    // In the order of moduleAreas. The first and eighth panels have no switch here and stay lit;
    // the last is lit as soon as one of its three LFOs is on.
    return { true, on (followOn), on (fineOn), on (voiceOn), on (pedalOn), on (sparksOn), on (strikeOn), true,
             on (vaivenOn), on (lfoBase (0)) || on (lfoBase (1)) || on (lfoBase (2)) };
}

std::uint64_t ZelvoMordavelEditor::backgroundLayout() const
{
    // Where the background's pieces lie: the panels, the preset well, and every
    // control that carries a caption or a note, with whether it shows.
    std::uint64_t h = 1469598103934665603ull;
    // Exclusive-or, then multiply, in the manner of FNV-1a, so the order of the values counts as
    // well as the values. The step through 32 bits keeps a negative coordinate from filling the
    // upper half with ones.
    const auto mix = [&h] (int v) { h = (h ^ (std::uint64_t) (std::uint32_t) v) * 1099511628211ull; };
    const auto mixBox = [&] (juce::Rectangle<int> r) { mix (r.getX()); mix (r.getY()); mix (r.getWidth()); mix (r.getHeight()); };
    const auto mixComponent = [&] (const juce::Component* c) {
        // A missing control counts as hidden. Visibility goes in beside the bounds because hiding
        // a control removes its caption without moving anything.
        mix (c != nullptr && c->isVisible() ? 1 : 0);
        if (c != nullptr)
            mixBox (c->getBounds());
    };
    for (const auto& a : moduleAreas)
        mixBox (a);
    mixBox (presetButton.getBounds());
    for (const auto& [component, caption] : captions)
        mixComponent (component);
    using namespace param;
    // The controls that the notes in paintBackground are placed by. A note tied to another control
    // needs that control here too, or the cached image will not follow when it moves.
    for (const int index : { tempo, direction, stone, vaivenPos, vaivenPadX, vaivenTideShape })
        mixComponent (control (index));
    return h;
}

void ZelvoMordavelEditor::paintContent (juce::Graphics& g)
{
    const auto& pal = getPalette (currentSkin());

    // 1, 2, 6, 7, 8, 10, 11: what stands still, as one image per size and skin.
    paintCachedBackground (g, pal);

    // 3, 4. The brand word and the product title. Nothing else is drawn where
    // these lie, so they may come after the background's layers.
    if (g.clipRegionIntersects ({ 0, 0, 420, 60 }))
        paintTitle (g, pal);

    // 5. The status line.
    if (statusText.isNotEmpty() && g.clipRegionIntersects (kStatusLine))
    {
        g.setFont (lnf.font (11.0f));
        g.setColour (pal.text.withAlpha ((juce::uint8) 0xd9));
        // Long lines are squeezed to 70 percent of their width before they are cut short.
        g.drawFittedText (statusText, kStatusLine, juce::Justification::centred, 1, 0.7f);
    }

    // 9. The warning line.
    const auto& a0 = moduleAreas[0];
    // Ends 166 units from the panel's right edge, 10 short of knifeButton, and is aligned to that
    // end.
    const juce::Rectangle<int> warningLine (a0.getX() + 160, a0.getY() + 9, a0.getWidth() - 326, 14);
    if (warningText.isNotEmpty() && g.clipRegionIntersects (warningLine))
    {
        g.setFont (lnf.font (11.0f));
        g.setColour (pal.warning);
        g.drawText (warningText, warningLine, juce::Justification::centredRight, true);
    }

    // 12. The freeze frame round FRENO.
    if (snapshot.freeze > 0.02f)
        if (auto* f = control (param::freno); f != nullptr && g.clipRegionIntersects (f->getBounds().expanded (6)))
        {
            // A full freeze gives 0.25, which rounds to a byte of 64. The frame lies 3 units
            // outside the control and its stroke adds 1 more, so the 6 units in the clip test
            // cover it.
            const float alpha = 0.25f * snapshot.freeze;
            const auto byte = alpha <= 0.0f ? 0 : alpha >= 1.0f ? 255 : juce::roundToInt (255.0f * alpha);
            g.setColour (pal.text.withAlpha ((juce::uint8) byte));
            const auto b = f->getBounds().toFloat();
            g.drawRoundedRectangle ({ b.getX() - 3.0f, b.getY() - 3.0f, juce::jmax (0.0f, b.getWidth() + 6.0f),
                                      juce::jmax (0.0f, b.getHeight() + 6.0f) }, 5.0f, 2.0f);
        }
}

void ZelvoMordavelEditor::paintCachedBackground (juce::Graphics& g, const Palette& pal)
{
    // Made at the device pixels of this paint and blitted unscaled: every
    // repaint under a control costs a copy, not the specks and panels again.
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // Written so that NaN fails as well. Without a usable scale no image size can be worked out,
    // so the background is painted directly.
    if (! (scale > 0.0f) || ! std::isfinite (scale))
        return paintBackground (g, pal, litPanels());

    // The small subtraction absorbs float noise: 1500.0001 gives 1500 pixels, while 1500.3 still
    // gives 1501.
    const BackgroundKey key { currentSkin(), (int) std::ceil ((float) designWidth * scale - 0.001f),
                              (int) std::ceil ((float) designHeight * scale - 0.001f), scale, litPanels(), backgroundLayout() };
    if (! background.isValid() || key != backgroundKey)
    {
        // Drawn where blending is quick (ARGB, as the window's own buffer),
        // kept where copying is (RGB: it is opaque).
        const int w = juce::jmax (1, key.width), h = juce::jmax (1, key.height);
        // Left uncleared because fillAll covers it at once.
        juce::Image layers (juce::Image::ARGB, w, h, false);
        {
            // The inner block ends this Graphics before the pixels are read below.
            juce::Graphics layer (layers);
            layer.fillAll (pal.background); // what the editor paints under the content
            layer.addTransform (juce::AffineTransform::scale (scale));
            paintBackground (layer, pal, key.lit);
        }
        if (background.getWidth() != w || background.getHeight() != h)
            background = juce::Image (juce::Image::RGB, w, h, false);
        // The layers were drawn over a solid fill, so dropping the alpha loses nothing. Rows are
        // fetched one at a time because a bitmap's lines may be padded.
        const juce::Image::BitmapData from (layers, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData to (background, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < h; ++y)
        {
            const auto* src = reinterpret_cast<const juce::PixelARGB*> (from.getLinePointer (y));
            auto* dst = reinterpret_cast<juce::PixelRGB*> (to.getLinePointer (y));
            for (int x = 0; x < w; ++x)
                dst[x].set (src[x]);
        }
        // Stored last, once the image really matches it.
        backgroundKey = key;
    }

    // The clip, quality and opacity set below must not reach the title and the text drawn
    // afterwards.
    const juce::Graphics::ScopedSaveState saved (g);
    // Nothing of it shows under the scene's rows.
    if (wheel.isVisible())
        if (const auto opaque = wheel.opaqueArea(); ! opaque.isEmpty())
            g.excludeClipRegion (opaque + wheel.getPosition());
    // Image pixels land one to one on device pixels, so smoothing would cost time and could blur.
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    // JUCE draws images with the current fill's opacity, which an earlier colour may have lowered.
    g.setOpacity (1.0f);
    // Only the part under the clip: the framework clips a blit row by row
    // over the whole image, however few rows are repainted.
    const auto part = (g.getClipBounds().toFloat() * scale).getSmallestIntegerContainer().expanded (1)
                          .getIntersection (background.getBounds());
    // At scale 1.5 a clip at (100, 50) of 20 by 10 becomes (150, 75) of 30 by 15, then (149, 74)
    // of 32 by 17 with its spare pixel. The piece is moved to that place in device pixels first
    // and scaled back after; the other order would misplace it.
    if (! part.isEmpty())
        g.drawImageTransformed (background.getClippedImage (part),
                                juce::AffineTransform::translation ((float) part.getX(), (float) part.getY())
                                    .scaled (1.0f / scale));
}

// Draws in design units, either into the cached image or straight to the window. Whatever it reads
// that can change must be part of BackgroundKey, or the cached image goes stale; that is why lit
// arrives as an argument instead of being read again here.
void ZelvoMordavelEditor::paintBackground (juce::Graphics& g, const Palette& pal, const std::array<bool, 10>& lit)
{
    const auto bounds = content.getLocalBounds().toFloat();

    // 1. The background's vertical gradient, as solid bands one unit high: a
    // gradient fill of the whole window costs a third of the paint, bands
    // next to nothing, and each band differs from the next by less than a level.
    {
        const auto top = pal.background.brighter (0.06f), bottom = pal.background.darker (0.25f);
        const auto clip = g.getClipBounds();
        const int height = (int) bounds.getHeight();
        // Walks just the rows under the clip. Each band takes the colour at its middle, so the
        // shade depends on the row and not on what is being repainted.
        for (int y = juce::jmax (0, clip.getY()); y < juce::jmin (height, clip.getBottom()); ++y)
        {
            g.setColour (top.interpolatedWith (bottom, ((float) y + 0.5f) / (float) height));
            g.fillRect (clip.getX(), y, clip.getWidth(), 1);
        }
    }

    // 2. The specks, the same every paint.

    juce::Random specks (2026);
    // The fixed seed gives each speck four numbers in a fixed order: x, y, size, alpha. Adding,
    // dropping or swapping a call moves the specks after it.
    for (int i = 0; i < 140; ++i)
    {
        const float x = specks.nextFloat() * bounds.getWidth();
        const float y = specks.nextFloat() * bounds.getHeight();
        const float d = 0.6f + 1.3f * specks.nextFloat();
        const float alpha = 0.03f + 0.05f * specks.nextFloat();
        g.setColour (pal.text.withAlpha (alpha));
        g.fillEllipse (x, y, d, d);
    }

    // 6. The well behind the preset row.
    {
        // The 26 units on each side take the well from prevButton's right edge to nextButton's
        // right edge.
        const auto b = presetButton.getBounds();
        const juce::Rectangle<float> well ((float) b.getX() - 26.0f, (float) b.getY(),
                                           juce::jmax (0.0f, (float) b.getWidth() + 52.0f), juce::jmax (0.0f, (float) b.getHeight()));
        g.setColour (pal.well);
        g.fillRoundedRectangle (well, 3.0f);
        g.setColour (pal.outline);
        g.drawRoundedRectangle (well, 3.0f, 1.0f);
    }

    // 7. The module panels, lit from the switches' values.
    using namespace param;
    for (size_t i = 0; i < moduleAreas.size(); ++i)
        lnf.drawPanel (g, moduleAreas[i].toFloat(), juce::String::fromUTF8 (kModuleTitles[i]), lit[i]);

    // 8. The rules between the LFO rows.
    {
        const auto& a9 = moduleAreas[9];
        const int top = a9.getY() + 34, bottom = a9.getBottom() - 12;
        g.setColour (pal.rule);
        // The two lines fall between the columns: the first knob ends at 328, the rule stands at
        // 340 and the next column's controls begin at 350.
        if (bottom > top)
            for (const int x : { a9.getX() + 316, a9.getX() + 628 })
                g.fillRect (x, top, 1, bottom - top);
    }

    // 10. Captions under the knobs and faders.
    const auto dim = zelvo::legible::reach (pal.dim, pal.panel, 5.0f);
    g.setFont (lnf.font (10.5f));
    g.setColour (dim);
    for (const auto& [component, caption] : captions)
        if (component->isVisible())
        {
            // The box reaches 18 units past the control on both sides, so a knob 40 wide has 76
            // for its caption.
            const auto b = component->getBounds();
            g.drawText (caption, juce::Rectangle<int> (b.getX() - 18, b.getBottom(), b.getWidth() + 36, 15),
                        juce::Justification::centred, true);
        }

    // 11. Notes.
    g.setFont (lnf.data (9.0f));
    const auto note = [&g] (const juce::String& text, juce::Rectangle<int> r, juce::Justification j) {
        g.drawText (text, r, j, true);
    };
    if (auto* t = control (tempo); t != nullptr && isStandalone (proc))
        note ("THE APP'S OWN CLOCK", { t->getRight() + 8, t->getY() + 12, 120, 12 }, juce::Justification::centredLeft);
    for (const auto& [index, text] : { std::pair<int, const char*> { direction, "DIRECTION" }, { stone, "STONE" } })
        if (auto* c = control (index))
            note (text, { c->getX(), c->getBottom() + 2, c->getWidth(), 11 }, juce::Justification::centred);
    // Whether vaivenPos shows tells which layout the panel has. backgroundLayout includes the same
    // visibility, so switching layouts redraws the note.
    if (auto* pos = control (vaivenPos); pos != nullptr && ! pos->isVisible())
    {
        if (auto* padX = control (vaivenPadX))
            note (juce::CharPointer_UTF8 ("PAD X  \xc2\xb7  PAD Y   RIGHT-CLICK: MIDI LEARN"),
                  { padX->getX(), padX->getBottom() + 1, 240, 11 }, juce::Justification::centredLeft);
    }
    else if (pos != nullptr)
    {
        if (auto* shape = control (vaivenTideShape))
            note ("FROM A TO THE LAST SHORE", { pos->getRight() + 16, shape->getY() + 6, 150, 12 }, juce::Justification::centredLeft);
    }
}

void ZelvoMordavelEditor::paintTitle (juce::Graphics& g, const Palette& pal)
{
    const auto font = lnf.heading (24.0f);
    g.setFont (font);
    g.setColour (pal.dim.brighter (0.2f));
    g.drawText ("ZELVO", juce::Rectangle<int> (24, 12, 120, 32), juce::Justification::centredLeft, true);

    // A full freeze takes the title 60 percent of the way to the dim colour.
    g.setColour (pal.text.interpolatedWith (pal.dim, 0.6f * juce::jlimit (0.0f, 1.0f, snapshot.freeze)));
    const int x = 24 + (int) font.getStringWidthFloat ("ZELVO") + (int) (0.45f * font.getHeight());
    const double now = juce::Time::getMillisecondCounterHiRes();

    // Once settled, the title is drawn as one string, with no per-glyph placing.
    if (! productTitle.deciphering (now))
    {
        g.drawText (productTitle.text, juce::Rectangle<int> (x, 12, 260, 32), juce::Justification::centredLeft, false);
        return;
    }

    // Each glyph centred in the advance of its final character, so the title keeps its place.
    auto kana = zelvo::descifre::kanaTypeface();
    // 28 is the middle of the box from 12 to 44 that the settled title is centred in. An ascent of
    // 18 and a descent of 6 put the baseline at 34.
    const int baseline = 28 + juce::roundToInt ((font.getAscent() - font.getDescent()) / 2.0f);
    float penX = (float) x;
    for (const auto& cell : productTitle.cells)
    {
        const float advance = font.getStringWidthFloat (juce::String::charToString ((juce::juce_wchar) cell.finalChar));
        // A cell without glyphs draws nothing but still moves the pen, so the others keep their
        // places.
        if (! cell.glyphs.empty())
        {
            // One glyph per 95 ms: 200 ms after its start a cell shows its third. It shows the
            // first until it starts and holds the last once the list runs out.
            const auto step = now < cell.startMs ? 0 : (size_t) std::floor ((now - cell.startMs) / 95.0);
            const auto glyph = (juce::juce_wchar) cell.glyphs[juce::jmin (step, cell.glyphs.size() - 1)];
            // This range is the Katakana block. Without the kana typeface those glyphs fall back
            // to the heading font at its normal height.
            const bool isKana = kana != nullptr && glyph >= 0x30a0 && glyph <= 0x30ff;
            const auto glyphFont = isKana ? juce::Font (kana).withHeight (1.3f * font.getHeight()) : font;
            g.setFont (glyphFont);
            const auto text = juce::String::charToString (glyph);
            const float width = glyphFont.getStringWidthFloat (text);
            g.drawSingleLineText (text, juce::roundToInt (penX + (advance - width) / 2.0f), baseline);
        }
        penX += advance;
    }
    // The last cell may have left the larger kana font set.
    g.setFont (font);
}
