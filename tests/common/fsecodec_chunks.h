// The chunk layout of an fsecodec container, walked byte by byte here,
// independently of the codec's own reader: width and height (16-bit little
// endian), a flags byte (bit k+1: plane k has two bytes per sample), then for
// each of the three planes chunks of kind (16-bit), length (16-bit, bytes of
// the plane it stands for) and a payload: kind 0 the raw bytes, kind 1 one
// byte repeated, kind 2 and up an FSE block of that many bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "test_files.h"

struct ContainerChunk {
    size_t offset;  // of its kind field
    uint16_t kind;
    uint16_t length;
    int plane;
    size_t payloadSize() const { return kind == 0 ? length : kind == 1 ? 1 : kind; }
};

// The chunks of a container, in order; empty for the pass-through form (width
// or height 0). The walk stops at a chunk that does not fit in the container.
// wholeContainer, when given, tells whether the chunks cover every plane
// exactly and the last one ends the container.
std::vector<ContainerChunk> containerChunks(const Bytes& container, bool* wholeContainer = nullptr);

// A file the fsecodec container cannot hold as an image, so that it is
// stored in the pass-through form: five zero bytes, then the file unchanged.
struct PassThroughFile {
    const char* what;
    Bytes file;
};

// One file for each way of not being an 8-bit PPM image the container holds
// whole: not an image at all, a header that scanf-style reading refuses,
// another kind or depth of image, too few pixels, a side of 0 or more than
// 65535, too many samples.
std::vector<PassThroughFile> passThroughFiles();

// The pass-through container of a file.
Bytes passThroughContainer(const Bytes& file);
