// Runs a fuzz target once on every file named on the command line or found in
// a directory named there: the crash inputs kept in regressions/ and the seed
// corpora, under the normal build and its sanitizers.
#include <dirent.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "fuzz_support.h"

namespace {

int replayFile(const std::string& path) {
    uint8_t* data = nullptr;
    size_t size = 0;
    if (!readWholeFile(path.c_str(), data, size)) {
        fprintf(stderr, "cannot read %s\n", path.c_str());
        free(data);
        return 1;
    }
    LLVMFuzzerTestOneInput(data, size);
    free(data);
    return 0;
}

int replay(const std::string& path) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        fprintf(stderr, "missing %s\n", path.c_str());
        return 1;
    }
    if (!S_ISDIR(info.st_mode)) return replayFile(path);
    DIR* dir = opendir(path.c_str());
    if (dir == nullptr) return 1;
    int failures = 0;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        failures += replay(path + "/" + entry->d_name);
    }
    closedir(dir);
    return failures;
}

}  // namespace

int main(int argc, char** argv) {
    int failures = 0;
    for (int i = 1; i < argc; i++) failures += replay(argv[i]);
    return failures == 0 ? 0 : 1;
}
