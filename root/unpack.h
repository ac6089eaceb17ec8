#pragma once

#include <map>
#include <string>
#include <vector>

#include "root/fs.h"

namespace zorv::root {

// The two parts of an archive: the /opt/local/ part, which is placed, and the bundles, stored
// relative or under /tmp/, which are copied to /Library/Extensions.
enum class Tree { Opt, Bundles };

struct Member {
    Tree tree = Tree::Opt;
    std::string path;   // inside its tree, plain names joined by '/'
    char type = 'f';    // f: file, d: folder, l: symbolic link, h: hard link to an earlier file
    std::string target; // a link's target as stored; a hard link's path in the tree
};

struct Unpacked {
    std::vector<Member> members; // in archive order, one per path
};

// Reads the archive open at `fd` with libarchive and writes each member once into `opt` or
// `bundles`, folders of the work area: as root, no set-id bits, no group or world write. Refuses
// the whole archive (a Refusal naming the member as stored) for anything that would leave its
// part: absolute names outside /opt/local/, ".." parts, types other than file, folder and link,
// names or targets outside printable ASCII, links whose target leaves their part, hard links
// across parts or to what is not an earlier file, a member stored twice or behind a link.
Unpacked unpack(int fd, const std::string& archiveName, const Dir& opt, const Dir& bundles);

// The member's name as the archive stored it, for messages.
std::string shownName(const Member& m);

} // namespace zorv::root
