/*
 * Unpacks a gzipped tar into two work folders and refuses the whole archive when a member breaks a
 * rule. For each header, unpack has classify pick the part and plainParts clean the path, then
 * Writer finds or makes the parent folder and the member is created relative to that descriptor.
 * Names are checked as they come, but symbolic link targets only after the last member, by inside,
 * once both parts are known in full. A throw leaves in the work folders what was already written
 * there.
 */
#include "root/unpack.h"

#include <archive.h>
#include <archive_entry.h>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace zorv::root {
namespace {

// Has no slash at its end, so the rest of a name cut here begins with one; plainParts drops the
// empty part that makes.
constexpr std::string_view kOpt = "/opt/local";

struct FreeArchive {
    void operator()(archive* a) const { archive_read_free(a); }
};

// Makes a stored name fit for a quoted message: a newline becomes \x0a, and quotes and backslashes
// are escaped too, so the name can't seem to end early or fake an escape.
std::string escaped(std::string_view raw) {
    std::string out;
    for (const char c : raw) {
        // Through a signed char, byte 0xe9 would print as ffffffe9 and not fit the five bytes of
        // `hex`.
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b > 0x7e || c == '"' || c == '\\') {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", b);
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

// Only the name is escaped here; a caller that puts archive text into `why` has to escape it
// first.
[[noreturn]] void refuse(std::string_view stored, std::string_view why) {
    throw Refusal("member \"" + escaped(stored) + "\": " + std::string(why));
}

bool printable(std::string_view s) {
    for (const char c : s) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b > 0x7e) {
            return false;
        }
    }
    return true;
}

// Splits a name into plain parts, dropping empty and "." ones; false for a ".." part.
bool plainParts(std::string_view name, std::vector<std::string>& parts) {
    parts.clear();
    // "a//b/./c" and "a/b/c" both end as a, b, c. The duplicate check in unpack relies on this, as
    // it compares the rejoined paths.
    for (std::string& part : splitAt(name, '/')) {
        if (part == "..") {
            return false;
        }
        if (!part.empty() && part != ".") {
            parts.push_back(std::move(part));
        }
    }
    return true;
}

// Joins the first `count` parts only; a count of 0 gives an empty path, which stands for the top
// of the tree.
std::string joinedParts(const std::vector<std::string>& parts, std::size_t count) {
    std::string path;
    for (std::size_t i = 0; i < count; ++i) {
        if (i) {
            path += '/';
        }
        path += parts[i];
    }
    return path;
}

// Only Tree comes with `tree` and `rest` filled in; for the other two classify leaves them
// untouched.
enum class Place { Tree, Skip, Outside };

// Which part a stored name belongs to, and its path there.
Place classify(std::string_view stored, bool folder, Tree& tree, std::string_view& rest) {
    if (stored.empty() || stored.front() != '/') {
        tree = Tree::Bundles;
        rest = stored;
        return Place::Tree;
    }
    // The slash is part of the comparison, so "/opt/localfoo" does not pass for something below
    // /opt/local.
    if (stored == kOpt || stored.substr(0, kOpt.size() + 1) == "/opt/local/") {
        tree = Tree::Opt;
        rest = stored.substr(kOpt.size());
        return Place::Tree;
    }
    if (stored.substr(0, 5) == "/tmp/") {
        tree = Tree::Bundles;
        // "/tmp/X.kext" and a relative "X.kext" get the same path, so storing both counts as a
        // duplicate. `rest` is a view into `stored` and lives no longer than it.
        rest = stored.substr(5);
        return Place::Tree;
    }
    // The folders above the parts, as tar -czP stores them.
    if (folder && (stored == "/" || stored == "/opt" || stored == "/opt/" || stored == "/tmp")) {
        return Place::Skip;
    }
    return Place::Outside;
}

// Finds and makes parent folders one step at a time from the two top descriptors, so no step
// passes through a link. It owns the folders it opens and only borrows the two Dirs, which must
// outlive it.
class Writer {
public:
    Writer(const Dir& opt, const Dir& bundles)
        : m_opt(opt)
        , m_bundles(bundles) {}

    // The folder holding parts[0..count), made where missing, never through a link; each one
    // opened once for the whole archive.
    int folder(Tree tree, const std::vector<std::string>& parts, std::size_t count,
               std::string_view stored) {
        const Dir& top = tree == Tree::Opt ? m_opt : m_bundles;
        // Clearing closes every cached folder, so a descriptor returned earlier is good only until
        // the next call. It happens before the walk starts, never in the middle, because `current`
        // may point into the map.
        if (m_open.size() >= kOpenFolders) {
            m_open.clear(); // an archive of many folders: walked again from the top
        }
        int current = top.fd.get();
        // The tree's number keeps equal paths of the two parts apart: "bin/x" in the first gives
        // the keys "0:/bin" and "0:/bin/x".
        std::string key = std::to_string(int(tree)) + ":";
        std::string path = top.path;
        for (std::size_t i = 0; i < count; ++i) {
            key += "/" + parts[i];
            path = joined(path, parts[i]);
            if (const auto found = m_open.find(key); found != m_open.end()) {
                current = found->second.get();
                continue;
            }
            const char* name = parts[i].c_str();
            Fd next(::openat(current, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!next && errno == ENOENT) {
                // EEXIST is no error here, since the open that follows decides whether the thing
                // found is a real folder.
                if (::mkdirat(current, name, 0755) != 0 && errno != EEXIST) {
                    fail("making", path);
                }
                next = Fd(::openat(current, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            }
            if (!next) {
                // With O_NOFOLLOW and O_DIRECTORY, a link or a file in the way shows up as one of
                // these two errors, which is the archive's doing and not the system's.
                if (errno == ELOOP || errno == ENOTDIR) {
                    refuse(stored, "stored behind a link or a file of the archive");
                }
                fail("opening", path);
            }
            current = next.get();
            m_open.emplace(key, std::move(next));
        }
        return current;
    }

    std::string pathOf(Tree tree, const std::string& inTree) const {
        return joined((tree == Tree::Opt ? m_opt : m_bundles).path, inTree);
    }

private:
    const Dir& m_opt;
    const Dir& m_bundles;
    static constexpr std::size_t kOpenFolders = 256;
    std::map<std::string, Fd> m_open; // "tree:/a/b" -> the folder
};

void writeData(archive* a, int fd, const std::string& path, la_int64_t size) {
    // `at` is where the descriptor stands. A block starting further on is reached by seeking,
    // which leaves a hole: blocks of 4096 bytes at 0 and 8192 leave 4096 to 8191 unwritten, and
    // `at` ends at 12288.
    la_int64_t at = 0;
    for (;;) {
        const void* block = nullptr;
        size_t length = 0;
        la_int64_t offset = 0;
        const int r = archive_read_data_block(a, &block, &length, &offset);
        if (r == ARCHIVE_EOF) {
            break;
        }
        if (r != ARCHIVE_OK) {
            const char* why = archive_error_string(a);
            throw Refusal(std::string("the archive does not read: ") + (why ? why : "an error"));
        }
        if (offset != at && ::lseek(fd, offset, SEEK_SET) != offset) {
            fail("writing", path);
        }
        writeAll(fd, block, length, path);
        at = offset + la_int64_t(length);
    }
    // A sparse file's hole at its end.
    if (size > at && ::ftruncate(fd, size) != 0) {
        fail("writing", path);
    }
}

// Whether a link's target, read as the system will read it from the link's place, ends inside
// the link's own part: each part walked over what the archive holds, its links followed, an
// absolute target allowed only into the /opt/local/ part. Past a part the archive does not hold
// only plain names may follow.
bool inside(const std::map<std::string, const Member*>& tree, Tree which, const std::string& path,
            const std::string& target) {
    // The walk keeps a stack of folders below the top of the part. For the link "lib/a/l" with
    // target "../b" it starts as lib, a; ".." leaves lib, and "b" makes it lib, b, which is
    // inside. The same link with "../../../b" finds the stack empty at the third ".." and is
    // refused.
    std::vector<std::string> stack;
    {
        std::vector<std::string> parts;
        plainParts(path, parts);
        parts.pop_back();
        stack = std::move(parts);
    }
    std::vector<std::string> queue; // parts still to walk, the next at the back
    const auto push = [&](std::string_view t) {
        if (!t.empty() && t.front() == '/') {
            // An absolute target would leave the bundles part wherever it points, so there it is
            // always refused. In the other part the walk starts again from the top.
            if (which != Tree::Opt ||
                !(t == kOpt || t.substr(0, kOpt.size() + 1) == "/opt/local/")) {
                return false;
            }
            t.remove_prefix(kOpt.size());
            stack.clear();
        }
        const std::vector<std::string> parts = splitAt(t, '/');
        // Added in reverse so that the first part is popped first. What was still queued stays
        // below and is walked after the link's own target.
        queue.insert(queue.end(), parts.rbegin(), parts.rend());
        return true;
    };
    if (!push(target)) {
        return false;
    }
    bool missing = false;
    int hops = 0;
    while (!queue.empty()) {
        const std::string part = std::move(queue.back());
        queue.pop_back();
        if (part.empty() || part == ".") {
            continue;
        }
        if (part == "..") {
            // After a part the archive does not hold, the stack no longer proves where ".." leads:
            // on the machine that name could be a link. A folder made only as a parent, with no
            // member of its own, counts as not held too.
            if (missing || stack.empty()) {
                return false;
            }
            stack.pop_back();
            continue;
        }
        std::string at = joinedParts(stack, stack.size());
        at = at.empty() ? part : at + "/" + part;
        const auto found = missing ? tree.end() : tree.find(at);
        if (found == tree.end()) {
            missing = true;
            stack.push_back(part);
            continue;
        }
        // Files, folders and hard links just add their name. A link is not added, so its relative
        // target is read from the folder that holds it.
        if (found->second->type != 'l') {
            stack.push_back(part);
            continue;
        }
        // The limit ends loops: with a -> b and b -> a the queue never empties, and the 41st link
        // followed makes the target refused.
        if (++hops > 40 || !push(found->second->target)) {
            return false;
        }
    }
    return true;
}

} // namespace

std::string shownName(const Member& m) {
    return m.tree == Tree::Opt ? "/opt/local/" + m.path : m.path;
}

Unpacked unpack(int fd, const std::string& archiveName, const Dir& opt, const Dir& bundles) {
    std::unique_ptr<archive, FreeArchive> a(archive_read_new());
    if (!a || archive_read_support_filter_gzip(a.get()) != ARCHIVE_OK ||
        archive_read_support_format_tar(a.get()) != ARCHIVE_OK) {
        throw Refusal("the archive reader could not be set up");
    }
    // The descriptor may have been read before; sha256Hex, for one, leaves it at the end of the
    // file.
    if (::lseek(fd, 0, SEEK_SET) != 0) {
        fail("reading", archiveName);
    }
    const auto readError = [&] {
        const char* why = archive_error_string(a.get());
        return Refusal(std::string("the archive does not read: ") + (why ? why : "an error"));
    };
    if (archive_read_open_fd(a.get(), fd, 1 << 16) != ARCHIVE_OK) {
        throw readError();
    }
    Unpacked result;
    // Holds positions and not pointers, because `members` moves its elements as it grows.
    std::map<std::string, std::size_t> index[2]; // path in each tree -> member
    Writer writer(opt, bundles);
    std::vector<std::string> parts;
    std::vector<std::string> targetParts;
    archive_entry* entry = nullptr;
    for (;;) {
        const int r = archive_read_next_header(a.get(), &entry);
        if (r == ARCHIVE_EOF) {
            break;
        }
        if (r != ARCHIVE_OK) {
            throw readError();
        }
        const char* rawName = archive_entry_pathname(entry);
        if (!rawName) {
            throw Refusal("a member's name does not read");
        }
        // Copied because libarchive reuses the entry for the next header.
        const std::string stored = rawName;
        const char* hardTarget = archive_entry_hardlink(entry);
        const mode_t kind = archive_entry_filetype(entry);
        // A hard link is known by its target and not by its file type, so this test has to come
        // first.
        char type = hardTarget         ? 'h'
                    : kind == AE_IFREG ? 'f'
                    : kind == AE_IFDIR ? 'd'
                    : kind == AE_IFLNK ? 'l'
                                       : '?';
        if (!printable(stored)) {
            refuse(stored, "a name or link target with a byte outside printable ASCII");
        }
        if (type == '?') {
            refuse(stored, "not a plain file, folder or link");
        }
        Tree tree = Tree::Opt;
        std::string_view rest;
        const Place place = classify(stored, type == 'd', tree, rest);
        if (place == Place::Skip) {
            continue;
        }
        if (place == Place::Outside) {
            refuse(stored, "stored absolute outside /opt/local/");
        }
        if (!plainParts(rest, parts)) {
            refuse(stored, "a name with a \"..\" part");
        }
        if (parts.empty()) {
            if (type != 'd') {
                refuse(stored, "not a folder");
            }
            continue; // the part's own top folder
        }
        Member m{tree, joinedParts(parts, parts.size()), type, {}};
        if (type == 'l') {
            const char* t = archive_entry_symlink(entry);
            if (!t || !printable(t)) {
                refuse(stored, "a name or link target with a byte outside printable ASCII");
            }
            m.target = t;
        }
        auto& names = index[int(tree)];
        if (names.count(m.path)) {
            // A folder may come again (tar -czP stores a folder and its parents); nothing else.
            if (type == 'd' && result.members[names[m.path]].type == 'd') {
                continue;
            }
            refuse(stored, "stored twice");
        }
        // Makes missing parents even when the archive has no member for them; such folders are not
        // in `names`, which is why the branches below still have to handle EEXIST.
        const int parent = writer.folder(tree, parts, parts.size() - 1, stored);
        const std::string path = writer.pathOf(tree, m.path);
        const char* last = parts.back().c_str();
        if (type == 'h') {
            if (!printable(hardTarget)) {
                refuse(stored, "a name or link target with a byte outside printable ASCII");
            }
            Tree targetTree = Tree::Opt;
            std::string_view targetRest;
            const std::string targetStored = hardTarget;
            // Asking as a non-folder makes "/opt" or "/" come back as Outside, so they are refused
            // here too.
            if (classify(targetStored, false, targetTree, targetRest) != Place::Tree ||
                targetTree != tree) {
                refuse(stored, "a hard link whose target leaves the folder it is unpacked into");
            }
            if (!plainParts(targetRest, targetParts) || targetParts.empty()) {
                refuse(stored, "a hard link whose target leaves the folder it is unpacked into");
            }
            // Stored "/opt/local/bin/a" becomes "bin/a", the form in which members are indexed.
            m.target = joinedParts(targetParts, targetParts.size());
            const auto earlier = names.find(m.target);
            // A member enters the index only once it is written, so a hard link to itself or to a
            // later file finds nothing here. Links and folders are turned away as targets.
            if (earlier == names.end() || (result.members[earlier->second].type != 'f' &&
                                           result.members[earlier->second].type != 'h')) {
                refuse(stored, "a hard link to \"" + escaped(targetStored) +
                                   "\", which is no file stored before it");
            }
            // Its own copy: finding the second folder may close the first.
            const Fd from(::dup(writer.folder(tree, targetParts, targetParts.size() - 1, stored)));
            // Looked up again instead of using `parent`, which the search for the target's folder
            // may have closed.
            const int to = writer.folder(tree, parts, parts.size() - 1, stored);
            if (!from || ::linkat(from.get(), targetParts.back().c_str(), to, last, 0) != 0) {
                if (errno == EEXIST) {
                    refuse(stored, "stored twice");
                }
                fail("linking", path);
            }
        } else if (type == 'd') {
            if (::mkdirat(parent, last, 0755) != 0) {
                struct stat st {};
                // When "a/b" comes before "a", the folder is already there as a parent and is
                // accepted. A link of that name is not, since the check does not follow it.
                if (errno != EEXIST || ::fstatat(parent, last, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
                    !S_ISDIR(st.st_mode)) {
                    if (errno == EEXIST) {
                        refuse(stored, "stored twice");
                    }
                    fail("making", path);
                }
            }
        } else if (type == 'l') {
            if (::symlinkat(m.target.c_str(), parent, last) != 0) {
                if (errno == EEXIST) {
                    refuse(stored, "stored twice");
                }
                fail("making", path);
            }
        } else {
            // Root's file whatever the archive says: no set-id bits, no group or world write.
            const mode_t mode = archive_entry_perm(entry) & 0755;
            // O_EXCL makes a file whose name is already taken fail instead of writing into it.
            // Stored mode 04775 is cut to 0755, and 0444 is raised to 0644 because the owner's
            // read and write bits are always added.
            Fd out(::openat(parent, last, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                            mode | S_IRUSR | S_IWUSR));
            if (!out) {
                if (errno == EEXIST) {
                    refuse(stored, "stored twice");
                }
                fail("making", path);
            }
            writeData(a.get(), out.get(), path,
                      archive_entry_size_is_set(entry) ? archive_entry_size(entry) : 0);
            // Set after the data, because writing would change the time again; the access time is
            // left alone.
            if (archive_entry_mtime_is_set(entry)) {
                const struct timespec times[2] = {{0, UTIME_OMIT}, {archive_entry_mtime(entry), 0}};
                if (::futimens(out.get(), times) != 0) {
                    fail("writing", path);
                }
            }
            // Closed by hand because a write error may show only at close, and the destructor
            // could not report it.
            if (!out.close()) {
                fail("writing", path);
            }
        }
        // The size before the push is the new member's position, so these two lines must stay in
        // this order.
        names[m.path] = result.members.size();
        result.members.push_back(std::move(m));
    }
    // Links are judged on the whole archive: a later member may be what a link walks through.
    std::map<std::string, const Member*> trees[2];
    for (const Member& m : result.members) {
        // Pointers are fine here, as `members` no longer grows while they are in use.
        trees[int(m.tree)][m.path] = &m;
    }
    for (const Member& m : result.members) {
        if (m.type == 'l' && !inside(trees[int(m.tree)], m.tree, m.path, m.target)) {
            refuse(shownName(m), "a link whose target leaves the folder it is unpacked into");
        }
    }
    return result;
}

} // namespace zorv::root
