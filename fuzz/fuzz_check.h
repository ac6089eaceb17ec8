#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// Every fuzz target defines this; libFuzzer drives it, and so does the replay program.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace zorv::fuzz {

inline std::string_view asText(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// Stops at the first broken property with the input in hex, so it can be turned into a test.
// abort() is what libFuzzer and ctest both take as a failure.
void check(bool ok, const char* what, std::string_view input, std::string_view got = {},
           std::string_view expected = {});

} // namespace zorv::fuzz
