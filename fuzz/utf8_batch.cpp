// decodeUtf8 over many inputs in one run, for the Python comparison: records on stdin and
// stdout are a 4-byte little-endian length and that many bytes.
#include <cstdint>
#include <cstdio>
#include <string>

#include "command/utf8.h"

namespace {

bool readExact(std::string& into, std::size_t n) {
    into.resize(n);
    return std::fread(into.data(), 1, n, stdin) == n;
}

} // namespace

int main() {
    std::string header, bytes;
    while (readExact(header, 4)) {
        std::uint32_t n = 0;
        for (int i = 3; i >= 0; --i) {
            n = (n << 8) | static_cast<std::uint8_t>(header[i]);
        }
        if (!readExact(bytes, n)) {
            std::fputs("utf8_batch: truncated record\n", stderr);
            return 1;
        }
        const std::string text = zorv::decodeUtf8(bytes);
        const auto len = static_cast<std::uint32_t>(text.size());
        const unsigned char out[4] = {
            static_cast<unsigned char>(len), static_cast<unsigned char>(len >> 8),
            static_cast<unsigned char>(len >> 16), static_cast<unsigned char>(len >> 24)};
        std::fwrite(out, 1, 4, stdout);
        std::fwrite(text.data(), 1, text.size(), stdout);
    }
    return std::ferror(stdout) || std::fflush(stdout) != 0;
}
