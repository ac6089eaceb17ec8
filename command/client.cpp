#include "command/client.h"

#include <utility>

#include "zorv/rootscripts.h"
#include "zorv/settings.h"

namespace zorv {
namespace {

// The marker is made with O_EXCL (dd conv=excl), so never through a link; a plain file already
// there, and not a link, has its time renewed (touch -h never follows one, -c makes nothing).
// Anything else in its place is left alone.
constexpr char kMarkerLine[] =
    "sudo dd if=/dev/null of=/tmp/hello conv=excl status=none 2>/dev/null || "
    "{ [ -f /tmp/hello ] && [ ! -L /tmp/hello ] && sudo touch -c -h /tmp/hello; }\n";
constexpr char kSetAddressPrefix[] = "/opt/local/zorv/bin/zorv -ga ";
constexpr std::string_view kArchitectures[][2] = {{"arm64", kArchiveArm64},
                                                  {"x86_64", kArchiveX86_64}};

ClientOperation fixed(std::string_view line2, std::string_view result) {
    return {std::string(kMarkerLine) + std::string(line2), result};
}

} // namespace

InstallSource defaultInstallSource() {
    return {settings::distBaseUrl, settings::signingKeyPem};
}

ClientOperation zorvonOperation() {
    return fixed("sudo /opt/local/zorv/bin/zorv on", kOnResult);
}

ClientOperation zorvoffOperation() {
    // Exactly the process named edge: a bare pattern would also hang up msedge or hedgehog.
    return fixed("sudo pkill -1 -x edge ", kOffResult);
}

ClientOperation zorvreloadOperation() {
    return fixed("sudo /opt/local/zorv/bin/zorv_macos_inst reload", kOnResult);
}

// The install steps (command/install.sh) after the marker, with root's own process state first
// and the values they take as shell assignments.
ClientOperation installOperation(std::string_view archive, const InstallSource& source) {
    std::string script = kMarkerLine;
    script += embedded::kRootState;
    script += "archive=" + shellQuote(archive) + " base=" + shellQuote(source.baseUrl) +
              " cap=" + std::to_string(source.maxDownloadBytes) +
              " stall=" + std::to_string(source.stallSeconds) +
              " key=" + shellQuote(source.publicKeyPem) + "\n";
    script += embedded::kInstall;
    return {std::move(script), kInstalledResult};
}

ClientOperation zorvupdateOperation(const InstallSource& source) {
    return installOperation(kArchiveArm64, source);
}

ClientOperation zorvupdatexOperation(const InstallSource& source) {
    return installOperation(kArchiveX86_64, source);
}

std::string runOperation(const ClientOperation& op, AdminBackend* backend) {
    (void)adminscript(op.script, backend); // the outcome is not looked at
    return std::string(op.result);
}

std::string zorvon(const std::string&, AdminBackend* backend) {
    return runOperation(zorvonOperation(), backend);
}
std::string zorvoff(const std::string&, AdminBackend* backend) {
    return runOperation(zorvoffOperation(), backend);
}
std::string zorvreload(const std::string&, AdminBackend* backend) {
    return runOperation(zorvreloadOperation(), backend);
}
std::string zorvupdate(const std::string&, AdminBackend* backend) {
    return runOperation(zorvupdateOperation(), backend);
}
std::string zorvupdatex(const std::string&, AdminBackend* backend) {
    return runOperation(zorvupdatexOperation(), backend);
}

std::string shellQuote(std::string_view text) {
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

std::optional<std::string> setAddressCommand(std::string_view address) {
    if (address.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    return kSetAddressPrefix + shellQuote(address);
}

namespace {

// The text shellQuote made `quoted` from, or none when shellQuote would not have made it.
std::optional<std::string> shellUnquote(std::string_view quoted) {
    std::string text;
    std::size_t at = 0;
    while (at < quoted.size()) {
        if (quoted[at] != '\'') {
            return std::nullopt;
        }
        const std::size_t end = quoted.find('\'', at + 1);
        if (end == std::string_view::npos) {
            return std::nullopt;
        }
        text.append(quoted.substr(at + 1, end - at - 1));
        at = end + 1;
        if (quoted.substr(at, 2) == "\\'") {
            text += '\'';
            at += 2;
        } else if (at != quoted.size()) {
            return std::nullopt;
        }
    }
    if (shellQuote(text) != quoted) {
        return std::nullopt;
    }
    return text;
}

} // namespace

std::optional<std::vector<std::string>> helperArguments(std::string_view script,
                                                        const InstallSource& source) {
    for (const auto& [operation, name] :
         {std::pair{zorvonOperation(), kHelperOn}, std::pair{zorvoffOperation(), kHelperOff},
          std::pair{zorvreloadOperation(), kHelperReload}}) {
        if (script == operation.script) {
            return std::vector<std::string>{name};
        }
    }
    for (const auto& [arch, archive] : kArchitectures) {
        if (script == installOperation(archive, source).script) {
            return std::vector<std::string>{kHelperInstall, std::string(arch)};
        }
    }
    const std::string_view prefix = kSetAddressPrefix;
    if (script.substr(0, prefix.size()) == prefix) {
        if (auto address = shellUnquote(script.substr(prefix.size()))) {
            return std::vector<std::string>{kHelperSetAddress, std::move(*address)};
        }
    }
    return std::nullopt;
}

std::string rootHelperScript(const InstallSource& source) {
    const auto branch = [](std::string_view pattern, std::size_t args, const std::string& script) {
        return "  " + std::string(pattern) + ") [ $# -eq " + std::to_string(args) +
               " ] || refuse \"$1 takes " + (args == 1 ? "no argument" : "one argument") +
               "\"; script=" + shellQuote(script) + " ;;\n";
    };
    std::string text =
        "#!/bin/sh\n" + std::string(embedded::kRootState) +
        "# The root side of the ZORV programs' changes, generated at build time from the\n"
        "# programs' own scripts. pkexec runs it as root once polkit has allowed the action of\n"
        "# its first argument, the operation. It runs only these operations; their arguments\n"
        "# are data, never script text, and it never reads its stdin. Anything else is refused\n"
        "# before anything runs. The marker goes first on stderr: it tells the caller that\n"
        "# pkexec's own exit statuses (126, 127) lie behind us.\n"
        "printf '\\036zorv-root\\036' >&2\n"
        "refuse() {\n"
        "  printf 'zorv-admin-helper: refused: %s\\n' \"$1\" >&2\n"
        "  exit 64\n"
        "}\n"
        "case ${1-} in\n";
    text += branch(kHelperOn, 1, zorvonOperation().script);
    text += branch(kHelperOff, 1, zorvoffOperation().script);
    text += branch(kHelperReload, 1, zorvreloadOperation().script);
    text += "  " + std::string(kHelperInstall) + ")\n    case ${2-} in\n";
    for (const auto& [arch, archive] : kArchitectures) {
        text += "  " + branch(arch, 2, installOperation(archive, source).script);
    }
    text += "    *) refuse \"install takes one of:";
    for (const auto& [arch, archive] : kArchitectures) {
        text.append(" ").append(arch); // appended, not "+": GCC 12's -Wrestrict misfires on it
    }
    text += "\" ;;\n    esac ;;\n";
    // The address stays in $2: eval expands it as one word and never reads it as script.
    text += branch(kHelperSetAddress, 2, kSetAddressPrefix + std::string("\"$2\""));
    text += "  *) refuse \"not an operation of this helper\" ;;\n"
            "esac\n"
            "exec </dev/null\n"
            "eval \"$script\"\n";
    return text;
}

std::string submitMessage(const AdminOutcome& outcome) {
    if (outcome.result) {
        return "Command executed successfully with output: " + *outcome.result + "\n";
    }
    if (outcome.error) {
        return "Error executing command: " + outcome.error->text() + "\n";
    }
    return "Error executing command.\n";
}

std::string submitAddress(std::string_view address, AdminBackend* backend) {
    const auto command = setAddressCommand(address);
    if (!command) {
        return "Error executing command: the address holds a NUL character, which no command "
               "argument can carry; nothing was run.\n";
    }
    return submitMessage(adminscript(*command, backend));
}

} // namespace zorv
