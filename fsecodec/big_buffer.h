// Large working buffers (planes and their scratch space). They are backed by
// huge pages where the system allows: on this kind of machine a page fault
// costs more than the codec's own work on the page.
#pragma once

#include <cstddef>

// nullptr when the memory cannot be had. Contents are undefined.
void* big_buffer_alloc(size_t bytes);
void big_buffer_free(void* buffer);
