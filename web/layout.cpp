// Writes ppmcodecs-layout.js, the ES module through which the JavaScript
// side knows the library's statuses, kinds, constants and the layouts of the
// structs it reads. Built for the same 32-bit WebAssembly target as the
// library and run at build time, so every number in it is the header's as
// compiled there: the JavaScript holds no offset or status value of its own.
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "ppmcodecs/ppmcodecs.h"
#include "status_names.h"

namespace {

struct Name {
    const char* name;
    int value;
};

// Every status of the library's list, with the header's value.
#define STATUS(name) Name{#name, PPMC_##name},
constexpr Name STATUSES[] = {PPMC_STATUS_NAMES(STATUS)};
#undef STATUS

#define KIND(name) \
    Name { #name, PPMC_KIND_##name }
constexpr Name KINDS[] = {KIND(IMAGE), KIND(BYTES)};
#undef KIND

// The statuses the library has a text for are the ones it can return; the
// list of names must hold each of them.
constexpr int HIGHEST_STATUS_TRIED = 255;

bool namesEveryStatus() {
    const char* unknown = ppmc_status_text(ppmc_status(-1));
    bool complete = true;
    for (int value = 0; value <= HIGHEST_STATUS_TRIED; value++) {
        if (strcmp(ppmc_status_text(ppmc_status(value)), unknown) == 0) continue;
        bool named = false;
        for (const Name& status : STATUSES) named = named || status.value == value;
        if (!named) {
            fprintf(stderr, "status %d (%s) has no name in lib/api/names/status_names.h\n", value,
                    ppmc_status_text(ppmc_status(value)));
            complete = false;
        }
    }
    return complete;
}

void writeNames(FILE* out, const char* constant, const Name* names, size_t count) {
    fprintf(out, "export const %s = Object.freeze({\n", constant);
    for (size_t i = 0; i < count; i++) fprintf(out, "    %s: %d,\n", names[i].name, names[i].value);
    fprintf(out, "});\n\n");
}

// A field is its offset and its width in bytes, which tells the reader
// whether it is a 32-bit value (pointers and size_t here) or a 64-bit one.
#define FIELD(type, field)                                                                    \
    fprintf(out, "        %s: { offset: %zu, bytes: %zu },\n", #field, offsetof(type, field), \
            sizeof(type::field))

void writeLayouts(FILE* out) {
    fprintf(out, "export const Layout = Object.freeze({\n");
    fprintf(out, "    pointer: %zu,\n    size_t: %zu,\n", sizeof(void*), sizeof(size_t));
    fprintf(out, "    content: Object.freeze({\n        bytes: %zu,\n", sizeof(ppmc_content));
    FIELD(ppmc_content, kind);
    FIELD(ppmc_content, width);
    FIELD(ppmc_content, height);
    FIELD(ppmc_content, data);
    FIELD(ppmc_content, size);
    fprintf(out, "    }),\n    info: Object.freeze({\n        bytes: %zu,\n", sizeof(ppmc_info));
    FIELD(ppmc_info, kind);
    FIELD(ppmc_info, width);
    FIELD(ppmc_info, height);
    FIELD(ppmc_info, size);
    fprintf(out, "    }),\n    ppm_header: Object.freeze({\n        bytes: %zu,\n", sizeof(ppmc_ppm_header));
    FIELD(ppmc_ppm_header, width);
    FIELD(ppmc_ppm_header, height);
    FIELD(ppmc_ppm_header, pixel_offset);
    fprintf(out, "    }),\n    cm_band: Object.freeze({\n        bytes: %zu,\n", sizeof(ppmc_cm_band));
    FIELD(ppmc_cm_band, first_row);
    FIELD(ppmc_cm_band, rows);
    FIELD(ppmc_cm_band, offset);
    FIELD(ppmc_cm_band, size);
    FIELD(ppmc_cm_band, checksum);
    fprintf(out, "    }),\n});\n");
}

#undef FIELD

// The limits and choices the JavaScript passes to the library or sizes its
// buffers by.
void writeConstants(FILE* out) {
    fprintf(out, "export const Constants = Object.freeze({\n");
    fprintf(out, "    CM_BANDS_AUTO: %u,\n", unsigned(PPMC_CM_BANDS_AUTO));
    fprintf(out, "    CM_MAX_BANDS: %u,\n", unsigned(PPMC_CM_MAX_BANDS));
    fprintf(out, "    PPM_HEADER_MAX_BYTES: %u,\n", unsigned(PPMC_PPM_HEADER_MAX_BYTES));
    fprintf(out, "});\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 || !namesEveryStatus()) return 1;
    FILE* out = fopen(argv[1], "w");
    if (!out) return 1;
    fprintf(out, "// Generated from include/ppmcodecs/ppmcodecs.h by web/layout.cpp: do not edit.\n\n");
    fprintf(out, "/** The library's statuses (ppmc_status). */\n");
    writeNames(out, "Status", STATUSES, sizeof STATUSES / sizeof STATUSES[0]);
    fprintf(out, "/** The kinds of decoded content (ppmc_kind). */\n");
    writeNames(out, "Kind", KINDS, sizeof KINDS / sizeof KINDS[0]);
    fprintf(out, "/** Offsets and widths of the structs' fields on wasm32. */\n");
    writeLayouts(out);
    fprintf(out, "\n/** The library's limits and choices the calls take. */\n");
    writeConstants(out);
    return fclose(out) == 0 ? 0 : 1;
}
