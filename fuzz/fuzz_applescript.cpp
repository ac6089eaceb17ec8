// The privileged runner's AppleScript statement: read back as AppleScript reads it, its one
// string literal must hold exactly the shell script it was built from.
#include "command/admin.h"
#include "fuzz/applescript_literal.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view script = zorv::fuzz::asText(data, size);
    const std::string source = zorv::appleScriptSource(script);
    const std::optional<std::string> parsed = zorv::fuzz::parseDoShellScript(source);
    zorv::fuzz::check(parsed.has_value(), "the source is one do shell script statement", script,
                      source);
    zorv::fuzz::check(*parsed == script, "the literal holds the script", script, *parsed, script);
    return 0;
}
