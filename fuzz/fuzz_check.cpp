/*
 * Turns a broken property into a report on stderr followed by an abort, while a property that
 * holds returns without output.
 */
#include "fuzz/fuzz_check.h"

#include <cstdio>
#include <cstdlib>

namespace zorv::fuzz {
namespace {

void dump(const char* label, std::string_view bytes) {
    std::fprintf(stderr, "  %s (%zu bytes):", label, bytes.size());
    for (const char c : bytes) {
        // Without the cast a negative char would widen to int, and byte ff would print as
        // ffffffff.
        std::fprintf(stderr, " %02x", static_cast<unsigned char>(c));
    }
    std::fputc('\n', stderr);
}

} // namespace

void check(bool ok, const char* what, std::string_view input, std::string_view got,
           std::string_view expected) {
    if (ok) {
        return;
    }
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    dump("input", input);
    // Two empty views count as not given, so only the input is shown.
    if (!got.empty() || !expected.empty()) {
        dump("got", got);
        dump("expected", expected);
    }
    std::abort();
}

} // namespace zorv::fuzz
