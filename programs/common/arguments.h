// The command line as UTF-8, whatever the system hands the program: on
// Windows the arguments arrive as UTF-16 (the narrow ones would lose every
// character outside the console's code page), elsewhere as they are. Also
// puts the standard streams in binary mode, so that a message is the same
// bytes on every system.
#pragma once

namespace programs {

struct Arguments {
    int count;
    char** values;  // count UTF-8 strings, then a null pointer; live until exit
};

// The program's arguments as main received them, converted where needed.
Arguments utf8Arguments(int argc, char** argv);

}  // namespace programs
