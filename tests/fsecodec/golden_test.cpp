// Containers written with the FSE library itself: decoding gives the listed
// image, and compressing the source gives the same container byte for byte.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "test_support.h"

namespace {

struct GoldenEntry {
    std::string name, mode, container_sha, decoded_sha;
};

std::vector<GoldenEntry> manifest(const std::string& path) {
    std::vector<GoldenEntry> entries;
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);  // column names
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        GoldenEntry e;
        std::string input_bytes, container_bytes;
        fields >> e.name >> e.mode >> input_bytes >> container_bytes >> e.container_sha >> e.decoded_sha;
        entries.push_back(e);
    }
    return entries;
}

// Checks every manifest entry whose container and source image are in
// `golden_dir` / `source_dir`; returns how many were checked.
int check_golden(const std::string& golden_dir, const std::string& source_dir) {
    TempDir plain("fsecodec-golden");
    TempDir astro("fsecodec-astro");
    int checked = 0;
    for (const GoldenEntry& e : manifest(golden_dir + "/MANIFEST.tsv")) {
        bool is_astro = e.mode == "astro";
        std::string container = golden_dir + "/" + e.name + (is_astro ? ".astro.fsc" : ".fsc");
        std::string source = source_dir + "/" + e.name + ".ppm";
        if (!file_exists(container) || !file_exists(source)) continue;
        SCOPED_TRACE(e.name + " " + e.mode);
        EXPECT_EQ(sha256_of(container), e.container_sha);

        std::string decoded = plain.file(e.name + "." + e.mode + ".ppm");
        EXPECT_EQ(run_fsecodec({"d", container, decoded}).status, 0);
        EXPECT_EQ(sha256_of(decoded), e.decoded_sha);

        // The copy's folder decides the mode.
        const TempDir& dir = is_astro ? astro : plain;
        std::string copy = dir.file(e.name + ".ppm");
        write_file(copy, read_file(source));
        std::string packed = plain.file(e.name + "." + e.mode + ".fsc");
        EXPECT_EQ(run_fsecodec({"c", copy, packed}).status, 0);
        EXPECT_EQ(sha256_of(packed), e.container_sha);
        checked++;
    }
    return checked;
}

TEST(Golden, BundledContainers) {
    std::string dir = std::string(TEST_DATA_DIR) + "/fsecodec-golden";
    EXPECT_EQ(check_golden(dir, dir), 4);
}

TEST(Golden, SharedContainers) {
    std::string dir = std::string(SHARED_DIR) + "/fsecodec-golden";
    if (!file_exists(dir + "/MANIFEST.tsv")) GTEST_SKIP() << "shared golden containers not found at " << dir;
    EXPECT_EQ(check_golden(dir, std::string(SHARED_DIR) + "/corpus"),
              int(manifest(dir + "/MANIFEST.tsv").size()));
}

}  // namespace
