/*
 * Recovers the shell script held in a one-statement AppleScript source. parseDoShellScript strips
 * the fixed opening words, lets parseStringLiteral decode the literal, then uses the length it
 * reports to find where the fixed ending must begin. A failure at any step gives an empty
 * optional, never a partly decoded value.
 */
#include "fuzz/applescript_literal.h"

namespace zorv::fuzz {

std::optional<StringLiteral> parseStringLiteral(std::string_view source) {
    if (source.empty() || source[0] != '"') {
        return std::nullopt;
    }
    StringLiteral literal;
    for (std::size_t i = 1; i < source.size(); ++i) {
        const char c = source[i];
        if (c == '"') {
            // i is the index of the closing quote, so i + 1 counts both quotes: for "ab" it is 3
            // and the length is 4.
            literal.length = i + 1;
            return literal;
        }
        if (c != '\\') {
            literal.value += c;
            continue;
        }
        // Steps onto the escaped character, so an escaped quote cannot close the literal.
        if (++i == source.size()) {
            return std::nullopt;
        }
        switch (source[i]) {
        case '"':
        case '\\':
            literal.value += source[i];
            break;
        case 'n':
            literal.value += '\n';
            break;
        case 'r':
            literal.value += '\r';
            break;
        case 't':
            literal.value += '\t';
            break;
        default:
            return std::nullopt;
        }
    }
    return std::nullopt; // never closed
}

std::optional<std::string> parseDoShellScript(std::string_view source) {
    constexpr std::string_view head = "do shell script ";
    constexpr std::string_view tail = " with administrator privileges";
    if (!source.starts_with(head)) {
        return std::nullopt;
    }
    source.remove_prefix(head.size());
    std::optional<StringLiteral> literal = parseStringLiteral(source);
    // The rest must equal the tail exactly, so even a trailing newline is refused.
    if (!literal || source.substr(literal->length) != tail) {
        return std::nullopt;
    }
    return std::move(literal->value);
}

} // namespace zorv::fuzz
