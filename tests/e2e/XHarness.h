#pragma once

// Drives the built standalone application in a virtual X display through real
// window events (xdotool), and reads back what it shows (xwd screenshots).

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace e2e
{

/** Runs a command to its end; its standard output, or nothing when it failed. */
inline std::optional<juce::String> run (const juce::StringArray& command, int timeoutMs = 20000)
{
    juce::ChildProcess child;
    if (! child.start (command, juce::ChildProcess::wantStdOut))
        return std::nullopt;
    auto out = child.readAllProcessOutput();
    if (! child.waitForProcessToFinish (timeoutMs) || child.getExitCode() != 0)
        return std::nullopt;
    return out;
}

/** A picture as RGB rows, from a PPM. */
struct Picture
{
    int width = 0, height = 0;
    juce::MemoryBlock rgb;

    juce::uint32 at (int x, int y) const
    {
        const auto* p = static_cast<const juce::uint8*> (rgb.getData()) + 3 * (y * width + x);
        return (juce::uint32) p[0] << 16 | (juce::uint32) p[1] << 8 | p[2];
    }

    /** How many pixels of region r differ by more than tolerance (in a
        channel) from those of r moved by offset, in this picture. Shading
        varies across a panel; lettering stands out. */
    int differencesWithin (juce::Rectangle<int> r, juce::Point<int> offset, int tolerance = 40) const
    {
        const auto channel = [] (juce::uint32 c, int shift) { return (int) ((c >> shift) & 0xff); };
        int n = 0;
        for (int y = r.getY(); y < r.getBottom(); ++y)
            for (int x = r.getX(); x < r.getRight(); ++x)
            {
                const auto a = at (x, y), b = at (x + offset.x, y + offset.y);
                for (const int shift : { 0, 8, 16 })
                    if (std::abs (channel (a, shift) - channel (b, shift)) > tolerance)
                    {
                        ++n;
                        break;
                    }
            }
        return n;
    }

    /** How many pixels of the region differ from the same region of other
        by more than tolerance in a channel (0: any difference counts). */
    int differences (const Picture& other, juce::Rectangle<int> r, int tolerance = 0) const
    {
        const auto channel = [] (juce::uint32 c, int shift) { return (int) ((c >> shift) & 0xff); };
        int n = 0;
        for (int y = r.getY(); y < r.getBottom(); ++y)
            for (int x = r.getX(); x < r.getRight(); ++x)
            {
                const auto a = at (x, y), b = other.at (x, y);
                for (const int shift : { 0, 8, 16 })
                    if (std::abs (channel (a, shift) - channel (b, shift)) > tolerance)
                    {
                        ++n;
                        break;
                    }
            }
        return n;
    }
};

/** A fresh folder under the test's HOME, for one run of the application. */
inline juce::File freshHome()
{
    auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                      .getChildFile ("app-" + juce::Uuid().toString());
    folder.createDirectory();
    return folder;
}

/** An X display of its own and the application in it, with HOME in a fresh folder. */
class App
{
public:
    explicit App (juce::File homeFolder, juce::String screenSize = "1600x1200") : home (std::move (homeFolder))
    {
        for (int n = 0; n < 20 && xvfb == nullptr; ++n)
        {
            display = ":" + juce::String (100 + juce::Random::getSystemRandom().nextInt (800));
            auto x = std::make_unique<juce::ChildProcess>();
            if (x->start (juce::StringArray { "Xvfb", display, "-screen", "0", screenSize + "x24", "-nolisten", "tcp" }, 0))
            {
                juce::Thread::sleep (700);
                if (x->isRunning())
                    xvfb = std::move (x);
            }
        }
    }

    ~App()
    {
        quit();
        if (xvfb != nullptr)
            xvfb->kill();
    }

    bool hasDisplay() const { return xvfb != nullptr; }

    /** Starts the application and waits for its window; false when it does not show. */
    bool start()
    {
        const auto h = home.getFullPathName();
        // Settings away from ~/.config: the application must follow the variable.
        const auto command = "env HOME=" + h.quoted() + " XDG_CONFIG_HOME=" + configFolder().getFullPathName().quoted()
                             + " XDG_DATA_HOME=" + (h + "/.local/share").quoted() + " XDG_CACHE_HOME="
                             + (h + "/.cache").quoted() + " DISPLAY=" + display + " " + juce::String (ZELVO_STANDALONE).quoted();
        app = std::make_unique<juce::ChildProcess>();
        if (! app->start (juce::StringArray { "sh", "-c", "exec " + command }, 0))
            return false;

        const auto found = xdo ({ "search", "--sync", "--onlyvisible", "--name", "^ZELVO MORDAVEL$" });
        if (! found.has_value())
            return false;
        window = found->upToFirstOccurrenceOf ("\n", false, false).trim();

        const auto geometry = xdo ({ "getwindowgeometry", "--shell", window });
        if (! geometry.has_value())
            return false;
        juce::StringPairArray values;
        for (const auto& line : juce::StringArray::fromLines (*geometry))
            values.set (line.upToFirstOccurrenceOf ("=", false, false), line.fromFirstOccurrenceOf ("=", false, false));
        frame = { values["X"].getIntValue(), values["Y"].getIntValue(), values["WIDTH"].getIntValue(), values["HEIGHT"].getIntValue() };
        juce::Thread::sleep (1500); // the first paints and the title's deciphering
        return true;
    }

    /** Closes the window with its close button, as a user would; the application saves its state. */
    bool quit()
    {
        if (app == nullptr || ! app->isRunning())
            return true;
        click ({ frame.getRight() - 18, frame.getY() + 14 });
        const bool ended = app->waitForProcessToFinish (10000);
        if (! ended)
            app->kill();
        app.reset();
        return ended;
    }

    /** The frame of a visible window whose name matches, waiting for it to show. */
    std::optional<juce::Rectangle<int>> windowNamed (const juce::String& pattern)
    {
        const auto found = xdo ({ "search", "--sync", "--onlyvisible", "--name", pattern });
        if (! found.has_value())
            return std::nullopt;
        const auto id = found->upToFirstOccurrenceOf ("\n", false, false).trim();
        const auto geometry = xdo ({ "getwindowgeometry", "--shell", id });
        if (! geometry.has_value())
            return std::nullopt;
        juce::StringPairArray values;
        for (const auto& line : juce::StringArray::fromLines (*geometry))
            values.set (line.upToFirstOccurrenceOf ("=", false, false), line.fromFirstOccurrenceOf ("=", false, false));
        return juce::Rectangle<int> (values["X"].getIntValue(), values["Y"].getIntValue(), values["WIDTH"].getIntValue(),
                                     values["HEIGHT"].getIntValue());
    }

    std::optional<juce::String> xdo (juce::StringArray args)
    {
        args.insert (0, "xdotool");
        args.insert (0, "DISPLAY=" + display);
        args.insert (0, "env");
        return run (args);
    }

    /** XDG_CONFIG_HOME of the application: its settings and the editor's. */
    juce::File configFolder() const { return home.getChildFile ("xdg-config"); }

    /** Where the application keeps the user's files. */
    juce::File productFolder() const { return home.getChildFile ("Music/Halvenor/ZELVO MORDAVEL"); }

    /** The editor's top-left on the screen: below the window's border, title bar and notification bar. */
    juce::Point<int> editorOrigin() const { return frame.getPosition() + juce::Point<int> (1, 57); }

    /** A point of the editor's design space (at 100 %) on the screen. */
    juce::Point<int> screen (juce::Point<int> design) const { return editorOrigin() + design; }

    void move (juce::Point<int> p) { xdo ({ "mousemove", juce::String (p.x), juce::String (p.y) }); }

    void click (juce::Point<int> p, int button = 1)
    {
        move (p);
        juce::Thread::sleep (80);
        xdo ({ "click", juce::String (button) });
        juce::Thread::sleep (250);
    }

    void drag (juce::Point<int> from, juce::Point<int> to, int steps = 12)
    {
        move (from);
        juce::Thread::sleep (80);
        xdo ({ "mousedown", "1" });
        for (int i = 1; i <= steps; ++i)
        {
            move (from + (to - from) * i / steps);
            juce::Thread::sleep (30);
        }
        xdo ({ "mouseup", "1" });
        juce::Thread::sleep (250);
    }

    void keys (const juce::StringArray& names)
    {
        for (const auto& k : names)
        {
            xdo ({ "key", k });
            juce::Thread::sleep (120);
        }
    }

    void type (const juce::String& text)
    {
        xdo ({ "type", "--delay", "60", text });
        juce::Thread::sleep (200);
    }

    /** The whole screen now, as 8-bit RGB. */
    Picture capture()
    {
        Picture picture;
        const auto file = home.getChildFile ("shot.ppm");
        if (! run ({ "sh", "-c", "xwd -root -display " + display + " | xwdtopnm 2>/dev/null | pnmdepth 255 > "
                                     + file.getFullPathName().quoted() + " 2>/dev/null" }))
            return picture;

        juce::MemoryBlock data;
        file.loadFileAsData (data);
        const auto* bytes = static_cast<const char*> (data.getData());
        const auto size = data.getSize();

        // "P6", width, height, maximum, each after white space, then one white space and the samples.
        size_t at = 2;
        int fields[3] {};
        for (auto& field : fields)
        {
            while (at < size && juce::CharacterFunctions::isWhitespace ((juce::juce_wchar) bytes[at]))
                ++at;
            while (at < size && bytes[at] >= '0' && bytes[at] <= '9')
                field = field * 10 + (bytes[at++] - '0');
        }
        ++at;

        const auto needed = (size_t) (3 * fields[0] * fields[1]);
        if (fields[2] != 255 || at + needed > size)
            return picture;
        picture.width = fields[0];
        picture.height = fields[1];
        picture.rgb.append (bytes + at, needed);
        return picture;
    }

    /** The screen once region has stopped changing (animations, deciphering
        names): two captures 300 ms apart agree there, or 8 s have passed. */
    Picture settled (juce::Rectangle<int> region)
    {
        auto last = capture();
        for (int i = 0; i < 26; ++i)
        {
            juce::Thread::sleep (300);
            auto next = capture();
            if (next.width > 0 && last.width > 0 && next.differences (last, region) == 0)
                return next;
            last = std::move (next);
        }
        return last;
    }

    /** Waits up to timeoutMs for what to hold; a loaded machine is slow. */
    static bool waitFor (const std::function<bool()>& what, int timeoutMs = 8000)
    {
        for (int waited = 0; waited < timeoutMs; waited += 100)
        {
            if (what())
                return true;
            juce::Thread::sleep (100);
        }
        return what();
    }

    /** Saves the screen as a PNG under ZELVO_E2E_SHOTS (when set), for a look by eye. */
    void keep (const juce::String& name)
    {
        const auto folder = juce::SystemStats::getEnvironmentVariable ("ZELVO_E2E_SHOTS", {});
        if (folder.isNotEmpty())
            run ({ "sh", "-c", "xwd -root -display " + display + " | xwdtopnm 2>/dev/null | pnmtopng > "
                                   + juce::File (folder).getChildFile (name + ".png").getFullPathName().quoted() });
    }

    juce::File home;
    juce::String display;
    juce::String window;
    juce::Rectangle<int> frame;

private:
    std::unique_ptr<juce::ChildProcess> xvfb, app;
};

} // namespace e2e
