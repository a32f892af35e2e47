#pragma once

// The lines that the line benchmarks work on, laid out as a batch of the file commands has
// them (lines back to back, each result at its own place in one buffer), and the floor that the
// cipher-line format sets on them: the least work of the same shape, a one-table substitution
// that writes two bytes for every plaintext byte (the encryption floor) and one byte for every
// pair of cipher bytes (the decryption floor). The lines are worked on one call a line
// (EncryptLineTo, DecryptLineTo) or as one batch (EncryptLinesTo, DecryptLinesTo, each line
// followed by CR LF as the file commands write them).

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
        memory_(6 * (kLines * (cipher_length_ + kEnd.size()) + 2 * kPage) + kPage),
        floor_plain_(65536) {
    const std::size_t batch_cipher = cipher_length_ + kEnd.size();
    const std::size_t batch_plain = length_ + kEnd.size();
    // The buffers at the same places relative to pages in every run: where a load and an
    // earlier store lie a multiple of 4 KiB apart, the processor can take the one for the other,
    // and where that happens would otherwise change with the allocator from run to run.
    char* at = memory_.data() + (kPage - reinterpret_cast<std::uintptr_t>(memory_.data()) % kPage);
    for (auto [buffer, size, offset] : {std::tuple{&plain_, kLines * length_, 0},
                                        std::tuple{&cipher_, kLines * cipher_length_, 1},
                                        std::tuple{&encrypted_, kLines * cipher_length_, 2},
                                        std::tuple{&decrypted_, kLines * length_, 3},
                                        std::tuple{&encrypted_lines_, kLines * batch_cipher, 2},
                                        std::tuple{&decrypted_lines_, kLines * batch_plain, 3}}) {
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
    for (std::size_t k = 0; k < kLines; ++k) {
      plain_lines_.push_back({Plain(k), headers_[k]});
      cipher_lines_.push_back({Cipher(k)});
      expected_encrypted_lines_ += std::string(Cipher(k)) + std::string(kEnd);
      expected_decrypted_lines_ += std::string(Plain(k)) + std::string(kEnd);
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
  void EncryptLines() { EncryptLinesTo(plain_lines_, table_, kEnd, encrypted_lines_.data()); }
  void DecryptLines() { DecryptLinesTo(cipher_lines_, table_, kEnd, decrypted_lines_.data()); }
  // The floors of the whole batch, one call a line as they are measured on their own.
  void EncryptFloorOfLines() {
    for (std::size_t k = 0; k < kLines; ++k) EncryptFloorOf(k);
  }
  void DecryptFloorOfLines() {
    for (std::size_t k = 0; k < kLines; ++k) DecryptFloorOf(k);
  }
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
  // The same for EncryptLines and DecryptLines.
  bool EncryptedLinesRight() const { return View(encrypted_lines_) == expected_encrypted_lines_; }
  bool DecryptedLinesRight() const { return View(decrypted_lines_) == expected_decrypted_lines_; }

 private:
  static constexpr std::size_t kPage = 4096;
  static constexpr std::string_view kEnd = "\r\n";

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
  std::span<char> encrypted_lines_;
  std::span<char> decrypted_lines_;
  std::vector<BatchLine> plain_lines_;
  std::vector<BatchLine> cipher_lines_;
  std::string expected_encrypted_lines_;
  std::string expected_decrypted_lines_;
  std::uint16_t floor_pairs_[256];
  std::vector<std::uint8_t> floor_plain_;
};

}  // namespace linecipher::bench
