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
constexpr std::string_view kArchitectures[][2] = {{kHelperInstallArm64, kArchiveArm64},
                                                  {kHelperInstallX86_64, kArchiveX86_64}};

Operation fixed(std::string_view helper, std::string_view line2, std::string_view result,
                bool recordsOutput) {
    return {std::string(helper),
            {},
            std::string(kMarkerLine) + std::string(line2),
            std::string(result),
            recordsOutput};
}

} // namespace

InstallSource defaultInstallSource() {
    return {settings::distBaseUrl, settings::signingKeyPem};
}

Operation zorvon() {
    return fixed(kHelperOn, "sudo /opt/local/zorv/bin/zorv on", kOnResult, true);
}

Operation zorvoff() {
    // Exactly the process named edge: a bare pattern would also hang up msedge or hedgehog.
    // pkill's 1 says that none was running, which leaves the client off as asked.
    return fixed(kHelperOff, "sudo pkill -1 -x edge || [ $? -eq 1 ]", kOffResult, true);
}

Operation zorvreload() {
    return fixed(kHelperReload, "sudo /opt/local/zorv/bin/zorv_macos_inst reload", kOnResult,
                 false);
}

// The install steps (command/install.sh) after the marker, with root's own process state first
// and the values they take as shell assignments.
Operation installOperation(std::string_view archive, const InstallSource& source) {
    std::string script = kMarkerLine;
    script += embedded::kRootState;
    script += "archive=" + shellQuote(archive) + " base=" + shellQuote(source.baseUrl) +
              " cap=" + std::to_string(source.maxDownloadBytes) +
              " stall=" + std::to_string(source.stallSeconds) +
              " key=" + shellQuote(source.publicKeyPem) + "\n";
    script += embedded::kInstall;
    std::string helper;
    for (const auto& [name, file] : kArchitectures) {
        if (file == archive) {
            helper = name;
        }
    }
    return {std::move(helper), {}, std::move(script), kInstalledResult, false};
}

Operation zorvupdate(const InstallSource& source) {
    return installOperation(kArchiveArm64, source);
}
Operation zorvupdate() {
    return zorvupdate(defaultInstallSource());
}

Operation zorvupdatex(const InstallSource& source) {
    return installOperation(kArchiveX86_64, source);
}
Operation zorvupdatex() {
    return zorvupdatex(defaultInstallSource());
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

std::optional<Operation> setAddressOperation(std::string_view address) {
    auto command = setAddressCommand(address);
    if (!command) {
        return std::nullopt;
    }
    return Operation{kHelperSetAddress, {std::string(address)}, std::move(*command), {}, false};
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
    const auto operation = setAddressOperation(address);
    if (!operation) {
        return "Error executing command: the address holds a NUL character, which no command "
               "argument can carry; nothing was run.\n";
    }
    return submitMessage(adminscript(*operation, backend));
}

} // namespace zorv
