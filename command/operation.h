#pragma once

#include <string>
#include <vector>

namespace zorv {

// One change to the client as the person asked for it, from the button to root and back: the
// root helper runs it by name with its arguments as data; where no helper is installed (and on
// macOS) its script runs instead.
struct Operation {
    std::string helper;            // the helper's first argument, also polkit's action; empty:
                                   // no helper operation, the script always runs
    std::vector<std::string> args; // the helper's further arguments, data only
    std::string script;            // the same work as one shell script
    std::string result;            // what a good run returns
    bool recordsOutput = false;    // the result also becomes the program's last output
};

// A bare script with no helper operation: it runs through the fallback.
inline Operation scriptOperation(std::string script) {
    return {{}, {}, std::move(script), {}, false};
}

} // namespace zorv
