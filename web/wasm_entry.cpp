// What the WebAssembly module adds to the public C API: the name of the CM
// mixer kernel path it runs, which the page and the benchmark report beside
// their figures.
#include <emscripten/emscripten.h>

#include "kernel_select.h"

extern "C" EMSCRIPTEN_KEEPALIVE const char* ppmc_web_kernel_path(void) {
    switch (cm::activeKernelPath()) {
        case cm::KernelPath::PORTABLE:
            return "portable";
        default:
            return "vector";
    }
}
