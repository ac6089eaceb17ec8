// The set-address command, run by real shells with the client swapped for a printf of its
// arguments: whatever the user typed must come out as the one argument after -ga, byte for byte.
#include <chrono>
#include <string>
#include <vector>

#include "command/client.h"
#include "command/process.h"
#include "fuzz/fuzz_check.h"

namespace {

using namespace std::chrono_literals;

constexpr std::string_view kClient = "/opt/local/zorv/bin/zorv ";
// Each argument followed by a NUL byte, which no argument can hold.
constexpr std::string_view kArgvPrinter = "/usr/bin/printf '%s\\0' ";

struct Shell {
    const char* program;
    std::vector<std::string> options;
    const char* locale; // zsh reads multibyte text differently in a UTF-8 locale
};

const Shell kShells[] = {
    {"/bin/sh", {"-c"}, "C.UTF-8"},
    {"/bin/zsh", {"-f", "-c"}, "C.UTF-8"},
    {"/bin/zsh", {"-f", "-c"}, "C"},
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using zorv::fuzz::check;
    const std::string_view address = zorv::fuzz::asText(data, size);
    const std::optional<std::string> command = zorv::setAddressCommand(address);
    if (address.find('\0') != std::string_view::npos) {
        check(!command, "an address with a NUL byte gives no command", address);
        return 0;
    }
    check(command && command->starts_with(kClient), "the command starts the client", address);

    const std::string probe = std::string(kArgvPrinter) + command->substr(kClient.size());
    std::string expected = "-ga";
    expected += '\0';
    expected += address;
    expected += '\0';
    for (const Shell& shell : kShells) {
        zorv::ProcessSpec spec;
        spec.program = shell.program;
        spec.args = shell.options;
        spec.args.push_back(probe);
        // No PATH: should the quoting ever break, a stray word finds no program to run.
        spec.environment = {{"PATH=/nonexistent", std::string("LC_ALL=") + shell.locale}};
        spec.mergeStderr = true;
        spec.timeout = 20s;
        const zorv::ProcessResult r = zorv::runProcess(spec);
        const std::string who = std::string(shell.program) + " in locale " + shell.locale;
        check(r.started() && !r.timedOut(), (who + " ends").c_str(), address);
        check(r.out == expected, (who + " hands -ga and the address").c_str(), address, r.out,
              expected);
        check(r.exitedWith(0), (who + " exits 0").c_str(), address);
    }
    return 0;
}
