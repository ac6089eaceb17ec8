#include "root/install.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "root/download.h"
#include "root/fs.h"
#include "root/place.h"
#include "root/run.h"
#include "root/signature.h"
#include "root/unpack.h"
#include "root/version.h"

namespace zorv::root {
namespace {

constexpr std::uint64_t kSignatureCap = 65536;
constexpr std::uint64_t kVersionCap = 256; // "VERSION\n", the version at most 255 bytes
constexpr char kBundles[][24] = {"tunnelblick-tap.kext", "tunnelblick-tun.kext"};

// The work area: a fresh folder only root may enter, on the file system of /opt/local, removed
// whatever happens.
class WorkArea {
public:
    explicit WorkArea(const Dir& opt)
        : m_parent(opt) {
        m_name = ".zorv-install-" + randomName();
        const std::string path = joined(opt.path, m_name);
        if (::mkdirat(opt.fd.get(), m_name.c_str(), 0700) != 0) {
            fail("making", path);
        }
        m_made = true;
        m_dir = openTrustedChild(opt, m_name, false);
        if (!m_dir.fd) {
            fail("opening", path, ENOENT);
        }
    }
    ~WorkArea() {
        if (m_made) {
            try {
                m_dir.fd = Fd();
                removeTree(m_parent.fd.get(), m_name, joined(m_parent.path, m_name));
            } catch (const Refusal& r) {
                std::fprintf(stderr, "zorv install: %s\n", r.what());
            }
        }
    }
    const Dir& dir() const { return m_dir; }

    Fd newFile(const std::string& name) const {
        Fd fd(::openat(m_dir.fd.get(), name.c_str(),
                       O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd) {
            fail("making", joined(m_dir.path, name));
        }
        return fd;
    }

    Dir newFolder(const std::string& name) const {
        if (::mkdirat(m_dir.fd.get(), name.c_str(), 0755) != 0) {
            fail("making", joined(m_dir.path, name));
        }
        return openTrustedChild(m_dir, name, false);
    }

private:
    const Dir& m_parent;
    std::string m_name;
    Dir m_dir;
    bool m_made = false;
};

std::string contents(int fd, const std::string& path, std::size_t limit) {
    if (::lseek(fd, 0, SEEK_SET) != 0) {
        fail("reading", path);
    }
    return readAll(fd, limit, path);
}

// The bundles, from the work area to /Library/Extensions, and kextload on each: neither can undo
// a good install, and a machine without them (none but macOS has kextload) has the client all
// the same.
void installBundles(const Dir& bundles, const Dir& extensions) {
    for (const char* bundle : kBundles) {
        struct stat st {};
        if (::fstatat(bundles.fd.get(), bundle, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISDIR(st.st_mode)) {
            continue;
        }
        const std::string target = joined(extensions.path, bundle);
        try {
            const std::string fresh = ".zorv-new-" + randomName();
            if (::renameat(bundles.fd.get(), bundle, extensions.fd.get(), fresh.c_str()) != 0) {
                if (errno != EXDEV) {
                    fail("placing", target);
                }
                copyTree(bundles.fd.get(), bundle, extensions.fd.get(), fresh, target);
            }
            if (::syncfs(extensions.fd.get()) != 0) {
                fail("syncing the file system of", extensions.path);
            }
            std::string old;
            if (::fstatat(extensions.fd.get(), bundle, &st, AT_SYMLINK_NOFOLLOW) == 0) {
                old = ".zorv-old-" + randomName();
                if (::renameat(extensions.fd.get(), bundle, extensions.fd.get(), old.c_str()) !=
                    0) {
                    fail("moving aside", target);
                }
            }
            if (::renameat(extensions.fd.get(), fresh.c_str(), extensions.fd.get(), bundle) != 0) {
                fail("placing", target);
            }
            if (!old.empty()) {
                removeTree(extensions.fd.get(), old, joined(extensions.path, old));
            }
            runKextload(target);
        } catch (const Refusal& r) {
            std::fprintf(stderr, "zorv install: %s\n", r.what());
        }
    }
}

} // namespace

void install(const std::string& archive, const Distribution& distribution) {
    if (distribution.server.empty()) {
        throw Refusal("no distribution server is configured");
    }
    // Every folder written below, checked (and made where missing) before anything is fetched.
    const Dir opt = openTrusted("/opt/local", true);
    const Dir etcTop = openTrustedChild(opt, "etc", true);
    const Dir etc = openTrustedChild(etcTop, "zorv", true);
    const Dir extensions = openTrusted("/Library/Extensions", false);
    requireSpace(opt.fd.get(), opt.path, kSignatureCap + kVersionCap + 4096, 16);

    WorkArea work(opt);
    const DownloadLimits limits{distribution.maxDownloadBytes, distribution.stallSeconds, 30};
    struct Download {
        std::string name;
        std::uint64_t cap;
        Fd fd;
    } files[] = {{archive, limits.maxBytes, {}},
                 {archive + ".sig", kSignatureCap, {}},
                 {archive + ".version", kVersionCap, {}}};
    for (Download& d : files) {
        d.fd = work.newFile(d.name);
        DownloadLimits capped = limits;
        capped.maxBytes = d.cap;
        download(distribution.server + "/dist/" + d.name, d.fd.get(), d.name,
                 joined(work.dir().path, d.name), capped, opt.fd.get(), opt.path);
    }

    // What is signed is one line: the digest, the name asked for and the version published
    // beside the archive, so another archive, name or version does not fit.
    const std::string published =
        contents(files[2].fd.get(), joined(work.dir().path, files[2].name), kVersionCap);
    std::string version = published;
    if (!version.empty() && version.back() == '\n') {
        version.pop_back();
    }
    const std::string signature =
        contents(files[1].fd.get(), joined(work.dir().path, files[1].name), kSignatureCap);
    const std::string line = sha256Hex(files[0].fd.get(), joined(work.dir().path, archive)) + "  " +
                             archive + "  " + version + "\n";
    if (!validVersion(version) || !verifies(line, signature, distribution.publicKey)) {
        throw Refusal("its signature is missing or is not for this archive");
    }

    // A hostile mirror may serve a genuinely signed older release: only the same or a newer one.
    const Record record = readRecord(etc);
    if (!record.version.empty() && compareVersions(version, record.version) < 0) {
        throw Refusal("version " + version + " is older than the installed " + record.version);
    }

    const Dir optPart = work.newFolder("opt");
    // The bundles unpack on their own target's file system, so that placing them is a rename;
    // without /Library/Extensions they are only checked.
    std::optional<WorkArea> bundleWork;
    if (extensions.fd) {
        bundleWork.emplace(extensions);
    }
    const Dir bundlePart = (bundleWork ? *bundleWork : work).newFolder("bundles");
    const Unpacked unpacked = unpack(files[0].fd.get(), archive, optPart, bundlePart);
    for (const std::string& warning : place(unpacked, optPart, opt, etc, version, record)) {
        std::fprintf(stderr, "zorv install: %s\n", warning.c_str());
    }
    if (extensions.fd) {
        installBundles(bundlePart, extensions);
    }
}

} // namespace zorv::root
