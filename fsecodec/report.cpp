/*
 * Prints the message to standard error, adding perror's system text when errno is set, then exits
 * with status 1.
 */
#include "report.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace fsecodec {

void report_and_exit(const char* message) {
    if (errno != 0)
        perror(message);
    else
        fprintf(stderr, "%s\n", message);
    exit(1);
}

}  // namespace fsecodec
