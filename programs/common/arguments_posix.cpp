#include "arguments.h"

namespace programs {

// The arguments are the bytes the caller gave, used as they are.
Arguments utf8Arguments(int argc, char** argv) { return {argc, argv}; }

}  // namespace programs
