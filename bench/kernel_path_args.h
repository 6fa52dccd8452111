// The command line of a kernel path tool (cm_kernel_path,
// fsecodec_kernel_path): [--path P] enc IMAGE OUT, [--path P] dec IN IMAGE,
// or --paths, which lists the paths this processor has, best first. A codec
// gives its paths' names, best first, and its limit and active-path calls.
// A path is a value of the codec's own type, or its name where the codec's
// calls take and give names.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstring>

template <class Path>
struct KernelPathName {
    Path path;
    const char* name;
};

template <class Path>
struct KernelPathCalls {
    void (*limit)(Path highest);
    Path (*active)();
};

// What the command line asks for once the path is set.
struct KernelPathRun {
    bool encode;
    const char* image;
    const char* coded;
};

// A name the codec gives back is its own string, equal to ours in its
// characters alone.
template <class Path>
bool samePath(Path a, Path b) {
    return a == b;
}
inline bool samePath(const char* a, const char* b) { return strcmp(a, b) == 0; }

// The path that limit(path) gives on this processor; the limit is lifted
// again afterwards (names[0] is the highest path).
template <class Path, size_t N>
Path effectiveKernelPath(const KernelPathName<Path> (&names)[N], const KernelPathCalls<Path>& calls,
                         Path path) {
    calls.limit(path);
    const Path active = calls.active();
    calls.limit(names[0].path);
    return active;
}

// Reads the command line and limits the kernels to the path it names.
// Returns -1 with *run filled when there is a file to code, otherwise the
// exit status (0 after --paths, 2 for a wrong command line or a path the
// processor lacks).
template <class Path, size_t N>
int readKernelPathArgs(int argc, char** argv, const KernelPathName<Path> (&names)[N],
                       const KernelPathCalls<Path>& calls, const char* usage, KernelPathRun* run) {
    if (argc == 2 && strcmp(argv[1], "--paths") == 0) {
        for (const KernelPathName<Path>& p : names)
            if (samePath(effectiveKernelPath(names, calls, p.path), p.path)) puts(p.name);
        return 0;
    }
    int arg = 1;
    if (argc == 6 && strcmp(argv[1], "--path") == 0) {
        const KernelPathName<Path>* chosen = nullptr;
        for (const KernelPathName<Path>& p : names)
            if (strcmp(argv[2], p.name) == 0) chosen = &p;
        if (chosen == nullptr) {
            fputs(usage, stderr);
            return 2;
        }
        if (!samePath(effectiveKernelPath(names, calls, chosen->path), chosen->path)) {
            fprintf(stderr, "this processor lacks the %s path\n", chosen->name);
            return 2;
        }
        calls.limit(chosen->path);
        arg = 3;
    }
    const bool encode = argc - arg == 3 && strcmp(argv[arg], "enc") == 0;
    const bool decode = argc - arg == 3 && strcmp(argv[arg], "dec") == 0;
    if (!encode && !decode) {
        fputs(usage, stderr);
        return 2;
    }
    *run = KernelPathRun{encode, argv[encode ? arg + 1 : arg + 2], argv[encode ? arg + 2 : arg + 1]};
    return -1;
}
