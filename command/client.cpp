#include "command/client.h"

#include <sstream>
#include <utility>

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

Operation fixed(std::string_view helper, std::string_view line2, std::string_view result,
                bool recordsOutput) {
    return {std::string(helper),
            {},
            std::string(kMarkerLine) + std::string(line2),
            std::string(result),
            recordsOutput};
}

// The key as a one-line printf of single-quoted PEM lines, so the script stays two lines.
std::string writeKeyCommand(std::string_view pem, std::string_view path) {
    std::string cmd = "printf '%s\\n'";
    std::istringstream lines{std::string(pem)};
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (!line.empty()) {
            cmd += ' ' + shellQuote(line);
        }
    }
    return cmd + " > " + std::string(path);
}

// Shell functions that read the archive's member list (tar -tv, names C-quoted) before anything
// is unpacked. `member LINE` sets kind, name, place (where it lands: its /opt/local/ path, or its
// path in the download folder), target, and refuses (`no`) a member that is not a plain file,
// folder or link, is spelt other than plainly, is stored absolute outside /opt/local/ (those
// under /tmp/ land in the download folder), or links out of the folder it lands in.
constexpr char kMemberFunctions[] =
    R"sh(place() { case /${1#/}/ in */../*|*/./*|*//*) return 1;; esac; )sh"
    R"sh(case $1 in /opt/local/*) place=$1;; /tmp/*) place=${1#/tmp/};; /*) return 2;; )sh"
    R"sh(*) place=$1;; esac; }; )sh"
    R"sh(member() { line=\"${1#*\"}; )sh"
    R"sh(case $1 in *\"*) ;; *) no "cannot read its member list: $1";; esac; )sh"
    R"sh(case $1 in *\\*) no "member $line: a name with a quote, a backslash or a byte )sh"
    R"sh(outside printable ASCII";; esac; )sh"
    R"sh(kind=${1%"${1#?}"}; rest=${1#*\"}; name=${rest%%\"*}; rest=${rest#*\"}; target=; )sh"
    R"sh(case $kind$rest in -|d) ;; )sh"
    R"sh('l -> "'*\") target=${rest#' -> "'}; target=${target%\"};; )sh"
    R"sh('h link to "'*\") target=${rest#' link to "'}; target=${target%\"};; )sh"
    R"sh(*) no "member $line: not a plain file, folder or link";; esac; )sh"
    R"sh(path=$name; [ "$kind" != d ] || path=${name%/}; place "$path"; )sh"
    R"sh(case $? in 1) no "member $line: a .. part, or a path not spelt plainly";; )sh"
    R"sh(2) no "member $line: stored absolute outside /opt/local/";; esac; )sh"
    // A symbolic link: relative, with no more leading .. parts than folders above it where it
    // lands and no other .. part, or from /opt/local/ absolute into /opt/local/.
    R"sh(if [ "$kind" = l ]; then up=0; )sh"
    R"sh(case $target in /opt/local/?*) case $place in /*) rest=${target#/opt/local/};; )sh"
    R"sh(*) rest=/;; esac;; /*) rest=/;; )sh"
    R"sh(*) rest=$target; while :; do case $rest in ..) rest=; up=$((up+1)); break;; )sh"
    R"sh(../*) rest=${rest#../}; up=$((up+1));; *) break;; esac; done;; esac; )sh"
    R"sh(depth=0; above=${place#/opt/local/}; while :; do case $above in */*) )sh"
    R"sh(above=${above#*/}; depth=$((depth+1));; *) break;; esac; done; )sh"
    R"sh(case /$rest/ in //) [ "$up" -gt 0 ];; */../*|*/./*|*//*) false;; esac && )sh"
    R"sh([ "$up" -le "$depth" ] || no "member $line: a link whose target leaves the folder )sh"
    R"sh(it is unpacked into"; fi; )sh"
    // A hard link: to a path that lands in the same folder.
    R"sh(if [ "$kind" = h ]; then at=$place; place "$target" && )sh"
    R"sh([ "${at%"${at#/}"}" = "${place%"${place#/}"}" ] || no "member $line: a hard link )sh"
    R"sh(whose target leaves the folder it is unpacked into"; target=$place; place=$at; fi; }; )sh";

// Reads the list twice: first each member alone, collecting where links land; then whether a
// member lands behind a link of the archive, and whether a hard link is to a plain file stored
// before it (never to a link, whose relative target would read differently at the new place).
constexpr char kMemberCheck[] =
    R"sh(tab=$(printf '\t'); links=$tab; files=$tab; )sh"
    R"sh(while IFS= read -r x; do member "$x"; [ "$kind" != l ] || links=$links$place$tab; )sh"
    R"sh(done < zorv-members; )sh"
    R"sh(while IFS= read -r x; do member "$x"; above=$place; )sh"
    R"sh(while :; do case $above in */*) above=${above%/*}; )sh"
    R"sh(case $links in *"$tab$above$tab"*) no "member $line: stored behind the link $above";; )sh"
    R"sh(esac;; *) break;; esac; done; )sh"
    R"sh([ "$kind" != - ] || files=$files$place$tab; )sh"
    R"sh(if [ "$kind" = h ]; then case $links in *"$tab$target$tab"*) )sh"
    R"sh(no "member $line: a hard link to a link";; esac; case $files in )sh"
    R"sh(*"$tab$target$tab"*) ;; *) no "member $line: a hard link to no plain file stored )sh"
    R"sh(before it";; esac; fi; )sh"
    R"sh(done < zorv-members; )sh";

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

// Download into a fresh private directory under /tmp (removed when the script ends, however),
// check the detached signature and the member list before anything is unpacked, then unpack
// (absolute members to their paths, those under /tmp/ into the private directory), copy and
// load the bundles. Later steps run even when an earlier one fails, except the checks.
Operation installOperation(std::string_view archive, const InstallSource& source) {
    const std::string a = shellQuote(archive);
    const std::string url = shellQuote(source.baseUrl + "/dist/" + std::string(archive));
    const std::string sigUrl =
        shellQuote(source.baseUrl + "/dist/" + std::string(archive) + ".sig");
    std::string line2;
    line2 += "cd /tmp; umask 022; ";
    line2 += "d=$(mktemp -d /tmp/zorv-install.XXXXXXXXXX) && cd \"$d\" || exit 1; ";
    line2 += "trap 'cd /; rm -rf -- \"$d\"' EXIT; trap 'exit 129' HUP; trap 'exit 130' INT; "
             "trap 'exit 143' TERM; ";
    line2 += "no() { printf 'zorv install: refused %s: %s\\n' " + a + " \"$1\" >&2; exit 1; }; ";
    // https only, redirects included; the size cap holds also without a length, where curl's
    // own check cannot (the file-size limit is in 512-byte blocks).
    const std::string cap = std::to_string(source.maxDownloadBytes);
    const std::string curl = "/usr/bin/curl -fsSL --proto =https --proto-redir =https "
                             "--max-filesize " +
                             cap + " -o ";
    line2 += "(ulimit -f " + std::to_string((source.maxDownloadBytes + 511) / 512) + "; ";
    line2 += curl + a + " " + url + "; ";
    line2 += curl + a + ".sig " + sigUrl + "); ";
    line2 += "mkdir -p /opt/local/etc/zorv; ";
    line2 += writeKeyCommand(source.publicKeyPem, "zorv-signing-key.pem") + "; ";
    // What is signed names the archive beside its digest (packaging/sign-release), so another
    // architecture's archive and signature served under this name do not fit.
    line2 += "sum=$(sha256sum < " + a + ") && printf '%s  %s\\n' \"${sum%% *}\" " + a +
             " | /usr/bin/openssl dgst -sha256 -verify zorv-signing-key.pem -signature " + a +
             ".sig >/dev/null || no 'its signature is missing or is not for this archive'; ";
    line2 += "LC_ALL=C tar -tvzPf " + a +
             " --numeric-owner --quoting-style=c > zorv-members || no 'its members cannot be "
             "listed'; ";
    line2 += kMemberFunctions;
    line2 += kMemberCheck;
    // Root's files whatever the archive says: no owners, no set-id bits, no group or world
    // write (umask). Root writes nothing at names of the shared /tmp, where anyone may have
    // planted a link: members stored there land in the private directory, beside the others.
    line2 += "tar -xzPf " + a + " --no-same-owner --no-same-permissions --transform " +
             shellQuote("s,^/tmp/,,S") + "; ";
    line2 += "cp -R tunnelblick-tap.kext /Library/Extensions; ";
    line2 += "cp -R tunnelblick-tun.kext /Library/Extensions; ";
    line2 += "kextload /Library/Extensions/tunnelblick-tap.kext; ";
    line2 += "kextload /Library/Extensions/tunnelblick-tun.kext";
    std::string arch;
    for (const auto& [name, file] : kArchitectures) {
        if (file == archive) {
            arch = name;
        }
    }
    return {kHelperInstall, {arch}, std::string(kMarkerLine) + line2, kInstalledResult, false};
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

std::string rootHelperScript(const InstallSource& source) {
    const auto branch = [](std::string_view pattern, std::size_t args, const std::string& script) {
        return "  " + std::string(pattern) + ") [ $# -eq " + std::to_string(args) +
               " ] || refuse \"$1 takes " + (args == 1 ? "no argument" : "one argument") +
               "\"; script=" + shellQuote(script) + " ;;\n";
    };
    std::string text =
        "#!/bin/sh\n"
        "# In /, whatever folder the caller had pkexec keep (--keep-cwd): root runs nothing in a\n"
        "# folder a user owns.\n"
        "cd / || exit 1\n"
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
    for (const Operation& op : {zorvon(), zorvoff(), zorvreload()}) {
        text += branch(op.helper, 1, op.script);
    }
    text += "  " + std::string(kHelperInstall) + ")\n    case ${2-} in\n";
    for (const auto& [arch, archive] : kArchitectures) {
        const Operation op = installOperation(archive, source);
        text += "  " + branch(op.args.at(0), 2, op.script);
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
    const auto operation = setAddressOperation(address);
    if (!operation) {
        return "Error executing command: the address holds a NUL character, which no command "
               "argument can carry; nothing was run.\n";
    }
    return submitMessage(adminscript(*operation, backend));
}

} // namespace zorv
