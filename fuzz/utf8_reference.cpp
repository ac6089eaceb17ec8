/*
 * Decodes bytes into valid UTF-8 with a small state machine, putting U+FFFD in place of each
 * malformed sequence and counting it. A lead byte sets how many continuation bytes are due and may
 * narrow the range of the first one; the finished code point is written out by encode. A
 * well-formed U+FFFD in the input is copied without raising the count.
 */
#include "fuzz/utf8_reference.h"

#include <cstdint>

namespace zorv::fuzz {
namespace {

void encode(char32_t cp, std::string& out) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

} // namespace

Utf8Reference referenceDecode(std::string_view bytes) {
    Utf8Reference r;
    const auto error = [&r] {
        ++r.errors;
        encode(U'\uFFFD', r.text);
    };
    char32_t codePoint = 0;
    int bytesSeen = 0, bytesNeeded = 0;
    std::uint8_t lower = 0x80, upper = 0xBF;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<std::uint8_t>(bytes[i]);
        if (bytesNeeded == 0) {
            if (byte <= 0x7F) {
                encode(byte, r.text);
            } else if (byte >= 0xC2 && byte <= 0xDF) {
                bytesNeeded = 1;
                codePoint = byte & 0x1F;
            } else if (byte >= 0xE0 && byte <= 0xEF) {
                // After E0, a second byte below A0 would be an overlong form of a code point under
                // 0x800; after ED, one above 9F would give a surrogate.
                if (byte == 0xE0) {
                    lower = 0xA0;
                }
                if (byte == 0xED) {
                    upper = 0x9F;
                }
                bytesNeeded = 2;
                codePoint = byte & 0xF;
            } else if (byte >= 0xF0 && byte <= 0xF4) {
                // F0 needs at least 90 to reach 0x10000, and F4 at most 8F to stay within
                // 0x10FFFF.
                if (byte == 0xF0) {
                    lower = 0x90;
                }
                if (byte == 0xF4) {
                    upper = 0x8F;
                }
                bytesNeeded = 3;
                codePoint = byte & 0x7;
            } else {
                error();
            }
            continue;
        }
        // The unfinished sequence costs one error and the offending byte is kept: E2 41 gives
        // U+FFFD and then A.
        if (byte < lower || byte > upper) {
            codePoint = 0;
            bytesNeeded = bytesSeen = 0;
            lower = 0x80;
            upper = 0xBF;
            --i; // the byte is read again, as the start of what follows
            error();
            continue;
        }
        // Only the first continuation byte can have a narrowed range, so the full one returns
        // here.
        lower = 0x80;
        upper = 0xBF;
        // Each continuation byte adds six bits: E2 82 AC goes from 2 to 0x82 to 0x20AC.
        codePoint = (codePoint << 6) | (byte & 0x3F);
        if (++bytesSeen == bytesNeeded) {
            encode(codePoint, r.text);
            codePoint = 0;
            bytesNeeded = bytesSeen = 0;
        }
    }
    if (bytesNeeded != 0) {
        error(); // end of input inside a sequence
    }
    return r;
}

} // namespace zorv::fuzz
