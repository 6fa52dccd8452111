// windows.h first: shellapi.h builds on its types.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>

#include "arguments.h"

namespace programs {

namespace {

// A UTF-8 copy of a UTF-16 string, or nullptr when memory runs out.
char* utf8Copy(const wchar_t* wide) {
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return nullptr;
    char* copy = static_cast<char*>(malloc(size_t(bytes)));
    if (copy != nullptr) WideCharToMultiByte(CP_UTF8, 0, wide, -1, copy, bytes, nullptr, nullptr);
    return copy;
}

}  // namespace

Arguments utf8Arguments(int argc, char** argv) {
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) return {argc, argv};
    // Out of memory this early, the program goes on with the narrow
    // arguments; the copies made so far live until exit, as the rest would.
    char** values = static_cast<char**>(calloc(size_t(count) + 1, sizeof(char*)));
    for (int i = 0; values != nullptr && i < count; i++)
        if ((values[i] = utf8Copy(wide[i])) == nullptr) values = nullptr;
    LocalFree(wide);
    return values != nullptr ? Arguments{count, values} : Arguments{argc, argv};
}

}  // namespace programs
