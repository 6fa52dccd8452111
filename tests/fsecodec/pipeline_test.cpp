// The programs' checked write failing on a full device.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "codec.h"
#include "common/whole_file.h"
#include "test_support.h"

namespace {

using namespace fsecodec;

// The programs write what the codec made with their checked write; on a full
// device it must fail with the system's reason, so that no run reports a
// lost output as success.
TEST(PipelineTest, WritesToAFullDeviceFail) {
    const Bytes ppm = ppmFile(randomImage(300, 300, 1));
    OutputBuffer container{};
    ASSERT_EQ(compress_file(ppm.data(), ppm.size(), false, 1, &container), Code::OK);
    const Bytes packed(container.bytes, container.bytes + container.size);
    releaseOutput(&container);
    for (const Bytes& output : {packed, ppm}) {
        const int out = open("/dev/full", O_WRONLY);
        ASSERT_GE(out, 0);
        errno = 0;
        EXPECT_FALSE(programs::writeAll(out, output.data(), output.size()));
        EXPECT_EQ(errno, ENOSPC);
        close(out);
    }
}

}  // namespace
