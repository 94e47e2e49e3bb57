/*
 * Hashes a file through the system's CNG library and reads the numeric version from its version
 * resource. Owned wrappers hold the file, algorithm and hash handles, so each early return
 * releases what was opened so far. Any failing step gives nothing rather than a partial result.
 */
#include "platform/file_identity.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <bcrypt.h>
#include <winver.h>

#include <vector>

namespace platform {

namespace {

constexpr DWORD kPieceSize = DWORD{64} * 1024;

// A handle closed by `Close` when it goes.
template <typename Handle, auto Close> class Owned {
public:
    explicit Owned(Handle handle = nullptr) : handle_(handle) {}
    ~Owned() {
        if (handle_ != nullptr) {
            Close(handle_);
        }
    }
    Owned(const Owned &) = delete;
    Owned &operator=(const Owned &) = delete;

    // For calls that write a new handle through a pointer. It does not close a handle already
    // held, so it is meant for an empty wrapper.
    Handle *Receive() { return &handle_; }
    Handle Get() const { return handle_; }

private:
    Handle handle_ = nullptr;
};

void CloseFile(HANDLE file) {
    CloseHandle(file);
}
void CloseAlgorithm(BCRYPT_ALG_HANDLE algorithm) {
    BCryptCloseAlgorithmProvider(algorithm, 0);
}
void DestroyHash(BCRYPT_HASH_HANDLE hash) {
    BCryptDestroyHash(hash);
}

// The file opened for reading, letting others read, write and delete it
// meanwhile (a loaded library is open in the loader); a folder does not
// open.
HANDLE OpenForReading(const std::filesystem::path &file) {
    const HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    // CreateFileW reports failure with INVALID_HANDLE_VALUE, not null; turned into null here, it
    // matches the one empty state that Owned knows.
    return handle == INVALID_HANDLE_VALUE ? nullptr : handle;
}

} // namespace

std::optional<Sha256> FileSha256(const std::filesystem::path &file) {
    const Owned<HANDLE, CloseFile> input(OpenForReading(file));
    // Declared before the hash so that it is destroyed after it: the hash goes first, then the
    // provider it was created from.
    Owned<BCRYPT_ALG_HANDLE, CloseAlgorithm> algorithm;
    Owned<BCRYPT_HASH_HANDLE, DestroyHash> hash;
    // Evaluated left to right, stopping at the first failure, so the hash is created only from an
    // algorithm that opened.
    if (input.Get() == nullptr ||
        !BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(algorithm.Receive(), BCRYPT_SHA256_ALGORITHM,
                                                    nullptr, 0)) ||
        !BCRYPT_SUCCESS(
            BCryptCreateHash(algorithm.Get(), hash.Receive(), nullptr, 0, nullptr, 0, 0))) {
        return std::nullopt;
    }
    std::vector<UCHAR> piece(kPieceSize);
    for (;;) {
        DWORD count = 0;
        if (ReadFile(input.Get(), piece.data(), kPieceSize, &count, nullptr) == FALSE) {
            return std::nullopt;
        }
        // A successful read of 0 bytes marks the end of the file.
        if (count == 0) {
            break;
        }
        if (!BCRYPT_SUCCESS(BCryptHashData(hash.Get(), piece.data(), count, 0))) {
            return std::nullopt;
        }
    }
    Sha256 digest{};
    if (!BCRYPT_SUCCESS(BCryptFinishHash(hash.Get(), digest.data(), digest.size(), 0))) {
        return std::nullopt;
    }
    return digest;
}

std::optional<std::string> FileVersion(const std::filesystem::path &file) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
    if (size == 0) {
        return std::nullopt;
    }
    std::vector<BYTE> resource(size);
    if (GetFileVersionInfoW(file.c_str(), 0, size, resource.data()) == FALSE) {
        return std::nullopt;
    }
    void *value = nullptr;
    UINT length = 0;
    // The backslash asks for the root block, the fixed part of the resource. The pointer received
    // leads into the resource buffer, which must outlive its use.
    if (VerQueryValueW(resource.data(), L"\\", &value, &length) == FALSE ||
        length < sizeof(VS_FIXEDFILEINFO)) {
        return std::nullopt;
    }
    const auto *fixed = static_cast<const VS_FIXEDFILEINFO *>(value);
    if (fixed->dwSignature != VS_FFI_SIGNATURE) {
        return std::nullopt;
    }
    return std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
           std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
           std::to_string(HIWORD(fixed->dwFileVersionLS)) + "." +
           std::to_string(LOWORD(fixed->dwFileVersionLS));
}

} // namespace platform
