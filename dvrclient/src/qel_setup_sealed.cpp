// What a DVR hands us to run is checked and run as one copy: the file is
// opened once, copied into a sealed memory file that nobody can change any
// more, hashed there, and then started or loaded from that copy, so that a
// file swapped in after the check never runs.
#include "qel_setup.h"

#include "dl_common.h"

#include <openssl/evp.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

extern char **environ;

namespace qelint {

namespace {

// A module, a program or an archive larger than this is not taken.
constexpr int64_t kMaxSealedBytes = int64_t(256) << 20;
// Kernels that refuse executable memory files unless asked (6.3 on).
constexpr unsigned kMfdExec = 0x10U;

std::string hexOf(const unsigned char *digest, unsigned length)
{
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < length; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

int newMemoryFile()
{
    const int fd = memfd_create("qel-setup", MFD_CLOEXEC | MFD_ALLOW_SEALING | kMfdExec);
    if (fd >= 0 || errno != EINVAL)
        return fd;
    return memfd_create("qel-setup", MFD_CLOEXEC | MFD_ALLOW_SEALING);
}

bool writeAll(int fd, const uint8_t *p, size_t n)
{
    while (n > 0) {
        const ssize_t w = write(fd, p, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        p += w;
        n -= size_t(w);
    }
    return true;
}

// The SHA-256 of what fd holds, read from its start.
std::string digestOf(int fd)
{
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX *)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1)
        return std::string();
    std::vector<uint8_t> buffer(65536);
    off_t at = 0;
    for (;;) {
        const ssize_t n = pread(fd, buffer.data(), buffer.size(), at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::string();
        if (n == 0)
            break;
        if (EVP_DigestUpdate(ctx.get(), buffer.data(), size_t(n)) != 1)
            return std::string();
        at += n;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    if (EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1)
        return std::string();
    return hexOf(digest, length);
}

} // namespace

std::string qel_setup_sha256_bytes(const uint8_t *data, size_t length)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned n = 0;
    if (EVP_Digest(data, length, digest, &n, EVP_sha256(), nullptr) != 1)
        return std::string();
    return hexOf(digest, n);
}

int qel_setup_seal(const char *path, std::string *digest)
{
    if (digest)
        digest->clear();
    if (!path)
        return -1;
    // Never through a final link, never a device or a pipe.
    const int in = open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK);
    if (in < 0)
        return -1;
    struct stat st;
    int sealed = -1;
    if (fstat(in, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxSealedBytes)
        sealed = newMemoryFile();
    bool ok = sealed >= 0;
    std::vector<uint8_t> buffer(65536);
    int64_t copied = 0;
    while (ok) {
        const ssize_t n = read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        copied += n;
        ok = copied <= kMaxSealedBytes && writeAll(sealed, buffer.data(), size_t(n));
    }
    close(in);
    ok = ok && fcntl(sealed, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) == 0;
    const std::string d = ok ? digestOf(sealed) : std::string();
    if (d.empty()) {
        if (sealed >= 0)
            close(sealed);
        return -1;
    }
    if (digest)
        *digest = d;
    return sealed;
}

std::string qel_setup_sha256(const char *path)
{
    std::string digest;
    const int fd = qel_setup_seal(path, &digest);
    if (fd >= 0)
        close(fd);
    return digest;
}

bool qel_setup_trusted_digest(const std::string &digest, const char *what)
{
    if (digest.empty())
        return false;
    const auto &trusted = dl_settings().trustedSetupFiles;
    if (std::find(trusted.begin(), trusted.end(), digest) != trusted.end())
        return true;
    dl_log("setup: %s (SHA-256 %s) is not a trusted setup file; it is not used", what ? what : "?", digest.c_str());
    return false;
}

std::string qel_setup_fd_path(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

pid_t qel_setup_start_sealed(int fd, const char *folder, char *const argv[])
{
    if (fd < 0 || !folder || !argv || !argv[0])
        return -1;
    // The child's failure before or at exec comes back through this pipe;
    // a successful exec closes it.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        // Only calls that are safe after fork in a threaded process. The
        // copy stays open across exec: a script's interpreter reads it there.
        int error = 0;
        if (chdir(folder) != 0 || fcntl(fd, F_SETFD, 0) != 0) {
            error = errno;
        } else {
            fexecve(fd, argv, environ);
            error = errno;
        }
        const ssize_t ignored = write(report[1], &error, sizeof error);
        (void)ignored;
        _exit(127);
    }
    close(report[1]);
    if (pid < 0) {
        close(report[0]);
        return -1;
    }
    int error = 0;
    ssize_t n;
    do
        n = read(report[0], &error, sizeof error);
    while (n < 0 && errno == EINTR);
    close(report[0]);
    if (n == ssize_t(sizeof error)) {
        dl_log("setup: the setup program cannot be started: %s", strerror(error));
        waitpid(pid, nullptr, 0);
        return -1;
    }
    return pid;
}

} // namespace qelint
