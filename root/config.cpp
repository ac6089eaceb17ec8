/*
 * Turns root's settings file into a Distribution, or refuses it with a Refusal. readDistribution
 * reaches the file through openTrusted, checks the opened descriptor and reads at most 64 KiB;
 * parseDistribution then works on that text alone and uses the path just for its messages.
 * Settings come first and the key last, since everything from the key's first line on is taken as
 * key. A missing folder or file gives a default Distribution, whose empty server means none is
 * configured.
 */
#include "root/config.h"

#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "root/fs.h"

namespace zorv::root {
namespace {

// Drops blanks at both ends, and a carriage return at the back so that CRLF files read the same.
// The result is a view into the caller's text.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
        s.remove_suffix(1);
    }
    return s;
}

// Takes the whole text or nothing: "60" passes, while "60s", "", "0", "+5" and a number too large
// for T are refused. The type of the field passed in sets the range.
template <typename T> bool number(std::string_view text, T& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && value > 0;
}

} // namespace

Distribution parseDistribution(const std::string& text, const std::string& path) {
    Distribution d;
    constexpr std::string_view kBegin = "-----BEGIN PUBLIC KEY-----";
    std::size_t at = 0;
    int line = 0;
    while (at < text.size()) {
        // Without a further newline find gives npos, the largest size_t, so min picks the end of
        // the text and a last line without a newline still counts.
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::string_view raw(text.data() + at, end - at);
        ++line;
        const std::string_view content = trimmed(raw);
        // Tested before the line is read as a setting, because the lines of a PEM block are not
        // "name = value" and would be refused.
        if (content.substr(0, kBegin.size()) == kBegin) {
            // `at` still points to the start of this line, so the key keeps its BEGIN line and
            // runs to the end of the text.
            d.publicKey = text.substr(at);
            break;
        }
        at = end + 1;
        if (content.empty() || content.front() == '#') {
            continue;
        }
        // Splits at the first '=', so a value may hold more of them. A name given twice keeps its
        // last value.
        const std::size_t eq = content.find('=');
        const std::string where = path + ":" + std::to_string(line);
        if (eq == std::string_view::npos) {
            throw Refusal(where + ": not a line \"name = value\"");
        }
        const std::string_view name = trimmed(content.substr(0, eq));
        const std::string_view value = trimmed(content.substr(eq + 1));
        if (name == "server") {
            std::string server(value);
            while (!server.empty() && server.back() == '/') {
                server.pop_back();
            }
            const bool https = server.rfind("https://", 0) == 0 && server.size() > 8 &&
                               server[8] != '/' &&
                               server.find_first_of("?# \t", 8) == std::string::npos;
            if (!server.empty() && !https) {
                throw Refusal(where +
                              ": the server must be an https address (https://host[:port])");
            }
            d.server = std::move(server);
        } else if (name == "max-download-bytes") {
            if (!number(value, d.maxDownloadBytes)) {
                throw Refusal(where + ": max-download-bytes must be a positive number");
            }
        } else if (name == "stall-seconds") {
            if (!number(value, d.stallSeconds)) {
                throw Refusal(where + ": stall-seconds must be a positive number");
            }
        } else {
            throw Refusal(where + ": unknown setting \"" + std::string(name) + "\"");
        }
    }
    // Without a server nothing is downloaded, so only a configured one demands a key.
    if (!d.server.empty() && d.publicKey.empty()) {
        throw Refusal(path + " holds no public key");
    }
    return d;
}

Distribution readDistribution(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    // For a file directly under "/" the slash is at 0 and substr(0, 1) keeps "/", where substr(0,
    // 0) would give an empty path.
    const Dir folder = openTrusted(path.substr(0, slash == 0 ? 1 : slash), false);
    if (!folder.fd) {
        return {};
    }
    const std::string name = path.substr(slash + 1);
    // O_NONBLOCK keeps the open from hanging on a FIFO, which the S_ISREG test below then refuses.
    // O_NOFOLLOW makes a link at this name an error.
    const Fd fd(
        ::openat(folder.fd.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd) {
        if (errno == ENOENT) {
            return {};
        }
        fail("opening", path);
    }
    struct stat st {};
    // Asks the open descriptor, not the path, so the file checked is the one read below. Mode 0644
    // passes, 0664 does not.
    if (::fstat(fd.get(), &st) != 0) {
        fail("reading", path);
    }
    if (!S_ISREG(st.st_mode) || st.st_uid != 0 || (st.st_mode & (S_IWGRP | S_IWOTH))) {
        throw Refusal(path + " must be a plain file that only root may write");
    }
    return parseDistribution(readAll(fd.get(), 65536, path), path);
}

} // namespace zorv::root
