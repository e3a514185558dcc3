#include "Typefaces.h"

#include <cstdint>

namespace zelvo::fonts
{
namespace
{
    std::uint32_t be32 (const unsigned char* p) noexcept
    {
        return (std::uint32_t (p[0]) << 24) | (std::uint32_t (p[1]) << 16) | (std::uint32_t (p[2]) << 8) | p[3];
    }

    std::uint32_t tag (const char (&t)[5]) noexcept
    {
        return be32 (reinterpret_cast<const unsigned char*> (t));
    }

    constexpr std::size_t headerSize = 12, recordSize = 16;
} // namespace

bool isFont (const void* data, std::size_t size) noexcept
{
    if (data == nullptr || size < headerSize)
        return false;

    const auto* bytes = static_cast<const unsigned char*> (data);
    const auto version = be32 (bytes);
    const bool trueType = version == 0x00010000u || version == tag ("true");
    const bool cff = version == tag ("OTTO");
    if (! trueType && ! cff)
        return false;

    const std::size_t numTables = (std::size_t (bytes[4]) << 8) | bytes[5];
    if (numTables == 0 || headerSize + numTables * recordSize > size)
        return false;

    // Tables FreeType needs before it will open a face, with the least length
    // it reads from each.
    struct Needed
    {
        std::uint32_t tag;
        std::uint64_t minLength;
        bool found;
    };
    Needed needed[] = { { tag ("head"), 54, false },
                        { tag ("hhea"), 36, false },
                        { tag ("maxp"), 6, false },
                        { tag ("hmtx"), 4, false },
                        { tag ("cmap"), 4, false },
                        { trueType ? tag ("glyf") : tag ("CFF "), 1, false },
                        { trueType ? tag ("loca") : tag ("CFF "), 2, false } };

    for (std::size_t i = 0; i < numTables; ++i)
    {
        const auto* record = bytes + headerSize + i * recordSize;
        const std::uint64_t offset = be32 (record + 8), length = be32 (record + 12);
        if (offset + length > size)
            return false;

        for (auto& n : needed)
            if (be32 (record) == n.tag && length >= n.minLength)
                n.found = true;
    }

    for (const auto& n : needed)
        if (! n.found)
            return false;

    return true;
}

juce::Typeface::Ptr load (const void* data, std::size_t size)
{
    if (! isFont (data, size))
        return {};

    return juce::Typeface::createSystemTypefaceFor (data, size);
}

} // namespace zelvo::fonts
