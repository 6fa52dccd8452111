// The list of golden containers (MANIFEST.tsv beside them): one line per
// container after a line of column names.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

struct GoldenEntry {
    std::string name, mode, containerSha, decodedSha;
};

inline std::vector<GoldenEntry> goldenManifest(const std::string& path) {
    std::vector<GoldenEntry> entries;
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);  // column names
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        GoldenEntry e;
        std::string inputBytes, containerBytes;
        fields >> e.name >> e.mode >> inputBytes >> containerBytes >> e.containerSha >> e.decodedSha;
        entries.push_back(e);
    }
    return entries;
}
