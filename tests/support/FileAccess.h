#pragma once

#include <juce_core/juce_core.h>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

/** While it lives, files obey their permission bits on this thread even when
    the tests run as root (CI does): the override capabilities are taken out
    of the thread's effective set and put back afterwards. */
class ObeyFilePermissions
{
public:
    ObeyFilePermissions()
    {
        header.version = _LINUX_CAPABILITY_VERSION_3;
        header.pid = 0;
        if (syscall (SYS_capget, &header, saved) != 0)
            return;
        __user_cap_data_struct reduced[2] { saved[0], saved[1] };
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        dropped = syscall (SYS_capset, &header, reduced) == 0;
    }

    ~ObeyFilePermissions()
    {
        if (dropped)
            syscall (SYS_capset, &header, saved);
    }

    ObeyFilePermissions (const ObeyFilePermissions&) = delete;
    ObeyFilePermissions& operator= (const ObeyFilePermissions&) = delete;

    /** A file of this text that nobody may read (mode 000). */
    static void writeUnreadable (const juce::File& file, const juce::String& text)
    {
        file.replaceWithText (text);
        ::chmod (file.getFullPathName().toRawUTF8(), 0);
    }

    /** Tried for real: access() would judge root by its permitted set. */
    static bool canRead (const juce::File& file)
    {
        const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY);
        if (fd >= 0)
            ::close (fd);
        return fd >= 0;
    }

private:
    __user_cap_header_struct header {};
    __user_cap_data_struct saved[2] {};
    bool dropped = false;
};
