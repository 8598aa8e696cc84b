/*
 * Checks minisign signatures with libsodium's Ed25519. The key and the signature arrive as base64
 * of whole minisign files, which are decoded, split into lines and parsed into a key id plus key
 * and into a Signature. Both public checks run read_signature first, so a signature made under
 * another key id is refused before any data is hashed or read. verify_signed then checks the file
 * signature over the message, and the global signature over that signature plus the trusted
 * comment. The message is the data itself for the "Ed" form, or its BLAKE2b-512 digest for the
 * "ED" form.
 */
#include "lib/update/minisign.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "lib/file_io.hpp"

namespace tessavaron::update {
namespace {

constexpr std::string_view UNTRUSTED_PREFIX = "untrusted comment:";
constexpr std::string_view TRUSTED_PREFIX = "trusted comment: ";

// Each decode calls sodium_init first, so libsodium is ready before the verify functions hash,
// because they always read the signature before hashing. The buffer is sized to the input because
// base64 never decodes to more bytes than it has characters, and spaces, tabs and line breaks are
// skipped. Decoding stops at the first character it cannot use, so the end pointer must reach the
// end of the text or the input is refused.
Result<std::string> decode_base64(std::string_view text, std::string_view what) {
  if (sodium_init() < 0) {
    return fail("could not initialise the crypto library");
  }
  std::string bytes(text.size(), '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(),
                        text.size(), " \t\r\n", &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return fail(std::string(what) + " is not valid base64");
  }
  bytes.resize(length);
  return bytes;
}

// Splits at '\n' and drops one trailing '\r', so CRLF files read like LF ones. Inner empty lines
// are kept, but a final newline adds no empty last line: "a\r\n\r\nb\n" gives "a", "", "b". The
// views point into text, which must outlive them.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto end = text.find('\n');
    auto line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    lines.push_back(line);
    if (end == std::string_view::npos) {
      break;
    }
    text.remove_prefix(end + 1);
  }
  return lines;
}

}  // namespace

// Two decodes are needed: the input is base64 of a whole public-key file, whose key line is itself
// base64. The first line that is neither empty nor an untrusted comment is the key line, and with
// none it stays empty and cannot give the 42 bytes checked below. Those 42 bytes are the "Ed" tag
// (2), the key id (8, from offset 2) and the Ed25519 key (32, from offset 10).
Result<MinisignPublicKey> decode_public_key(std::string_view file_base64) {
  const auto file = TRY(decode_base64(file_base64, "the update public key"));
  auto lines = lines_of(file);
  std::string_view key_line;
  for (auto line : lines) {
    if (line.empty() || line.starts_with(UNTRUSTED_PREFIX)) {
      continue;
    }
    key_line = line;
    break;
  }
  const auto raw = TRY(decode_base64(key_line, "the update public key's key line"));
  if (raw.size() != 42 || raw.compare(0, 2, "Ed") != 0) {
    return fail("the update public key is not a minisign Ed25519 key");
  }
  MinisignPublicKey key;
  std::memcpy(key.key_id.data(), raw.data() + 2, 8);
  std::memcpy(key.key.data(), raw.data() + 10, 32);
  return key;
}

namespace {

// A signature file, read and checked against the key's id; the message is checked later.
struct Signature {
  // Set from the algorithm tag: true for "ED", false for "Ed".
  bool prehashed = false;
  std::string bytes;   // the signature's 64 bytes
  std::string global;  // the signature over the signature and the trusted comment
  // The text after the "trusted comment: " prefix, without the prefix; the global signature covers
  // it after the file signature.
  std::string trusted_comment;
};

Result<Signature> read_signature(std::string_view signature_base64, const MinisignPublicKey& key) {
  const auto file = TRY(decode_base64(signature_base64, "the signature"));
  const auto lines = lines_of(file);
  // The line order is fixed: untrusted comment, signature, trusted comment, global signature.
  // Lines after the fourth are ignored.
  if (lines.size() < 4 || !lines[0].starts_with(UNTRUSTED_PREFIX) ||
      !lines[2].starts_with(TRUSTED_PREFIX)) {
    return fail("the signature is not a minisign signature");
  }
  const auto signature = TRY(decode_base64(lines[1], "the signature"));
  // The 74 bytes are a 2-byte algorithm tag, an 8-byte key id and the 64-byte signature that
  // substr(10) takes below.
  if (signature.size() != 74) {
    return fail("the signature is not a minisign signature");
  }
  const std::string algorithm = signature.substr(0, 2);
  if (algorithm != "Ed" && algorithm != "ED") {
    return fail("the signature uses an unsupported algorithm");
  }
  if (std::memcmp(signature.data() + 2, key.key_id.data(), 8) != 0) {
    return fail("the signature was made with another key than the update public key");
  }
  Signature read;
  // The pre-hashed form signs the file's BLAKE2b-512 digest.
  read.prehashed = algorithm == "ED";
  read.bytes = signature.substr(10);
  // Its length is not checked here; verify_signed refuses it unless it is crypto_sign_BYTES long.
  read.global = TRY(decode_base64(lines[3], "the signature's trusted comment signature"));
  read.trusted_comment = std::string(lines[2].substr(TRUSTED_PREFIX.size()));
  return read;
}

// `message` is the file itself (legacy form) or its digest (pre-hashed form).
Status verify_signed(const Signature& signature, std::string_view message,
                     const MinisignPublicKey& key) {
  const auto* signature_bytes = reinterpret_cast<const unsigned char*>(signature.bytes.data());
  if (crypto_sign_verify_detached(signature_bytes,
                                  reinterpret_cast<const unsigned char*>(message.data()),
                                  message.size(), key.key.data()) != 0) {
    return fail("the signature does not match the downloaded file");
  }

  // The global signature covers the file signature and the trusted comment.
  if (signature.global.size() != crypto_sign_BYTES) {
    return fail("the signature is not a minisign signature");
  }
  // The covered message is the 64 raw signature bytes followed directly by the comment text, with
  // no separator.
  const std::string covered = signature.bytes + signature.trusted_comment;
  if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.global.data()),
                                  reinterpret_cast<const unsigned char*>(covered.data()),
                                  covered.size(), key.key.data()) != 0) {
    return fail("the signature's trusted comment does not verify");
  }
  return {};
}

}  // namespace

Status verify_minisign(std::string_view data, std::string_view signature_base64,
                       const MinisignPublicKey& key) {
  const auto signature = TRY(read_signature(signature_base64, key));
  if (!signature.prehashed) {
    return verify_signed(signature, data, key);
  }
  std::string digest(crypto_generichash_BYTES_MAX, '\0');
  crypto_generichash(reinterpret_cast<unsigned char*>(digest.data()), digest.size(),
                     reinterpret_cast<const unsigned char*>(data.data()), data.size(), nullptr, 0);
  return verify_signed(signature, digest, key);
}

Status verify_minisign_file(const std::filesystem::path& file, std::string_view signature_base64,
                            const MinisignPublicKey& key) {
  // The signature is read first, so a malformed or foreign signature fails before the file is
  // opened.
  const auto signature = TRY(read_signature(signature_base64, key));
  if (!signature.prehashed) {
    const auto bytes = TRY(read_file_bytes(file));
    return verify_signed(signature, bytes, key);
  }
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return fail("could not read the downloaded file: " + system_error_text(errno));
  }
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
  std::vector<unsigned char> chunk(1U << 16);
  for (;;) {
    const ssize_t got = ::read(fd, chunk.data(), chunk.size());
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      // errno is saved before close, because close may overwrite it.
      const int error = errno;
      ::close(fd);
      return fail("could not read the downloaded file: " + system_error_text(error));
    }
    if (got == 0) {
      break;
    }
    crypto_generichash_update(&state, chunk.data(), static_cast<std::size_t>(got));
  }
  ::close(fd);
  std::string digest(crypto_generichash_BYTES_MAX, '\0');
  crypto_generichash_final(&state, reinterpret_cast<unsigned char*>(digest.data()), digest.size());
  return verify_signed(signature, digest, key);
}

}  // namespace tessavaron::update
