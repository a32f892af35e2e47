#pragma once

// The lines that the line benchmarks work on, laid out as a batch of the file commands has
// them (lines back to back, each result at its own place in one buffer), and the floor that the
// cipher-line format sets on them: the least work of the same shape, a one-table substitution
// that writes two bytes for every plaintext byte (the encryption floor) and one byte for every
// pair of cipher bytes (the decryption floor).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "cipher/line_cipher.hpp"
#include "cipher/repertoire.hpp"

namespace linecipher::bench {

inline constexpr std::size_t kLines = 1024;

// The encryption floor: each byte becomes the two bytes that a 256-entry table holds for it.
[[gnu::noinline]] inline void EncryptFloor(const unsigned char* line, std::size_t n,
                                           const std::uint16_t* pairs, char* out) {
  for (std::size_t k = 0; k < n; ++k) std::memcpy(out + 2 * k, &pairs[line[k]], 2);
}

// The decryption floor: each pair of bytes becomes the byte that a 65,536-entry table holds.
[[gnu::noinline]] inline void DecryptFloor(const char* pairs, std::size_t n,
                                           const std::uint8_t* plain, char* out) {
  for (std::size_t j = 0; j < n; ++j) {
    std::uint16_t pair;
    std::memcpy(&pair, pairs + 2 * j, 2);
    out[j] = static_cast<char>(plain[pair]);
  }
}

class Workload {
 public:
  // kLines lines of `length` repertoire characters, their header numbers and cipher lines.
  Workload(const AlphabetTable& table, std::size_t length)
      : table_(table),
        length_(length),
        cipher_length_(CipherLineLength(length)),
        memory_(4 * (kLines * cipher_length_ + 2 * kPage)),
        floor_plain_(65536) {
    // The four buffers at the same places relative to pages in every run: where a load and an
    // earlier store lie a multiple of 4 KiB apart, the processor can take the one for the other,
    // and where that happens would otherwise change with the allocator from run to run.
    char* at = memory_.data() + (kPage - reinterpret_cast<std::uintptr_t>(memory_.data()) % kPage);
    for (auto [buffer, size, offset] : {std::tuple{&plain_, kLines * length_, 0},
                                        std::tuple{&cipher_, kLines * cipher_length_, 1},
                                        std::tuple{&encrypted_, kLines * cipher_length_, 2},
                                        std::tuple{&decrypted_, kLines * length_, 3}}) {
      *buffer = std::span<char>(at + offset * kPage / 4, size);
      at += (size / kPage + 2) * kPage;
    }
    std::mt19937 gen(3);
    const auto& repertoire = RepertoireBytes();
    for (char& c : plain_) c = static_cast<char>(repertoire[gen() % repertoire.size()]);
    Random random(1);
    for (std::size_t k = 0; k < kLines; ++k) {
      headers_.push_back(random.Draw(kHeaderNumbers));
      EncryptLineTo(Plain(k), table, headers_[k], cipher_.data() + k * cipher_length_);
    }
    const std::string_view h = table.Entry(7);
    for (int c = 0; c < 256; ++c) {
      floor_pairs_[c] = static_cast<std::uint16_t>(static_cast<unsigned char>(h[c % 160]) |
                                                   static_cast<unsigned char>(h[c * 7 % 160]) << 8);
    }
    for (std::size_t p = 0; p < floor_plain_.size(); ++p) {
      floor_plain_[p] = static_cast<std::uint8_t>(p * 31 >> 8);
    }
  }

  std::size_t Length() const { return length_; }

  void Encrypt(std::size_t k) {
    EncryptLineTo(Plain(k), table_, headers_[k], encrypted_.data() + k * cipher_length_);
  }
  void Decrypt(std::size_t k) { DecryptLineTo(Cipher(k), table_, decrypted_.data() + k * length_); }
  void EncryptFloorOf(std::size_t k) {
    EncryptFloor(reinterpret_cast<const unsigned char*>(plain_.data()) + k * length_, length_,
                 floor_pairs_, encrypted_.data() + k * cipher_length_ + 3);
  }
  void DecryptFloorOf(std::size_t k) {
    DecryptFloor(cipher_.data() + k * cipher_length_ + 3, length_, floor_plain_.data(),
                 decrypted_.data() + k * length_);
  }

  // Whether Encrypt and Decrypt, run on every line, gave the lines' cipher lines and plaintexts.
  bool EncryptedRight() const { return View(encrypted_) == View(cipher_); }
  bool DecryptedRight() const { return View(decrypted_) == View(plain_); }

 private:
  static constexpr std::size_t kPage = 4096;

  static std::string_view View(std::span<char> buffer) { return {buffer.data(), buffer.size()}; }
  std::string_view Plain(std::size_t k) const { return View(plain_).substr(k * length_, length_); }
  std::string_view Cipher(std::size_t k) const {
    return View(cipher_).substr(k * cipher_length_, cipher_length_);
  }

  const AlphabetTable& table_;
  std::size_t length_;
  std::size_t cipher_length_;
  std::vector<char> memory_;
  std::span<char> plain_;
  std::vector<int> headers_;
  std::span<char> cipher_;
  std::span<char> encrypted_;
  std::span<char> decrypted_;
  std::uint16_t floor_pairs_[256];
  std::vector<std::uint8_t> floor_plain_;
};

}  // namespace linecipher::bench
