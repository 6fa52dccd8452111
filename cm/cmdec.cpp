// cmdec input output: restores the PPM image or the data bytes from a CM
// container. Prints nothing; exit status 0 on success, 1 on failure.
#include <cstdio>

#include "container.h"
#include "model.h"

int main(int argc, char** argv) {
    if (argc != 3) return 1;
    FILE* in = fopen(argv[1], "rb");
    if (in == nullptr) return 1;
    // Its tables live until the process ends.
    static cm::Model model;
    return cm::decodeContainer(in, argv[2], model);
}
