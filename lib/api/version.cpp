// The version of the library itself, which a program compiled against
// another header can compare with PPMC_VERSION_NUMBER.
#include "ppmcodecs/ppmcodecs.h"

extern "C" unsigned ppmc_version_number(void) { return PPMC_VERSION_NUMBER; }

extern "C" const char* ppmc_version_string(void) { return PPMC_VERSION_STRING; }
