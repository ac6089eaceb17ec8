#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zorv::fuzz {

struct Utf8Reference {
    std::string text;       // re-encoded, each error as U+FFFD
    std::size_t errors = 0; // how many U+FFFD stand for errors
};

// The Encoding Standard's UTF-8 decoder, step by step as it is written there (one byte at a
// time, bytes needed/seen and the lower/upper boundary), kept apart from the core's decoder so
// the two can be checked against each other.
Utf8Reference referenceDecode(std::string_view bytes);

} // namespace zorv::fuzz
