#include "command/utf8.h"

#include <cstdint>
#include <cstring>

namespace zorv {
namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";

// Length of the valid sequence starting at i, or 0 with `consumed` set to the maximal
// invalid subpart (at least one byte) that one U+FFFD replaces.
std::size_t validSequence(std::string_view s, std::size_t i, std::size_t& consumed) {
    const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
    const std::uint8_t b0 = byte(i);
    if (b0 < 0x80) {
        return 1;
    }
    std::size_t need = 0;
    std::uint8_t lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        if (b0 == 0xE0)
            lo = 0xA0;
        if (b0 == 0xED)
            hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        if (b0 == 0xF0)
            lo = 0x90;
        if (b0 == 0xF4)
            hi = 0x8F;
    } else {
        consumed = 1;
        return 0;
    }
    std::size_t k = 1;
    for (; k <= need; ++k) {
        if (i + k >= s.size()) {
            break;
        }
        const std::uint8_t b = byte(i + k);
        const std::uint8_t l = k == 1 ? lo : 0x80;
        const std::uint8_t h = k == 1 ? hi : 0xBF;
        if (b < l || b > h) {
            break;
        }
    }
    if (k == need + 1) {
        return need + 1;
    }
    consumed = k; // the lead byte and the continuation bytes that were still acceptable
    return 0;
}

} // namespace

bool isValidUtf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        // Eight ASCII bytes at a time: outputs are mostly ASCII, and can be hundreds of MB.
        std::uint64_t word;
        if (bytes.size() - i >= sizeof word) {
            std::memcpy(&word, bytes.data() + i, sizeof word);
            if ((word & 0x8080808080808080ULL) == 0) {
                i += sizeof word;
                continue;
            }
        }
        if (static_cast<std::uint8_t>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        std::size_t consumed = 0;
        const std::size_t n = validSequence(bytes, i, consumed);
        if (n == 0) {
            return false;
        }
        i += n;
    }
    return true;
}

std::string decodeUtf8(std::string bytes) {
    if (isValidUtf8(bytes)) {
        return bytes; // the common case keeps the one buffer
    }
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8 + 16);
    const std::string_view s(bytes);
    for (std::size_t i = 0; i < s.size();) {
        std::size_t consumed = 0;
        const std::size_t n = validSequence(s, i, consumed);
        if (n) {
            out.append(s.substr(i, n));
            i += n;
        } else {
            out.append(kReplacement);
            i += consumed;
        }
    }
    return out;
}

} // namespace zorv
