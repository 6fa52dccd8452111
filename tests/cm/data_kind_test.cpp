// cmenc/cmdec on inputs that are not accepted images: the data kind restores
// every byte, and both programs stay silent.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <csignal>
#include <functional>
#include <random>
#include <thread>

#include "run_program.h"
#include "test_ppm.h"

namespace {

// Keeps the low 8 bits of each Mersenne Twister draw, so one seed always gives the same bytes and
// every case input is reproducible.
Bytes randomBytes(size_t count, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes bytes(count);
    for (uint8_t& b : bytes) b = uint8_t(rng());
    return bytes;
}

// A header that is not the accepted form, followed by pixel-like bytes.
Bytes withPixels(const std::string& header) { return ppmFile(header, randomBytes(2 * 2 * 3, 4)); }

// Every case goes through both programs: the container's first byte must be 0x65, the first byte
// of every data container in these tests, both runs must exit 0 without printing anything, and the
// decoded file must equal the input.
TEST(DataKind, RoundTripsByteForByte) {
    struct Case {
        const char* name;
        std::function<Bytes()> make;
    };
    const Case cases[] = {
        {"empty", [] { return Bytes{}; }},
        {"one byte", [] { return Bytes{0x41}; }},
        {"two bytes", [] { return bytesOf("P6"); }},
        {"text", [] { return bytesOf("Plain text is stored as data.\nSecond line.\n"); }},
        {"space after P6", [] { return withPixels("P6 2 2\n255\n"); }},
        {"comment line", [] { return withPixels("P6\n# made by hand\n2 2\n255\n"); }},
        {"two spaces between the numbers", [] { return withPixels("P6\n2  2\n255\n"); }},
        {"carriage returns", [] { return withPixels("P6\r\n2 2\r\n255\r\n"); }},
        {"maximum value 65535", [] { return withPixels("P6\n2 2\n65535\n"); }},
        {"maximum value 15", [] { return withPixels("P6\n2 2\n15\n"); }},
        {"width 0", [] { return withPixels("P6\n0 2\n255\n"); }},
        {"height 0", [] { return withPixels("P6\n2 0\n255\n"); }},
        {"ASCII PPM", [] { return bytesOf("P3\n1 1\n255\n1 2 3\n"); }},
        {"1 MB random", [] { return randomBytes(1 << 20, 2); }},
        {"10 MB repetitive",
         [] {
             // 10 << 20 is 10,485,760 bytes, which is 10,485 whole copies of this 1000-byte block
             // plus its first 760 bytes.
             const Bytes block = randomBytes(1000, 3);
             Bytes bytes(10 << 20);
             for (size_t i = 0; i < bytes.size(); i++) bytes[i] = block[i % block.size()];
             return bytes;
         }},
    };
    // The case files "in", "cm" and "out" are overwritten by every case in turn.
    const std::string dir = scratchDir("data_kind");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes input = c.make();
        writeFile(dir + "in", input);
        const RunResult enc = runProgram(CMENC, {dir + "in", dir + "cm"});
        EXPECT_EQ(enc.status, 0);
        EXPECT_EQ(enc.printed(), "");
        const Bytes container = readFile(dir + "cm");
        // Stops this case before container[0] is read from an empty vector.
        ASSERT_FALSE(container.empty());
        EXPECT_EQ(container[0], 0x65);
        const RunResult dec = runProgram(CMDEC, {dir + "cm", dir + "out"});
        EXPECT_EQ(dec.status, 0);
        EXPECT_EQ(dec.printed(), "");
        // Comparing with == inside EXPECT_TRUE keeps a failure from printing both byte vectors,
        // which here can be 10 MiB long.
        EXPECT_TRUE(readFile(dir + "out") == input);
    }
}

// Pins the encoder's exact bytes for three tiny inputs, so any change in the data coding shows up
// here. Even the empty input gives three bytes.
TEST(DataKind, ExactContainers) {
    struct Case {
        Bytes input;
        Bytes container;
    };
    const Case cases[] = {
        {{}, {0x65, 0x80, 0x80}},
        {{0x41}, {0x65, 0x20, 0xC0, 0x40}},
        {{0x41, 0x42, 0x41, 0x42, 0x41, 0x42, 0x41}, {0x65, 0x20, 0x90, 0xA0, 0x50, 0x48, 0x08}},
    };
    const std::string dir = scratchDir("exact");
    for (const Case& c : cases) {
        writeFile(dir + "in", c.input);
        EXPECT_EQ(runProgram(CMENC, {dir + "in", dir + "cm"}).status, 0);
        EXPECT_EQ(readFile(dir + "cm"), c.container);
    }
}

// A regular file is read into one block of its size (on huge pages from 2
// MiB on), anything else into a block that grows as it is read: both ways
// must give the same output. Through a named pipe, with more bytes than a
// pipe holds at once.
TEST(DataKind, PipeInputGivesTheSameOutputAsAFile) {
#ifdef _WIN32
    GTEST_SKIP() << "no named pipe that a program opens by a path of the file system on Windows";
#else
    struct Case {
        const char* name;
        const char* program;
        Bytes input;
    };
    const std::string dir = scratchDir("pipe");
    // 3 << 20 is 3,145,728 bytes, above the 2 MiB mark and more than a pipe buffer holds, so the
    // reader must drain the pipe while the writer is still writing.
    const Bytes data = randomBytes(3 << 20, 5);
    writeFile(dir + "data", data);
    // Encodes the same data first, so that cmdec has a data container to read through the pipe.
    ASSERT_EQ(runProgram(CMENC, {dir + "data", dir + "container"}).status, 0);
    const Case cases[] = {
        {"cmenc, data", CMENC, data},
        {"cmenc, image", CMENC, ppmFile("P6\n2 2\n255\n", randomBytes(2 * 2 * 3, 6))},
        {"cmdec, data container", CMDEC, readFile(dir + "container")},
    };
    const std::string fifo = dir + "fifo";
    // The FIFO is created once, and each case opens it again; no case can run without it.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(dir + "in", c.input);
        // Output from the regular file path, against which the pipe output is compared.
        ASSERT_EQ(runProgram(c.program, {dir + "in", dir + "from_file"}).status, 0);
        // Opening a FIFO for writing blocks until the child opens it for reading, so the writer
        // has to run on its own thread while runProgram waits.
        std::thread writer([&] {
            // A program that stops reading early fails the comparison below
            // rather than the whole test with SIGPIPE.
            sigset_t pipeSignal;
            sigemptyset(&pipeSignal);
            sigaddset(&pipeSignal, SIGPIPE);
            // Blocks SIGPIPE only in this thread; a write to a closed reader then returns an
            // error, which ends the loop below.
            pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
            const int fd = open(fifo.c_str(), O_WRONLY);
            if (fd < 0) return;
            // A write to a pipe may take fewer bytes than asked for, so the loop resumes at done
            // until everything is written or write reports an error.
            for (size_t done = 0; done < c.input.size();) {
                const ssize_t n = write(fd, c.input.data() + done, c.input.size() - done);
                if (n <= 0) break;
                done += size_t(n);
            }
            // Closing the write end gives the program end of file, which lets it finish reading.
            close(fd);
        });
        const RunResult r = runProgram(c.program, {fifo, dir + "from_pipe"});
        writer.join();
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.printed(), "");
        EXPECT_TRUE(readFile(dir + "from_pipe") == readFile(dir + "from_file"));
    }
#endif
}

}  // namespace
