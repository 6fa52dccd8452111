#include "report.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

void report_and_exit(const char* message) {
    if (errno != 0)
        perror(message);
    else
        fprintf(stderr, "%s\n", message);
    exit(1);
}
