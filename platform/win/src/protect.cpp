/*
 * Encrypts secrets with libsodium's secretbox under one key kept in a file in the registry folder.
 * Each call loads the key afresh, creating the file on first use, and wipes its copy on return. A
 * blob is the nonce followed by the tag and ciphertext, so replacing the key file makes earlier
 * blobs unreadable. Failure comes back as an empty vector or nullopt, and a refused key file also
 * puts a line in the debug output.
 */
#include "win/protect.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <string>

#include "fd_io.h"
#include "win/debug.h"
#include "win/files.h"
#include "win/paths.h"

namespace win {

namespace {

// The key in memory, wiped when it goes out of scope.
struct SecretKey {
  std::array<unsigned char, crypto_secretbox_KEYBYTES> bytes{};
  SecretKey() = default;
  SecretKey(const SecretKey&) = delete;
  SecretKey& operator=(const SecretKey&) = delete;
  ~SecretKey() { sodium_memzero(bytes.data(), bytes.size()); }
};

std::filesystem::path KeyFile() { return RegistryFolder() / "secret.key"; }

void Refuse(const char* why) {
  const std::string line =
      "Protected values are unavailable: the key file " + KeyFile().string() + " " + why + ".\n";
  OutputDebugStringA(line.c_str());
}

// A read may be interrupted or return fewer bytes than asked, hence the loop; end of file before
// size bytes is a failure.
bool ReadExactly(int fd, unsigned char* out, std::size_t size) {
  while (size) {
    const ssize_t got = ::read(fd, out, size);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    out += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

// Makes a new key in a private temporary file and links it into place, so that no process ever
// sees a partly written key and, when several start at once, all of them end up with the first.
bool CreateKeyFile(const std::filesystem::path& path) {
  CreateFolder(path.parent_path());
  std::filesystem::path temp = path;
  temp += ".new." + std::to_string(::getpid()) + "." + std::to_string(randombytes_random());
  bool written = false;
  {
    detail::UniqueFd fd(
        ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (fd.Get() < 0) return false;
    SecretKey key;
    randombytes_buf(key.bytes.data(), key.bytes.size());
    written =
        detail::WriteAll(fd.Get(), key.bytes.data(), key.bytes.size()) && ::fsync(fd.Get()) == 0;
  }
  // EEXIST means another process placed its key first. That counts as success: this key is
  // discarded and LoadKey's next attempt reads the other one.
  const bool placed = written && (::link(temp.c_str(), path.c_str()) == 0 || errno == EEXIST);
  ::unlink(temp.c_str());
  return placed;
}

bool LoadKey(SecretKey* key) {
  if (sodium_init() < 0) return false;
  const std::filesystem::path path = KeyFile();
  // The first attempt may find no file and create it; the second then opens whichever key was
  // placed.
  for (int attempt = 0; attempt < 2; ++attempt) {
    detail::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (fd.Get() < 0) {
      if (errno != ENOENT || !CreateKeyFile(path)) {
        Refuse("cannot be read or created");
        return false;
      }
      continue;
    }
    struct stat info {};
    // Checked on the open descriptor, not the path, so the file examined is the file read.
    if (::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode)) {
      Refuse("is not a plain file");
      return false;
    }
    if (info.st_mode & (S_IRWXG | S_IRWXO)) {
      Refuse("is open to other users (it must be mode 0600)");
      return false;
    }
    if (info.st_size != static_cast<off_t>(key->bytes.size()) ||
        !ReadExactly(fd.Get(), key->bytes.data(), key->bytes.size())) {
      Refuse("is damaged");
      return false;
    }
    return true;
  }
  return false;
}

}  // namespace

std::vector<BYTE> ProtectSecret(std::string_view secret) {
  SecretKey key;
  if (!LoadKey(&key)) return {};
  // With a 24-byte nonce and a 16-byte tag, a 10-byte secret makes a 50-byte blob.
  std::vector<BYTE> blob(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + secret.size());
  // A fresh nonce for each call: secretbox loses its secrecy if one is used twice under the same
  // key.
  randombytes_buf(blob.data(), crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(blob.data() + crypto_secretbox_NONCEBYTES,
                        reinterpret_cast<const unsigned char*>(secret.data()), secret.size(),
                        blob.data(), key.bytes.data());
  return blob;
}

std::optional<std::string> UnprotectSecret(const std::vector<BYTE>& blob) {
  constexpr std::size_t kOverhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
  // Keeps the subtraction below from wrapping; a blob of exactly this size holds an empty secret.
  if (blob.size() < kOverhead) return std::nullopt;
  SecretKey key;
  if (!LoadKey(&key)) return std::nullopt;
  std::string secret(blob.size() - kOverhead, '\0');
  if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(secret.data()),
                                 blob.data() + crypto_secretbox_NONCEBYTES,
                                 blob.size() - crypto_secretbox_NONCEBYTES, blob.data(),
                                 key.bytes.data()) != 0) {
    // The tag did not match: the blob was altered or sealed with another key.
    return std::nullopt;
  }
  return secret;
}

}  // namespace win
