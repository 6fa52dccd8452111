// jls_codec: lossless JPEG-LS round trip of binary PPM images for the
// benchmark report, over the system's JPEG-LS library.
//   jls_codec c IN.ppm OUT.jls   encode (NEAR 0, line interleave, no colour transform)
//   jls_codec d IN.jls OUT.ppm   decode to "P6\nW H\n255\n" + pixels
#include <charls/charls.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> read_file(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(std::string("cannot open ") + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const char* path, const std::string& header, const std::vector<uint8_t>& data) {
    std::ofstream out(path, std::ios::binary);
    out << header;
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    if (!out) throw std::runtime_error(std::string("cannot write ") + path);
}

// Reads one header number of a PPM, skipping whitespace and comments.
uint32_t header_number(const std::vector<uint8_t>& f, size_t& pos) {
    for (;;) {
        while (pos < f.size() && std::isspace(f[pos])) ++pos;
        if (pos < f.size() && f[pos] == '#') {
            while (pos < f.size() && f[pos] != '\n') ++pos;
            continue;
        }
        break;
    }
    if (pos >= f.size() || !std::isdigit(f[pos])) throw std::runtime_error("bad PPM header");
    uint64_t v = 0;
    while (pos < f.size() && std::isdigit(f[pos]) && v < (1u << 30)) v = v * 10 + (f[pos++] - '0');
    return static_cast<uint32_t>(v);
}

int encode(const char* in_path, const char* out_path) {
    const std::vector<uint8_t> f = read_file(in_path);
    if (f.size() < 3 || f[0] != 'P' || f[1] != '6') throw std::runtime_error("not a binary PPM");
    size_t pos = 2;
    const uint32_t w = header_number(f, pos), h = header_number(f, pos), maxval = header_number(f, pos);
    if (maxval != 255 || w == 0 || h == 0) throw std::runtime_error("only 8-bit PPM images");
    ++pos;  // the single whitespace byte that ends the header
    const size_t n = size_t{w} * h * 3;
    if (f.size() - pos < n) throw std::runtime_error("truncated PPM");
    const std::vector<uint8_t> pixels(f.begin() + static_cast<std::ptrdiff_t>(pos),
                                      f.begin() + static_cast<std::ptrdiff_t>(pos + n));

    charls::jpegls_encoder encoder;
    encoder.frame_info({w, h, 8, 3}).interleave_mode(charls::interleave_mode::line).near_lossless(0);
    std::vector<uint8_t> out(encoder.estimated_destination_size());
    encoder.destination(out);
    out.resize(encoder.encode(pixels));
    write_file(out_path, "", out);
    return 0;
}

int decode(const char* in_path, const char* out_path) {
    const std::vector<uint8_t> f = read_file(in_path);
    charls::jpegls_decoder decoder(f, true);
    const charls::frame_info fi = decoder.frame_info();
    if (fi.bits_per_sample != 8 || fi.component_count != 3) throw std::runtime_error("not 8-bit RGB");
    std::vector<uint8_t> pixels(decoder.destination_size());
    decoder.decode(pixels);  // pixel-interleaved RGB for line/sample interleave
    write_file(out_path, "P6\n" + std::to_string(fi.width) + " " + std::to_string(fi.height) + "\n255\n",
               pixels);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 || (argv[1][0] != 'c' && argv[1][0] != 'd')) {
        std::fprintf(stderr, "usage: jls_codec c|d input output\n");
        return 2;
    }
    try {
        return argv[1][0] == 'c' ? encode(argv[2], argv[3]) : decode(argv[2], argv[3]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "jls_codec: %s\n", e.what());
        return 1;
    }
}
