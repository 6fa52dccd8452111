// cm_decode_rows CONTAINER FIRST COUNT: decodes rows [FIRST, FIRST + COUNT)
// of a CM image container on every processor, through the public call a
// viewer would use, and prints the bytes decoded; for timing a part of an
// image against the whole (banded.py).
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "ppmcodecs/ppmcodecs.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: cm_decode_rows CONTAINER FIRST COUNT\n");
        return 2;
    }
    FILE* in = fopen(argv[1], "rb");
    if (in == nullptr) return 1;
    std::vector<uint8_t> container;
    uint8_t buffer[1 << 16];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, in)) > 0;)
        container.insert(container.end(), buffer, buffer + n);
    fclose(in);
    ppmc_content content;
    const ppmc_status status =
        ppmc_cm_decode_rows(container.data(), container.size(), uint32_t(atol(argv[2])),
                            uint32_t(atol(argv[3])), 0, 0, 0, &content);
    if (status != PPMC_OK) {
        fprintf(stderr, "%s\n", ppmc_status_text(status));
        return 1;
    }
    printf("%zu\n", content.size);
    ppmc_free(content.data);
    return 0;
}
