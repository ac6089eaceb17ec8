#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command/admin.h"
#include "command/operation.h"

namespace zorv {

inline constexpr char kStatusCommand[] = "/opt/local/zorv/bin/zorv -s";
inline constexpr char kListCommand[] = "/opt/local/zorv/bin/zorv -gl";
inline constexpr char kVersionCommand[] = "/opt/local/zorv/bin/zorv -v";

inline constexpr char kOnResult[] = "ZORV ON";
inline constexpr char kOffResult[] = "ZORV OFF";
inline constexpr char kInstalledResult[] = "ZORV Installed";

inline constexpr char kArchiveX86_64[] = "zorv_macos_dist_x86_64.tgz";
inline constexpr char kArchiveArm64[] = "zorv_macos_dist_arm64.tgz";

// Where install gets the archive and how it checks it.
inline constexpr std::uint64_t kMaxDownloadBytes = std::uint64_t(1) << 30;
struct InstallSource {
    std::string baseUrl;      // https://host[:port], no trailing slash
    std::string publicKeyPem; // signing key the archive's detached signature is checked with
    std::uint64_t maxDownloadBytes = kMaxDownloadBytes; // per file
    unsigned stallSeconds = 60; // a download slower than 1 KiB/s this long is given up
};
InstallSource defaultInstallSource(); // from the build settings

// The privileged client operations, each its helper name and arguments, its fixed script and
// the text a good run returns. The last two take the source of the archive (tests give their
// own); the programs' buttons take the build setting's.
Operation zorvon();
Operation zorvoff();
Operation zorvreload();
Operation installOperation(std::string_view archive, const InstallSource& source);
Operation zorvupdate(const InstallSource& source); // arm64
Operation zorvupdate();
Operation zorvupdatex(const InstallSource& source); // x86_64
Operation zorvupdatex();

// Quotes text for a POSIX shell as one word: '...' with ' written as '\''.
std::string shellQuote(std::string_view text);

// The operations the installed root helper runs, by name: its first argument, which is also how
// polkit picks each one's action, so an install names its architecture there (the dialog says
// which). Set Address takes the address as data.
inline constexpr char kHelperOn[] = "on";
inline constexpr char kHelperOff[] = "off";
inline constexpr char kHelperReload[] = "reload";
inline constexpr char kHelperInstallArm64[] = "install-arm64";
inline constexpr char kHelperInstallX86_64[] = "install-x86_64";
inline constexpr char kHelperSetAddress[] = "set-address";
// The helper's exit status when no distribution server is configured for Install/Update: the
// programs say so in their own words.
inline constexpr int kHelperNoServer = 78;
inline constexpr const char* kHelperOperations[] = {
    kHelperOn,           kHelperOff,           kHelperReload,
    kHelperInstallArm64, kHelperInstallX86_64, kHelperSetAddress};

// Whether the operation is an install, of either architecture.
inline bool isInstall(std::string_view helper) {
    return helper == kHelperInstallArm64 || helper == kHelperInstallX86_64;
}

// "/opt/local/zorv/bin/zorv -ga <address quoted>"; none when the address holds a NUL byte,
// which no argument can carry.
std::optional<std::string> setAddressCommand(std::string_view address);
// Set Address as an operation: the address is the helper's data; none when it holds a NUL byte.
std::optional<Operation> setAddressOperation(std::string_view address);

// The one line that submit writes to standard output for an outcome (line feed included).
std::string submitMessage(const AdminOutcome& outcome);

// Sends `address` to the client as root and returns the line for standard output.
// An address with a NUL byte runs nothing and gives an error line saying why.
std::string submitAddress(std::string_view address, AdminBackend* backend = nullptr);

} // namespace zorv
