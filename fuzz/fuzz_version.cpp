// Debian's version order as the root helper applies it to releases: three versions from one
// input (split at NUL bytes), and the properties an order must have whatever the bytes.
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "root/version.h"

namespace {

int sign(int v) {
    return (v > 0) - (v < 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using zorv::fuzz::check;
    using zorv::root::compareVersions;
    const std::string_view input = zorv::fuzz::asText(data, size);
    std::string_view v[3];
    std::string_view rest = input;
    for (std::string_view& part : v) {
        const std::size_t nul = rest.find('\0');
        part = rest.substr(0, nul);
        rest = nul == std::string_view::npos ? std::string_view() : rest.substr(nul + 1);
    }
    for (const std::string_view a : v) {
        check(compareVersions(a, a) == 0, "a version equals itself", input);
        // What the grammar accepts never holds a byte the signing line could be split at.
        if (zorv::root::validVersion(a)) {
            check(a.find_first_of(" \t\n\0", 0, 4) == std::string_view::npos,
                  "a valid version holds no blank or line break", input);
        }
    }
    const int ab = sign(compareVersions(v[0], v[1]));
    const int bc = sign(compareVersions(v[1], v[2]));
    const int ac = sign(compareVersions(v[0], v[2]));
    check(ab == -sign(compareVersions(v[1], v[0])), "the order is antisymmetric", input);
    if (ab == bc && ab != 0) {
        check(ac == ab, "the order is transitive", input);
    }
    if (ab == 0) {
        check(ac == bc, "equal versions sort alike", input);
    }
    return 0;
}
