/*
 * Checks version strings and orders them. compareVersions cuts each string at its last hyphen,
 * compares the upstream halves and looks at the revisions only on a tie. Each half is read as
 * alternating runs, text first and then digits, and the first run that differs decides. The views
 * point into the caller's strings, so nothing is copied.
 */
#include "root/version.h"

#include <algorithm>
#include <cstddef>

namespace zorv::root {

namespace {

constexpr std::size_t kMaxVersionLength = 255;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

int sign(int n) {
    return (n > 0) - (n < 0);
}

std::string_view takeRun(std::string_view& s, bool digits) {
    std::size_t n = 0;
    while (n < s.size() && isDigit(s[n]) == digits)
        ++n;
    const std::string_view run = s.substr(0, n);
    s.remove_prefix(n);
    return run;
}

// Past the end of a run weighs 0: '~' sorts before it, everything else after, letters first.
int weight(std::string_view run, std::size_t i) {
    if (i >= run.size())
        return 0;
    const auto c = static_cast<unsigned char>(run[i]);
    if (c == '~')
        return -1;
    if (isLetter(run[i]))
        return c;
    // Adding 256 lifts the other characters above the letters: '+' weighs 43 + 256 = 299, 'z' only
    // 122.
    return c + 256;
}

int compareText(std::string_view a, std::string_view b) {
    const std::size_t n = std::max(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const int d = weight(a, i) - weight(b, i);
        if (d != 0)
            return sign(d);
    }
    return 0;
}

// Compared as digit strings, so no length of number overflows.
int compareNumber(std::string_view a, std::string_view b) {
    // Without leading zeros the longer string is the larger number: "010" becomes "10" and beats
    // "9" on length. A run of zeros, like an empty run, ends empty and counts as 0.
    while (!a.empty() && a.front() == '0')
        a.remove_prefix(1);
    while (!b.empty() && b.front() == '0')
        b.remove_prefix(1);
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return sign(a.compare(b));
}

int comparePart(std::string_view a, std::string_view b) {
    // Each pass shortens a view that still holds something, so the loop ends; a used-up side gives
    // empty runs. "1.0~rc1" against "1.0" first differs at "~rc" against nothing, -1 against 0,
    // and sorts before it.
    while (!a.empty() || !b.empty()) {
        if (const int d = compareText(takeRun(a, false), takeRun(b, false)); d != 0)
            return d;
        if (const int d = compareNumber(takeRun(a, true), takeRun(b, true)); d != 0)
            return d;
    }
    return 0;
}

struct Parts {
    std::string_view upstream;
    std::string_view revision;
};

// A missing revision is the empty one, which orders as "0".
Parts split(std::string_view v) {
    const std::size_t dash = v.rfind('-');
    if (dash == std::string_view::npos)
        return {v, {}};
    return {v.substr(0, dash), v.substr(dash + 1)};
}

} // namespace

bool validVersion(std::string_view v) {
    if (v.empty() || v.size() > kMaxVersionLength)
        return false;
    // front() and back() need the empty check above. A hyphen at the end would leave an empty
    // revision after the split.
    if (!isDigit(v.front()) || v.back() == '-')
        return false;
    return std::all_of(v.begin(), v.end(), [](char c) {
        return isDigit(c) || isLetter(c) || c == '.' || c == '+' || c == '~' || c == '-';
    });
}

int compareVersions(std::string_view a, std::string_view b) {
    const Parts pa = split(a);
    const Parts pb = split(b);
    if (const int d = comparePart(pa.upstream, pb.upstream); d != 0)
        return d;
    return comparePart(pa.revision, pb.revision);
}

} // namespace zorv::root
