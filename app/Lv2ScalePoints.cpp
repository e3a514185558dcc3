// Rewrites the scale points of the LV2 description JUCE generates: JUCE writes
// them on 0..1 while each parameter's range is in its own units, so a host
// offering a scale point would send a normalised value into a plain range.
// Every enumerated parameter here steps by one whole unit, so point k of a
// range min..max written as k / (n - 1) becomes min + k.
//
// Usage: zelvo_lv2_scale_points <bundle>/dsp.ttl   (rewrites it in place)

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace
{
    const std::string kMark = "# Scale points in each parameter's own units.";

    bool readNumberAfter (const std::string& line, const std::string& key, double& out)
    {
        const auto at = line.find (key);
        if (at == std::string::npos)
            return false;
        std::istringstream in (line.substr (at + key.size()));
        return static_cast<bool> (in >> out);
    }
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: zelvo_lv2_scale_points <dsp.ttl>\n";
        return 2;
    }

    std::ifstream in (argv[1]);
    if (! in)
    {
        std::cerr << "cannot read " << argv[1] << "\n";
        return 1;
    }

    std::ostringstream out;
    std::string line;
    double minimum = 0.0, maximum = 0.0;
    bool haveRange = false;
    int rewritten = 0;

    while (std::getline (in, line))
    {
        if (line == kMark)
            return 0; // already rewritten

        double v = 0.0;
        if (readNumberAfter (line, "lv2:minimum ", v))
            minimum = v;
        else if (readNumberAfter (line, "lv2:maximum ", v))
        {
            maximum = v;
            haveRange = true;
        }
        else if (readNumberAfter (line, "rdf:value ", v))
        {
            if (! haveRange || v < 0.0 || v > 1.0)
            {
                std::cerr << "scale point outside 0..1 or before a range: " << line << "\n";
                return 1;
            }
            const double plain = std::round (minimum + v * (maximum - minimum));
            line = line.substr (0, line.find ("rdf:value ")) + "rdf:value " + std::to_string ((long long) plain) + " ;";
            ++rewritten;
        }

        // A block ends with " ." and the next parameter brings its own range.
        if (line.size() >= 2 && line.compare (line.size() - 2, 2, " .") == 0)
            haveRange = false;

        out << line << '\n';
    }

    std::ofstream file (argv[1], std::ios::trunc);
    file << kMark << '\n' << out.str();
    if (! file)
    {
        std::cerr << "cannot write " << argv[1] << "\n";
        return 1;
    }
    std::cout << "zelvo_lv2_scale_points: " << rewritten << " scale points in plain units\n";
    return 0;
}
