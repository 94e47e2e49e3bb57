/*
 * Hashes a file with Nettle, feeding it one fixed-size buffer after another until a read gives 0
 * bytes. The descriptor belongs to a local object, so every return closes it. An empty file still
 * gets a digest, that of no bytes.
 */
#include "platform/file_identity.h"

#include <nettle/sha2.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

constexpr std::size_t kPieceSize = std::size_t{64} * 1024;

class ReadOnlyFile {
public:
    explicit ReadOnlyFile(const std::filesystem::path &file)
        : descriptor_(open(file.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~ReadOnlyFile() {
        if (descriptor_ >= 0) {
            close(descriptor_);
        }
    }
    ReadOnlyFile(const ReadOnlyFile &) = delete;
    ReadOnlyFile &operator=(const ReadOnlyFile &) = delete;

    // A failed open leaves -1 in the descriptor, which the destructor then skips.
    bool IsOpen() const { return descriptor_ >= 0; }

    // The bytes read into `piece` (0 at the end), or -1 on an error.
    ssize_t Read(std::vector<std::uint8_t> &piece) const {
        ssize_t count = 0;
        // A read that a signal cut short before any data came is no error and is tried again.
        do {
            count = read(descriptor_, piece.data(), piece.size());
        } while (count < 0 && errno == EINTR);
        return count;
    }

private:
    int descriptor_;
};

} // namespace

std::optional<Sha256> FileSha256(const std::filesystem::path &file) {
    const ReadOnlyFile input(file);
    if (!input.IsOpen()) {
        return std::nullopt;
    }
    sha256_ctx context{};
    sha256_init(&context);
    std::vector<std::uint8_t> piece(kPieceSize);
    for (;;) {
        const ssize_t count = input.Read(piece);
        if (count < 0) {
            return std::nullopt; // a folder, a read error
        }
        if (count == 0) {
            break;
        }
        // A read may fill only part of the buffer, so count, not the buffer's size, bounds what is
        // hashed.
        sha256_update(&context, static_cast<std::size_t>(count), piece.data());
    }
    Sha256 digest{};
    sha256_digest(&context, digest.size(), digest.data());
    return digest;
}

std::optional<std::string> FileVersion(const std::filesystem::path & /*file*/) {
    return std::nullopt;
}

} // namespace platform
