#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zorv::fuzz {

// A string literal as AppleScript reads it: opens and closes with a straight double quote;
// inside, a backslash starts one of the escapes \" \\ \n \r \t and anything else is an error;
// every other character, line breaks included, stands for itself.
struct StringLiteral {
    std::string value;
    std::size_t length = 0; // source characters taken, both quotes included
};
std::optional<StringLiteral> parseStringLiteral(std::string_view source);

// The value of the one literal in `do shell script "..." with administrator privileges`, or
// none when the source is not exactly that statement.
std::optional<std::string> parseDoShellScript(std::string_view source);

} // namespace zorv::fuzz
