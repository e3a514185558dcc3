// The leak check over fontconfig, built only with AddressSanitizer. Run alone
// it must end clean: fontconfig's own loss while FcInit reads the system's
// configuration is passed over. With "plant" it loses a pattern of its own
// after that, which the check must report: a rule that passed everything
// with a fontconfig frame would let it through.

#include "Typefaces.h"

#include <fontconfig/fontconfig.h>

#include <cstring>

namespace
{
    __attribute__ ((noinline)) void losePattern()
    {
        FcPattern* pattern = FcPatternCreate();
        FcPatternAddString (pattern, FC_FAMILY, reinterpret_cast<const FcChar8*> ("sans-serif"));
    }
} // namespace

int main (int argc, char** argv)
{
    // A letter none of the embedded faces holds: through FcInit and a match.
    zelvo::fonts::systemFaceFor() (0x4e00);

    if (argc > 1 && std::strcmp (argv[1], "plant") == 0)
        losePattern();
    return 0;
}
