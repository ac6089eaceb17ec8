#pragma once

#include <string>
#include <vector>

#include "root/fs.h"
#include "root/unpack.h"

namespace zorv::root {

// What the last good install recorded: its version and its files (paths below /opt/local).
struct Record {
    std::string version;            // empty: none to go by
    std::vector<std::string> files; // empty where none was kept
};

// Reads the record in `etc` (the client's state folder), never through a link: anything but a
// plain file of root's with one name reads as no record, and is replaced by the next install.
Record readRecord(const Dir& etc);

// Puts the /opt/local/ part unpacked in `work` into `opt` whole or not at all, then records
// `version` and the files in `etc`, last. Every member is checked against the machine first:
// each folder a folder there too (or missing), never a link, and only root's; no file over a
// folder. On any failure every target is as it was and the Refusal says why.
// Returns warnings from after the install was complete (leftovers that could not be removed).
std::vector<std::string> place(const Unpacked& unpacked, const Dir& work, const Dir& opt,
                               const Dir& etc, const std::string& version, const Record& old);

// Copies the folder `name` in `from` to `newName` in `to`, as root's; the caller syncs the file
// system once for all of it.
void copyTree(int from, const std::string& name, int to, const std::string& newName,
              const std::string& path);

} // namespace zorv::root
