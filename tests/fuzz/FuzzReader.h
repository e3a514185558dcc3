#pragma once

// Reads a fuzz input front to back as the fields of what a host hands over,
// so a seed is laid out in the order its fields are read. Past the end every
// field reads as zero.

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>

namespace fuzzing
{
    class Reader
    {
    public:
        Reader (const uint8_t* d, size_t n) noexcept : data (d), size (n) {}

        bool empty() const noexcept { return at >= size; }
        size_t left() const noexcept { return at < size ? size - at : 0; }

        uint8_t byte() noexcept { return at < size ? data[at++] : 0; }

        /** n bytes or what is left of them; the pointer stays valid with the input. */
        const uint8_t* bytes (size_t& n) noexcept
        {
            n = n < left() ? n : left();
            const auto* start = data + at;
            at += n;
            return start;
        }

        template <typename T>
        T raw() noexcept
        {
            std::array<uint8_t, sizeof (T)> b {};
            for (auto& x : b)
                x = byte();
            T v;
            std::memcpy (&v, b.data(), sizeof (T));
            return v;
        }

        /** A value a host might send: one of the awkward ones by number, or any bit pattern. */
        double number() noexcept
        {
            static constexpr double inf = std::numeric_limits<double>::infinity();
            static const double awkward[] { 0.0, -0.0, -1.0, 1.0, 120.0, 0.5, 1.0e-300, 4.9e-324, 1.0e9,
                                            1.0e300, std::numeric_limits<double>::max(), -1.0e300, inf, -inf,
                                            std::numeric_limits<double>::quiet_NaN(), 999.0 };
            const auto pick = byte();
            if (pick < std::size (awkward))
                return awkward[pick];
            return raw<double>();
        }

        int64_t whole64() noexcept
        {
            static const int64_t awkward[] { 0, -1, 1, 48000, std::numeric_limits<int64_t>::min(),
                                             std::numeric_limits<int64_t>::max(), -48000, int64_t (1) << 53 };
            const auto pick = byte();
            if (pick < std::size (awkward))
                return awkward[pick];
            return raw<int64_t>();
        }

        int whole32() noexcept
        {
            static const int awkward[] { 0, -1, 1, 2, 3, 4, 7, 16, std::numeric_limits<int>::min(),
                                         std::numeric_limits<int>::max() };
            const auto pick = byte();
            if (pick < std::size (awkward))
                return awkward[pick];
            return raw<int32_t>();
        }

    private:
        const uint8_t* data;
        size_t size;
        size_t at = 0;
    };
} // namespace fuzzing
