// The core's UTF-8 decoder against the reference decoder: the same text (so the same answer as
// Python's bytes.decode('utf-8', 'replace'), which the Python test checks), always valid UTF-8.
#include "command/utf8.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/utf8_reference.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using zorv::fuzz::check;
    const std::string_view bytes = zorv::fuzz::asText(data, size);
    const std::string decoded = zorv::decodeUtf8(std::string(bytes));
    const zorv::fuzz::Utf8Reference reference = zorv::fuzz::referenceDecode(bytes);
    check(decoded == reference.text, "decodes as the reference does", bytes, decoded,
          reference.text);
    check(zorv::isValidUtf8(bytes) == (reference.errors == 0), "tells valid input", bytes);
    check(zorv::isValidUtf8(decoded), "the core finds its output valid", bytes, decoded);
    check(zorv::fuzz::referenceDecode(decoded).errors == 0, "the output is valid UTF-8", bytes,
          decoded);
    return 0;
}
