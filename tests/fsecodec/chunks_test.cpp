// Chunk streams: which kind each piece becomes, the exact bytes of raw and
// run chunks, and reading back every mix of kinds.
#include <gtest/gtest.h>

#include "chunks.h"
#include "test_support.h"

namespace {

using namespace fsecodec;

// The buffer is copied out before release, so the result outlives the OutputBuffer.
Bytes writtenStream(const Bytes& plane) {
    OutputBuffer out{};
    EXPECT_EQ(write_chunks(&out, plane.data(), plane.size()), Code::OK);
    Bytes data(out.bytes, out.bytes + out.size);
    releaseOutput(&out);
    return data;
}

Bytes readStream(const Bytes& stream, size_t count) {
    ByteReader in{stream.data(), stream.size(), 0};
    // 16 sentinel bytes past count catch writes beyond the plane.
    Bytes plane(count + 16, 0xAA);
    EXPECT_EQ(read_chunks(&in, plane.data(), count), Code::OK);
    EXPECT_EQ(in.pos, stream.size()) << "stream not read to its end";
    EXPECT_EQ(Bytes(plane.begin() + long(count), plane.end()), Bytes(16, 0xAA)) << "wrote past the plane";
    plane.resize(count);
    return plane;
}

// Mirrors the 4-byte chunk header, which holds a little-endian kind followed by a little-endian
// length.
struct Chunk {
    uint16_t kind, length;
};

std::vector<Chunk> chunkList(const Bytes& s) {
    std::vector<Chunk> list;
    for (size_t pos = 0; pos + 4 <= s.size();) {
        Chunk c{uint16_t(s[pos] | s[pos + 1] << 8), uint16_t(s[pos + 2] | s[pos + 3] << 8)};
        list.push_back(c);
        // Payload size depends on the kind: kind 0 (raw) carries length bytes, kind 1 (run)
        // carries one value byte, and any larger kind is itself the coded byte count. For example,
        // {1,0,0x60,0xEA,3} is a run of 60000 threes.
        pos += 4 + (c.kind == 0 ? c.length : c.kind == 1 ? 1 : c.kind);
    }
    return list;
}

Bytes skewedBytes(size_t n, uint32_t seed) {
    // Mostly small values, like residuals: worth coding.
    Bytes b(n);
    uint32_t s = seed;
    for (auto& v : b) {
        s = s * 1664525u + 1013904223u;
        // The top four bits t are multiplied by t>>2, which gives only 13 distinct values from 0
        // to 45, with zero for a quarter of the bytes.
        v = uint8_t((s >> 28) * (s >> 30));
    }
    return b;
}

// Header kind 0 and length 1, followed by the byte.
TEST(Chunks, OneBytePlaneIsARawChunk) { EXPECT_EQ(writtenStream(Bytes{0x42}), (Bytes{0, 0, 1, 0, 0x42})); }

TEST(Chunks, TwoBytePieces) {
    EXPECT_EQ(writtenStream(Bytes{7, 9}), (Bytes{0, 0, 2, 0, 7, 9}));
    // Two equal bytes become a run, which stores the value once.
    EXPECT_EQ(writtenStream(Bytes{7, 7}), (Bytes{1, 0, 2, 0, 7}));
}

TEST(Chunks, ConstantPlaneGivesRunChunks) {
    Bytes plane(150000, 3);
    // The 150000 bytes split into 60000, 60000 and 30000 (0x7530), each stored as a 5-byte run
    // chunk.
    Bytes expect = {1, 0, 0x60, 0xEA, 3, 1, 0, 0x60, 0xEA, 3, 1, 0, 0x30, 0x75, 3};
    EXPECT_EQ(writtenStream(plane), expect);
    EXPECT_EQ(readStream(expect, plane.size()), plane);
}

TEST(Chunks, PiecesOfAtMost60000WithLastOneLeftOver) {
    Bytes plane = skewedBytes(120001, 5);
    Bytes stream = writtenStream(plane);
    auto list = chunkList(stream);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].length, 60000);
    EXPECT_EQ(list[1].length, 60000);
    // The 1-byte remainder is too short to code and is stored raw.
    EXPECT_EQ(list[2].length, 1);
    EXPECT_GE(list[0].kind, 2);
    EXPECT_EQ(list[2].kind, CHUNK_RAW);
    EXPECT_EQ(readStream(stream, plane.size()), plane);
}

TEST(Chunks, EvenlySpreadPieceIsStoredRaw) {
    Bytes plane(60000);
    // Every value appears about 234 times, and that flat histogram is not worth coding.
    for (size_t i = 0; i < plane.size(); i++) plane[i] = uint8_t(i);
    Bytes stream = writtenStream(plane);
    ASSERT_EQ(stream.size(), 60004u);
    EXPECT_EQ(chunkList(stream)[0].kind, CHUNK_RAW);
}

TEST(Chunks, MixedKindsReadBack) {
    Bytes plane = skewedBytes(60000, 9);                              // coded
    plane.insert(plane.end(), 60000, 0);                              // run
    // The multiplier 7 is odd, so i*7 cycles through all 256 values evenly, which makes this piece
    // raw.
    for (int i = 0; i < 60000; i++) plane.push_back(uint8_t(i * 7));  // raw
    plane.insert(plane.end(), {1, 2, 3});                             // short raw
    Bytes stream = writtenStream(plane);
    auto list = chunkList(stream);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_GE(list[0].kind, 2);
    EXPECT_EQ(list[1].kind, CHUNK_RUN);
    EXPECT_EQ(list[2].kind, CHUNK_RAW);
    EXPECT_EQ(readStream(stream, plane.size()), plane);
}

TEST(Chunks, EmptyPlaneWritesNothing) { EXPECT_TRUE(writtenStream(Bytes{}).empty()); }

// A stream written into borrowed room that holds only its first chunk moves
// into a block of its own with what it has written, and leaves the room
// alone from then on.
TEST(Chunks, StreamOutgrowingItsBorrowedRoomMovesWhole) {
    Bytes plane = skewedBytes(150000, 11);
    // The room fits one chunk header, the code buffer and 10 bytes, which holds the first chunk
    // but not the whole stream.
    Bytes room(CHUNK_HEADER_BYTES + CODE_BUFFER_BYTES + 10, 0xEE);
    OutputBuffer out{};
    borrowOutput(&out, room.data(), room.size());
    ASSERT_EQ(write_chunks(&out, plane.data(), plane.size()), Code::OK);
    EXPECT_FALSE(out.borrowed);
    EXPECT_NE(out.bytes, room.data());
    Bytes written(out.bytes, out.bytes + out.size);
    EXPECT_EQ(written, writtenStream(plane));
    // Compares the first chunk header, which was written into the room before the move.
    EXPECT_EQ(Bytes(room.begin(), room.begin() + 4), Bytes(written.begin(), written.begin() + 4))
        << "the first chunk went into the room";
    releaseOutput(&out);
}

// Reads past the end of the input are refused without moving.
TEST(Chunks, ReaderStopsAtTheEndOfItsInput) {
    const Bytes input = {1, 2, 3};
    ByteReader in{input.data(), input.size(), 0};
    EXPECT_EQ(takeBytes(&in, 2), input.data());
    // A refused take leaves pos where it was.
    EXPECT_EQ(takeBytes(&in, 2), nullptr);
    EXPECT_EQ(in.pos, 2u);
    EXPECT_EQ(takeBytes(&in, 1), input.data() + 2);
    // A zero-length take at the end succeeds and returns the end pointer.
    EXPECT_EQ(takeBytes(&in, 0), input.data() + 3);
    // A length larger than what remains is refused, even one as large as SIZE_MAX.
    EXPECT_EQ(takeBytes(&in, SIZE_MAX), nullptr);
}

}  // namespace
