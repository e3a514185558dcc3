// Test entry point: points HOME (and the XDG folders) at a fresh temporary
// folder before anything can look at the user's real files.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    std::string makeTemporaryHome()
    {
        std::string base = "/tmp";
        if (const char* t = std::getenv ("ZELVO_TEST_TMP"); t != nullptr && *t != 0)
        {
            ::mkdir (t, 0700);
            base = t;
        }

        std::string pattern = base + "/home-XXXXXX";
        if (::mkdtemp (pattern.data()) == nullptr)
            std::abort(); // never fall back to the real home

        return pattern;
    }
} // namespace

int main (int argc, char** argv)
{
    const auto home = makeTemporaryHome();
    ::setenv ("HOME", home.c_str(), 1);
    ::setenv ("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    ::setenv ("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    ::setenv ("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
    ::unsetenv ("XDG_MUSIC_DIR");

    testing::InitGoogleTest (&argc, argv);
    const int result = RUN_ALL_TESTS();

    std::error_code ignored;
    std::filesystem::remove_all (home, ignored);
    return result;
}
