#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "cipher/alphabet_table.hpp"
#include "platform/system/file_access.hpp"

namespace linecipher {

/// How the text of an output is told: by its bytes (decrypted text), or by what its lines
/// decrypt to (cipher text, which a new encryption of the same text never repeats).
enum class OutputText { kBytes, kDecrypted };

/// Whether an output about to replace a file should look at what it replaces: only when that
/// file is at least as new as the input (or the input has no time), so that text edited or
/// received after the input was written is never lost unseen. An older output, a new file and
/// a stream are replaced as they are, at no cost.
bool ReplacesNewerText(const platform::OutputFile& output, std::optional<std::int64_t> input_time);

/// An output that replaces a file newer than the input: it writes through to `target` and
/// compares what it writes with the old content as it goes, reading each part of the old
/// content once (and, for cipher text, decrypting the lines of both). At Commit, when the old
/// text differs from the new one, the old content is put in the system's trash by the
/// target's own save, right before the new content takes its place; a re-run that writes the
/// same text again replaces it as any other save does.
class NewerOutputCheck final : public platform::OutputFile {
 public:
  NewerOutputCheck(std::unique_ptr<platform::OutputFile> target, OutputText text,
                   const AlphabetTable& table);
  ~NewerOutputCheck() override;

  void Write(std::string_view data) override;
  void Commit() override;
  bool ShowsOnlyAtCommit() const override { return target_->ShowsOnlyAtCommit(); }
  std::optional<std::string> Trashed() const override { return target_->Trashed(); }

  /// Whether the old text was found to differ from what was written so far.
  bool Differs() const { return differs_; }

 private:
  class OldLines;

  void CompareBytes(std::string_view data);
  void CompareLines(std::string_view data);
  // Whether the old content holds more than was written.
  bool OldGoesOn();

  std::unique_ptr<platform::OutputFile> target_;
  OutputText text_;
  const AlphabetTable& table_;
  bool differs_ = false;
  std::uint64_t compared_ = 0;  // bytes of the old content compared so far
  std::string buffer_;          // the old content read, or the new line under way
  std::unique_ptr<OldLines> old_lines_;
};

}  // namespace linecipher
