#include "FactoryPresets.h"
#include "Banks.h"

#include <iterator>

namespace zelvo::mordavel
{

const std::vector<Preset>& getFactoryPresets()
{
    // A function-local static: the language builds it once, and any other
    // thread that asks meanwhile waits for it.
    static const std::vector<Preset> list = []
    {
        std::vector<Preset> all;
        all.reserve (static_cast<size_t> (factory::kKnifeCount + factory::kGlassCount));
        factory::build (all);

        auto glass = factory::buildGlass();
        all.insert (all.end(), std::make_move_iterator (glass.begin()), std::make_move_iterator (glass.end()));
        return all;
    }();

    return list;
}

} // namespace zelvo::mordavel
