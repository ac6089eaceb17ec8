/*
 * Fetches an https URL into an open file with libcurl, under limits on size, speed and free space.
 * download() sets up one shared handle, and curl hands each piece to onData, which checks it and
 * writes it through writeAll. onData can't throw through curl, so it leaves its reason in the
 * Sink, and download() turns that or curl's own error into a Refusal. What was written before a
 * failure stays in the file; cleaning up is the caller's part.
 */
#include "root/download.h"

#include <cerrno>
#include <curl/curl.h>
#include <sys/statvfs.h>

#include "root/fs.h"

namespace zorv::root {
namespace {

// The state of one transfer, shared by download() and onData. It borrows the descriptors and
// strings, so it must not outlive the call. download() fills it by position: a new member in
// between shifts the values.
struct Sink {
    int fd;
    const std::string* path;
    std::uint64_t cap;
    std::uint64_t written = 0;
    std::string error; // why the transfer was stopped from our side
    CURL* curl;
    int spaceFd;
    const std::string* spacePath;
    bool lengthChecked = false;
};

// curl's write callback: returning any number other than `bytes` makes curl abort the transfer.
std::size_t onData(char* data, std::size_t size, std::size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    const std::size_t bytes = size * count;
    try {
        // The announced length is known once the first data arrives, so one check then is enough.
        // It stays -1 when the server names none. The 0 skips the inode test, as the file already
        // exists.
        if (!sink->lengthChecked) {
            sink->lengthChecked = true;
            curl_off_t length = -1;
            if (curl_easy_getinfo(sink->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) ==
                    CURLE_OK &&
                length > 0) {
                requireSpace(sink->spaceFd, *sink->spacePath, std::uint64_t(length), 0);
            }
        }
        // Tested before writing, so the file never grows past the cap by this transfer: with a cap
        // of 100 and 90 written, a piece of 20 is refused whole. This also covers a server that
        // announces no length.
        if (sink->written + bytes > sink->cap) {
            throw Refusal("larger than " + std::to_string(sink->cap) + " bytes");
        }
        writeAll(sink->fd, data, bytes, *sink->path);
        sink->written += bytes;
        return bytes;
    } catch (const Refusal& refusal) {
        // An exception must not unwind through curl's C code, so the message is kept here and
        // thrown again after curl_easy_perform.
        sink->error = refusal.what();
        return 0; // stops the transfer: CURLE_WRITE_ERROR
    }
}

// Owns the handle. curl_easy_init may give null, which download() tests before use.
struct Easy {
    CURL* handle = curl_easy_init();
    ~Easy() { curl_easy_cleanup(handle); }
};

} // namespace

void requireSpace(int fd, const std::string& path, std::uint64_t bytes, std::uint64_t inodes) {
    struct statvfs vfs {};
    if (::fstatvfs(fd, &vfs) != 0) {
        fail("reading the free space of", path);
    }
    // Counts f_bfree, which includes the blocks reserved for root, in units of f_frsize: 1000 free
    // blocks of 4096 make 4096000 bytes. Widened first so the product is computed in 64 bits.
    const std::uint64_t freeBytes = std::uint64_t(vfs.f_bfree) * vfs.f_frsize;
    if (freeBytes < bytes) {
        throw Refusal("not enough space on " + path + ": needs " + std::to_string(bytes) +
                      " bytes, " + std::to_string(freeBytes) + " free");
    }
    // A file system without inode counts (f_files 0) has no such limit.
    if (inodes > 0 && vfs.f_files > 0 && std::uint64_t(vfs.f_ffree) < inodes) {
        throw Refusal("not enough inodes on " + path + ": needs " + std::to_string(inodes) + ", " +
                      std::to_string(vfs.f_ffree) + " free");
    }
}

void download(const std::string& url, int fd, const std::string& name, const std::string& path,
              const DownloadLimits& limits, int spaceFd, const std::string& spacePath) {
    // Statics initialise in the order they are reached, so curl's global set-up runs before the
    // first handle is made. Both happen once, and a failure here is remembered for later calls.
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    // One handle for the run: the archive's three files share one connection and handshake.
    static Easy easy;
    if (!initialised || !easy.handle) {
        throw Refusal("the download of " + name + " could not be set up");
    }
    CURL* c = easy.handle;
    // Drops the options of the last download, among them pointers to its `sink` and `errorText`,
    // which are gone by now. Live connections survive a reset, so they can be reused.
    curl_easy_reset(c);
    Sink sink{fd, &path, limits.maxBytes, 0, {}, c, spaceFd, &spacePath};
    char errorText[CURL_ERROR_SIZE] = {};
    // The chain stops at the first option curl rejects, and then nothing is transferred: a
    // download without, say, its https restriction never starts. FAILONERROR makes a status of 400
    // or more a failure, so an error page is not saved as the file. The casts to long matter
    // because curl reads these arguments as varargs.
    const bool set =
        curl_easy_setopt(c, CURLOPT_URL, url.c_str()) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https") == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, long(limits.connectSeconds)) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1024L) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, long(limits.stallSeconds)) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(limits.maxBytes)) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onData) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText) == CURLE_OK;
    if (!set) {
        throw Refusal("the download of " + name + " could not be set up");
    }
    const CURLcode code = curl_easy_perform(c);
    if (code == CURLE_OK) {
        return;
    }
    // Comes before curl's own code, which for a stop by onData is just a write error.
    if (!sink.error.empty()) {
        // Relies on the wording in onData: "larger than 100 bytes" gets the download's name put in
        // front. The other refusals already name their path and pass unchanged.
        if (sink.error.rfind("larger than", 0) == 0) {
            throw Refusal("the download of " + name + " is " + sink.error);
        }
        throw Refusal(sink.error);
    }
    // curl stops by itself when the announced length is over the limit, before onData sees any
    // data.
    if (code == CURLE_FILESIZE_EXCEEDED) {
        throw Refusal("the download of " + name + " is larger than " +
                      std::to_string(limits.maxBytes) + " bytes");
    }
    // curl doesn't fill the buffer for every error; the general text for the code then stands in.
    const std::string why = errorText[0] ? errorText : curl_easy_strerror(code);
    throw Refusal("the download of " + url + " failed: (" + std::to_string(int(code)) + ") " + why);
}

} // namespace zorv::root
