/*
 * Runs a program in a forked child whose standard output and error both go to one temporary file,
 * optionally capping its memory first. The parent then waits for it and reads back the exit status
 * and the captured text. The other helpers make a per-process scratch directory and read, write
 * and join byte vectors.
 */
#include "run_limited.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

Outcome runLimited(const std::string& program, const std::vector<std::string>& args, uint64_t memoryLimit) {
    char printedPath[] = "/tmp/hostile-printed-XXXXXX";
    const int printedFd = mkstemp(printedPath);
    const pid_t pid = fork();
    if (pid == 0) {
        // Both streams share one descriptor, so printed holds their writes interleaved in the
        // order made.
        dup2(printedFd, 1);
        dup2(printedFd, 2);
        if (memoryLimit != 0) {
#ifdef HOSTILE_ASAN
            // Keeps any options already set and adds the allocator's size limit in whole MiB: a 1
            // GiB limit gives max_allocation_size_mb=1024.
            const char* old = getenv("ASAN_OPTIONS");
            const std::string options = std::string(old != nullptr ? old : "") +
                                        ":allocator_may_return_null=1:max_allocation_size_mb=" +
                                        std::to_string(memoryLimit >> 20);
            setenv("ASAN_OPTIONS", options.c_str(), 1);
#else
            // Soft and hard address-space limits are both set, and only in the child, so the test
            // process keeps its own memory.
            const rlimit limit = {rlim_t(memoryLimit), rlim_t(memoryLimit)};
            setrlimit(RLIMIT_AS, &limit);
#endif
        }
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        // Reached only when execv fails; the parent then sees status 127.
        _exit(127);
    }
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    Outcome outcome;
    // A death by signal, such as an abort, gives -1 rather than an exit status.
    outcome.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    const Bytes printed = getFile(printedPath);
    outcome.printed.assign(printed.begin(), printed.end());
    close(printedFd);
    unlink(printedPath);
    return outcome;
}

std::string freshDir(const std::string& name) {
    // The process id keeps concurrent test processes apart; any old directory of that name is
    // removed so each test starts empty.
    const std::string dir = "/tmp/hostile-" + name + "-" + std::to_string(getpid()) + "/";
    std::system(("rm -rf '" + dir + "'").c_str());
    mkdir(dir.c_str(), 0700);
    return dir;
}

void putFile(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

Bytes getFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes joined(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
