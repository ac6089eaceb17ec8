/*
 * Puts an unpacked release into /opt/local so that a failure on the way can be rolled back, and
 * reads the record of the release before it. place() drives a Placement through check, stage and
 * swap, which share one list of targets and one table of open folders, then renames the file list
 * and the version into etc. A Refusal up to that last rename leads to undo; after it, finish drops
 * the old files and reports trouble only as warnings. The work folder has to hold the unpacked
 * files at the paths the members name, since stage moves them out of it.
 */
#include "root/place.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "root/version.h"

namespace zorv::root {
namespace {

// Both names live in /opt/local/etc/zorv. check() refuses archive members with these paths, so the
// spelling there and here has to stay the same.
constexpr char kRecord[] = "installed-version";
constexpr char kFiles[] = "installed-files";

// "a/b/c" gives "a/b" and "zorv" gives "", which is the key of /opt/local itself in m_index;
// makeFolders relies on that to end its recursion.
std::string parentOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

[[noreturn]] void refuseMember(const std::string& inOpt, const char* why) {
    throw Refusal("member \"/opt/local/" + inOpt + "\": " + why);
}

// A temporary file in `dir` holding `text`, synced: O_EXCL and never through a link.
std::string writeTemporary(const Dir& dir, const std::string& text) {
    const std::string name = ".zorv-new-" + randomName();
    const std::string path = joined(dir.path, name);
    Fd fd(::openat(dir.fd.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                   0600));
    if (!fd) {
        fail("making", path);
    }
    // The caller learns the name only on return, so any failure before that has to remove the file
    // here.
    try {
        writeAll(fd.get(), text.data(), text.size(), path);
        if (::fsync(fd.get()) != 0) {
            fail("syncing", path);
        }
        // Closed by hand because a late write error may show up only now; leaving it to the
        // destructor would lose it.
        if (!fd.close()) {
            fail("writing", path);
        }
    } catch (...) {
        ::unlinkat(dir.fd.get(), name.c_str(), 0);
        throw;
    }
    return name;
}

// Copies one plain file without a sync of its own: stage() and installBundles() call syncfs before
// they rename the copy into place. The mask keeps at most 0755, so 04775 becomes 0755 and 0664
// becomes 0644.
void copyFile(int from, const std::string& name, int to, const std::string& newName,
              const std::string& path, mode_t mode) {
    const Fd in(::openat(from, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!in) {
        fail("reading", path);
    }
    Fd out(::openat(to, newName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    mode & 0755));
    if (!out) {
        fail("making", path);
    }
    // Static to keep 64 KiB off the stack, which copyTree's recursion shares; two copies must
    // therefore not run at the same time.
    static char buffer[1 << 16];
    while (const std::size_t n = readSome(in.get(), buffer, sizeof buffer, path)) {
        writeAll(out.get(), buffer, n, path);
    }
    if (!out.close()) {
        fail("writing", path);
    }
}

} // namespace

// The fallback for a rename that fails with EXDEV: copies a link, a plain file or a whole folder
// from one open folder to another under a new name. The source stays where it is. `path` serves
// only for messages.
void copyTree(int from, const std::string& name, int to, const std::string& newName,
              const std::string& path) {
    struct stat st = statAt(from, name.c_str(), path);
    if (S_ISLNK(st.st_mode)) {
        // One byte more than the link's length, so a link that grew since the stat is noticed:
        // with st_size 5 the buffer is 6, and a result of 6 may be cut off and fails as EIO.
        std::string target(std::size_t(st.st_size) + 1, '\0');
        const ssize_t n = ::readlinkat(from, name.c_str(), target.data(), target.size());
        if (n < 0 || std::size_t(n) >= target.size()) {
            fail("reading", path, n < 0 ? errno : EIO);
        }
        target.resize(std::size_t(n));
        if (::symlinkat(target.c_str(), to, newName.c_str()) != 0) {
            fail("making", path);
        }
        return;
    }
    if (S_ISREG(st.st_mode)) {
        copyFile(from, name, to, newName, path, st.st_mode);
        return;
    }
    if (!S_ISDIR(st.st_mode)) {
        throw Refusal(path + " is not a plain file, folder or link");
    }
    if (::mkdirat(to, newName.c_str(), 0755) != 0) {
        fail("making", path);
    }
    // Both sides are opened without following links, and the recursion works from these
    // descriptors, so a renamed parent path cannot lead it elsewhere.
    const Fd src(::openat(from, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    const Fd dst(::openat(to, newName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!src || !dst) {
        fail("opening", path);
    }
    const std::vector<std::string> names = namesIn(src.get(), path);
    for (const std::string& n : names) {
        copyTree(src.get(), n, dst.get(), n, joined(path, n));
    }
}

// Gives an empty Record where there is no version file or it is not root's own plain file with a
// single link; the list is then not read either, so finish() removes nothing on its account.
Record readRecord(const Dir& etc) {
    Record record;
    struct stat st {};
    if (::fstatat(etc.fd.get(), kRecord, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) {
            return record;
        }
        fail("reading", joined(etc.path, kRecord));
    }
    if (!S_ISREG(st.st_mode) || st.st_nlink != 1 || st.st_uid != 0) {
        return record; // not root's own record: nothing to go by, and it is replaced
    }
    const std::string path = joined(etc.path, kRecord);
    // O_NONBLOCK keeps the open from hanging should a FIFO have taken the file's place since the
    // stat.
    const Fd fd(::openat(etc.fd.get(), kRecord, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat opened {};
    if (!fd || ::fstat(fd.get(), &opened) != 0) {
        fail("reading", path);
    }
    // Same inode and device means the file opened is the one whose type, owner and link count were
    // just checked.
    if (opened.st_ino != st.st_ino || opened.st_dev != st.st_dev) {
        throw Refusal(path + " changed while it was read");
    }
    // 256 bytes hold a version of 255 and its newline; a longer file is a Refusal.
    const std::string text = readAll(fd.get(), 256, path);
    const std::string line = text.substr(0, text.find('\n'));
    // A line that is no valid version leaves `version` empty, which install() takes as nothing to
    // compare with; the file list below is still read.
    if (validVersion(line)) {
        record.version = line;
    }
    // The files of that release, as it recorded them.
    const Fd files(::openat(etc.fd.get(), kFiles, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat fst {};
    if (files && ::fstat(files.get(), &fst) == 0 && S_ISREG(fst.st_mode) && fst.st_uid == 0 &&
        fst.st_nlink == 1) {
        // At most 64 MiB; a longer list is a Refusal, while a missing list just leaves `files`
        // empty.
        const std::string list = readAll(files.get(), 64u << 20, joined(etc.path, kFiles));
        for (std::string& f : splitAt(list, '\n')) {
            // place() ends each path with a newline, so "a\nb\n" splits into "a", "b" and a last
            // empty piece, dropped here.
            if (!f.empty()) {
                record.files.push_back(std::move(f));
            }
        }
    }
    return record;
}

namespace {

// One file or link of the release and how far it has come; undo() reads the state from these
// fields, so each must be set in step with what is on disk.
struct Target {
    std::string path; // below /opt/local
    // -1 while the parent folder is missing on the machine; stage() makes the folder and fills
    // this in.
    int dir = -1;     // index into the placement's folders
    std::string name;
    // Empty until stage() reaches the target, which is how undo() knows to skip it.
    std::string newName;
    // "?" means something is there but has no second name yet; swap() replaces it with the real
    // name just before linking.
    std::string oldName; // empty: nothing was there
    bool placed = false;
};

// Calls go check, stage, swap, and then either finish or undo. Folders are held as open
// descriptors from check on, so later steps act on the very folders that were checked.
class Placement {
public:
    // Duplicated because a Dir owns its descriptor and `opt` stays the caller's. It has to be the
    // first entry: m_index maps "" to 0.
    Placement(const Dir& opt) { m_dirs.push_back({Fd(::dup(opt.fd.get())), opt.path}); }

    // The machine's side of every member, before anything changes.
    void check(const Unpacked& unpacked) {
        for (const Member& m : unpacked.members) {
            if (m.tree != Tree::Opt) {
                continue;
            }
            // Root's record of the release is root's to write, after the release.
            if (m.path == std::string("etc/zorv/") + kRecord ||
                m.path == std::string("etc/zorv/") + kFiles) {
                refuseMember(m.path, "stands where root keeps its record of the release");
            }
            const std::vector<std::string> parts = splitAt(m.path, '/');
            // A file's last part is not a folder: "bin/zorv" visits "bin" only, while a folder
            // member "share/doc" visits "share" and "share/doc". Once one level is missing,
            // `present` stays false for those below it.
            const std::size_t folders = m.type == 'd' ? parts.size() : parts.size() - 1;
            std::string at;
            bool present = true;
            for (std::size_t i = 0; i < folders; ++i) {
                at = at.empty() ? parts[i] : at + "/" + parts[i];
                present = visitFolder(at, present);
            }
            // Folder members are checked but give no target; a folder is made only when a file
            // inside it needs it.
            if (m.type == 'd') {
                continue;
            }
            Target t{m.path, present ? m_index.at(parentOf(m.path)) : -1, parts.back(), {}, {},
                     false};
            if (present) {
                struct stat st {};
                if (::fstatat(m_dirs[std::size_t(t.dir)].fd.get(), t.name.c_str(), &st,
                              AT_SYMLINK_NOFOLLOW) == 0) {
                    // A file cannot be renamed over a folder, so this is refused now and not
                    // halfway through swap().
                    if (S_ISDIR(st.st_mode)) {
                        refuseMember(m.path, "stands where this machine has a folder");
                    }
                    t.oldName = "?"; // something to keep aside
                } else if (errno != ENOENT) {
                    fail("reading", joined(m_dirs[std::size_t(t.dir)].path, t.name));
                }
            }
            m_targets.push_back(std::move(t));
        }
    }

    // Folders first, then each file beside its target under a temporary name.
    void stage(const Dir& work) {
        for (Target& t : m_targets) {
            const std::string parent = parentOf(t.path);
            if (t.dir < 0) {
                t.dir = makeFolders(parent);
            }
            // Taken only after makeFolders, whose push_back may move the vector's elements and
            // leave an earlier reference dangling.
            const Dir& dir = m_dirs[std::size_t(t.dir)];
            // Set before the file is moved or copied, so undo() also finds a copy that broke off
            // partway.
            t.newName = ".zorv-new-" + randomName();
            // Each source folder is opened once and reused for its other files; the empty parent
            // is the work folder itself, opened as ".".
            auto from = m_work.find(parent);
            if (from == m_work.end()) {
                Fd fd(::openat(work.fd.get(), parent.empty() ? "." : parent.c_str(),
                               O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
                if (!fd) {
                    fail("opening", joined(work.path, parent));
                }
                from = m_work.emplace(parent, std::move(fd)).first;
            }
            const std::string shown = joined(dir.path, t.name);
            if (::renameat(from->second.get(), t.name.c_str(), dir.fd.get(), t.newName.c_str()) !=
                0) {
                // The work area lies on /opt/local's file system, so a rename normally does; EXDEV
                // comes up where the target's folder is on another mount, and then the file is
                // copied.
                if (errno != EXDEV) {
                    fail("placing", shown);
                }
                copyTree(from->second.get(), t.name, dir.fd.get(), t.newName, shown);
            }
        }
        m_work.clear(); // all moved: only the targets' folders stay open
        // Once per file system: a folder below /opt/local may be a mount of its own.
        std::set<dev_t> synced;
        for (Dir& d : m_dirs) {
            struct stat st {};
            if (::fstat(d.fd.get(), &st) != 0) {
                fail("reading", d.path);
            }
            // insert().second is true only for a device not seen before. The contents must reach
            // the disk before swap() gives them their final names, or a crash could leave a new
            // name on missing data.
            if (synced.insert(st.st_dev).second && ::syncfs(d.fd.get()) != 0) {
                fail("syncing the file system of", d.path);
            }
        }
    }

    // The old file kept under a second name, then the new one renamed over it.
    void swap() {
        for (Target& t : m_targets) {
            const Dir& dir = m_dirs[std::size_t(t.dir)];
            const std::string shown = joined(dir.path, t.name);
            // A hard link and not a rename, so the target's name never disappears: it leads to the
            // old file until the rename below switches it to the new one. With flags 0 a symbolic
            // link is itself linked, not followed.
            if (!t.oldName.empty()) {
                t.oldName = ".zorv-old-" + randomName();
                if (::linkat(dir.fd.get(), t.name.c_str(), dir.fd.get(), t.oldName.c_str(), 0) !=
                    0) {
                    // Saved first, as the assignment below may change errno; "?" then tells undo()
                    // that no second name exists.
                    const int error = errno;
                    t.oldName = "?";
                    fail("keeping the old", shown, error);
                }
            }
            if (::renameat(dir.fd.get(), t.newName.c_str(), dir.fd.get(), t.name.c_str()) != 0) {
                fail("placing", shown);
            }
            // Set right after the rename, since undo() chooses by it between restoring the old
            // file and just clearing the temporary names.
            t.placed = true;
        }
        // Makes the renames themselves durable before place() records the release as installed.
        for (const Dir& d : m_dirs) {
            if (::fsync(d.fd.get()) != 0) {
                fail("syncing", d.path);
            }
        }
    }

    // Every target back as it was; what could not be undone, said.
    std::string undo() {
        std::string trouble;
        const auto note = [&](const char* step, const std::string& path) {
            trouble += "; " + std::string(step) + " " + path + " failed: " + std::strerror(errno);
        };
        for (auto t = m_targets.rbegin(); t != m_targets.rend(); ++t) {
            if (t->dir < 0 || t->newName.empty()) {
                continue;
            }
            const Dir& dir = m_dirs[std::size_t(t->dir)];
            const std::string shown = joined(dir.path, t->name);
            // True only when swap() made the second name; then renaming it back over the new file
            // restores the old one in a single step. Without it nothing stood there, so the new
            // file is removed.
            const bool kept = !t->oldName.empty() && t->oldName != "?";
            if (t->placed) {
                if (kept ? ::renameat(dir.fd.get(), t->oldName.c_str(), dir.fd.get(),
                                      t->name.c_str()) != 0
                         : ::unlinkat(dir.fd.get(), t->name.c_str(), 0) != 0) {
                    note("putting back", shown);
                }
            } else {
                if (kept) {
                    ::unlinkat(dir.fd.get(), t->oldName.c_str(), 0);
                }
                // ENOENT is no trouble: stage() picks the name before the file exists under it.
                if (::unlinkat(dir.fd.get(), t->newName.c_str(), 0) != 0 && errno != ENOENT) {
                    note("removing the new", shown);
                }
            }
        }
        // After the files and in reverse, since only an empty folder can be removed: "a/b/c" goes
        // before "a/b".
        for (auto made = m_made.rbegin(); made != m_made.rend(); ++made) {
            const Dir& parent = m_dirs[std::size_t(made->first)];
            if (::unlinkat(parent.fd.get(), made->second.c_str(), AT_REMOVEDIR) != 0) {
                note("removing", joined(parent.path, made->second));
            }
        }
        return trouble;
    }

    // After the record: the old files' second names, and what the new release no longer has.
    std::vector<std::string> finish(const Record& old) {
        std::vector<std::string> warnings;
        std::set<std::string> now;
        for (const Target& t : m_targets) {
            now.insert(t.path);
            if (!t.oldName.empty() && t.oldName != "?" &&
                ::unlinkat(m_dirs[std::size_t(t.dir)].fd.get(), t.oldName.c_str(), 0) != 0) {
                warnings.push_back("removing " +
                                   joined(m_dirs[std::size_t(t.dir)].path, t.oldName) + ": " +
                                   std::strerror(errno));
            }
        }
        for (const std::string& gone : old.files) {
            if (now.count(gone)) {
                continue;
            }
            try {
                std::vector<std::string> parts = splitAt(gone, '/');
                // Walks down from /opt/local with each folder checked anew: "lib/x/y.so" opens
                // "lib" and "x", then removes "y.so". A missing folder ends the walk quietly, and
                // a folder standing at the last name is left alone.
                Dir dir{Fd(::dup(m_dirs[0].fd.get())), m_dirs[0].path};
                for (std::size_t i = 0; i + 1 < parts.size() && dir.fd; ++i) {
                    dir = openTrustedChild(dir, parts[i], false);
                }
                struct stat st {};
                if (dir.fd &&
                    ::fstatat(dir.fd.get(), parts.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                    !S_ISDIR(st.st_mode) &&
                    ::unlinkat(dir.fd.get(), parts.back().c_str(), 0) != 0) {
                    fail("removing", joined(dir.path, parts.back()));
                }
            } catch (const Refusal& r) {
                // Caught per path, so one refused folder does not keep the remaining old files
                // from being removed.
                warnings.emplace_back(r.what());
            }
        }
        return warnings;
    }

    // Paths below /opt/local in member order; place() writes them as the list that the next
    // install compares with in finish().
    std::vector<std::string> files() const {
        std::vector<std::string> list;
        for (const Target& t : m_targets) {
            list.push_back(t.path);
        }
        return list;
    }

private:
    // A folder below /opt/local on the machine: held open and checked while it is there.
    bool visitFolder(const std::string& at, bool parentPresent) {
        // Returns whether the folder exists, opening it at most once. Parents must be visited
        // before children, because the parent's descriptor is looked up in m_index below.
        if (m_index.count(at)) {
            return true;
        }
        if (!parentPresent || m_missing.count(at)) {
            m_missing.insert(at);
            return false;
        }
        const Dir& parent = m_dirs[std::size_t(m_index.at(parentOf(at)))];
        const std::string name = nameOf(at);
        struct stat st {};
        if (::fstatat(parent.fd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) {
                fail("reading", joined(parent.path, name));
            }
            m_missing.insert(at);
            return false;
        }
        if (S_ISLNK(st.st_mode)) {
            refuseMember(at, "stands where this machine has a symbolic link");
        }
        if (!S_ISDIR(st.st_mode)) {
            refuseMember(at, "a folder where this machine has none");
        }
        Dir dir = openTrustedChild(parent, name, false);
        if (!dir.fd) {
            fail("opening", dir.path, ENOENT);
        }
        // The size before push_back is the index the new entry will get.
        m_index[at] = int(m_dirs.size());
        m_dirs.push_back(std::move(dir));
        return true;
    }

    // Returns the folder's index, making missing parents first: with only "a" present, "a/b/c"
    // makes "a/b" and then "a/b/c". The recursion ends at the latest at "", which is in m_index
    // from the start.
    int makeFolders(const std::string& folder) {
        if (const auto found = m_index.find(folder); found != m_index.end()) {
            return found->second;
        }
        const int parent = makeFolders(parentOf(folder));
        const std::string name = nameOf(folder);
        const Dir& p = m_dirs[std::size_t(parent)];
        if (::mkdirat(p.fd.get(), name.c_str(), 0755) != 0) {
            fail("making", joined(p.path, name));
        }
        // Noted before the open, so undo() removes the folder even if opening it fails.
        m_made.emplace_back(parent, name);
        Dir dir = openTrustedChild(p, name, false);
        if (!dir.fd) {
            fail("opening", dir.path, ENOENT);
        }
        m_index[folder] = int(m_dirs.size());
        m_dirs.push_back(std::move(dir));
        return m_index[folder];
    }

    std::map<std::string, Fd> m_work;            // the work area's folders, by path
    // Entries are only appended, which keeps the indices in m_index, m_made and the targets valid.
    std::vector<Dir> m_dirs;                     // [0] is /opt/local
    std::map<std::string, int> m_index{{"", 0}}; // folder below /opt/local -> m_dirs
    // Folders check() found absent, so members sharing one do not look it up again.
    std::set<std::string> m_missing;
    std::vector<Target> m_targets;
    // The parent's index in m_dirs and the folder's name; a parent is entered before its children,
    // so undo() goes backwards.
    std::vector<std::pair<int, std::string>> m_made; // folders made, in order
};

// Renames `temporary` over `name` in `dir`; a folder standing there is moved aside first, and
// any other entry (a link, a device, a hard link) is replaced, never opened.
void renameOver(const Dir& dir, const std::string& temporary, const char* name,
                std::string& aside) {
    const std::string path = joined(dir.path, name);
    if (::renameat(dir.fd.get(), temporary.c_str(), dir.fd.get(), name) == 0) {
        return;
    }
    // These are the errors that can mean a folder stands at `name`, which a plain file cannot
    // replace; anything else is final.
    if (errno != EISDIR && errno != ENOTEMPTY && errno != EEXIST) {
        fail("recording", path);
    }
    aside = std::string(".") + name + ".moved-" + randomName();
    if (::renameat(dir.fd.get(), name, dir.fd.get(), aside.c_str()) != 0) {
        aside.clear();
        fail("moving aside", path);
    }
    if (::renameat(dir.fd.get(), temporary.c_str(), dir.fd.get(), name) != 0) {
        fail("recording", path);
    }
}

} // namespace

// Returns warnings once the release is in place and recorded, and throws a Refusal before that.
// The version is renamed in last, so it never names a release whose files are not yet in place.
std::vector<std::string> place(const Unpacked& unpacked, const Dir& work, const Dir& opt,
                               const Dir& etc, const std::string& version, const Record& old) {
    // Outside the try: check() changes nothing on the machine, so its Refusal needs no undo and
    // passes on as it is.
    Placement placement(opt);
    placement.check(unpacked);

    std::string list;
    for (const std::string& f : placement.files()) {
        list += f + "\n";
    }
    std::string recordTemp;
    std::string filesTemp;
    std::string filesKept;
    bool filesPlaced = false;
    try {
        // Written before anything moves: what is left to do cannot run out of space.
        recordTemp = writeTemporary(etc, version + "\n");
        filesTemp = writeTemporary(etc, list);
        placement.stage(work);
        placement.swap();
        struct stat st {};
        // The old list gets a second name before it is replaced, so the handler below can put it
        // back if recording the version fails.
        if (::fstatat(etc.fd.get(), kFiles, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) {
            filesKept = ".zorv-old-" + randomName();
            if (::linkat(etc.fd.get(), kFiles, etc.fd.get(), filesKept.c_str(), 0) != 0) {
                filesKept.clear();
                fail("keeping the old", joined(etc.path, kFiles));
            }
        }
        std::string aside;
        renameOver(etc, filesTemp, kFiles, aside);
        // Tells the handler whether the old list must be renamed back or merely loses its second
        // name.
        filesPlaced = true;
        renameOver(etc, recordTemp, kRecord, aside);
        // The temporary name is gone with the rename; from here on the release counts as
        // installed.
        recordTemp.clear();
    } catch (const Refusal& refusal) {
        std::string trouble = placement.undo();
        if (filesPlaced) {
            if (!filesKept.empty()) {
                ::renameat(etc.fd.get(), filesKept.c_str(), etc.fd.get(), kFiles);
            } else {
                ::unlinkat(etc.fd.get(), kFiles, 0);
            }
        } else if (!filesKept.empty()) {
            ::unlinkat(etc.fd.get(), filesKept.c_str(), 0);
        }
        for (const std::string& temp : {recordTemp, filesTemp}) {
            if (!temp.empty()) {
                ::unlinkat(etc.fd.get(), temp.c_str(), 0);
            }
        }
        throw Refusal(std::string(refusal.what()) +
                      (trouble.empty() ? "; nothing was changed"
                                       : "; and it could not all be undone" + trouble));
    }
    std::vector<std::string> warnings = placement.finish(old);
    // Makes the renames in etc durable; a failure is only a warning, as the record is already in
    // place.
    if (::fsync(etc.fd.get()) != 0) {
        warnings.push_back("syncing " + etc.path + ": " + std::strerror(errno));
    }
    if (!filesKept.empty()) {
        ::unlinkat(etc.fd.get(), filesKept.c_str(), 0);
    }
    return warnings;
}

} // namespace zorv::root
