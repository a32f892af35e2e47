#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/system/file_access.hpp"

namespace linecipher::web {

/// The files of the page, kept by the worker's JavaScript: the input is the file that the user
/// chose, read a slice at a time; the output is a Blob assembled from the written blocks, which
/// the page offers as a download once it is committed.
class BlobFiles final : public platform::FileAccess {
 public:
  /// The chosen file, known by its name, of `input_size` bytes.
  BlobFiles(std::string input_name, std::uint64_t input_size);

  /// The chosen file; `name` is its name.
  std::unique_ptr<platform::InputFile> OpenInput(const std::string& name) override;
  /// A new result; the one before it is dropped when this one is committed.
  std::unique_ptr<platform::OutputFile> CreateOutput(const std::string& name,
                                                     const platform::FileIdentity& input) override;

  /// The last bytes written to the output, up to about 16 KB, and whether more came before
  /// them.
  std::string_view Tail() const { return tail_; }
  bool TailCut() const { return tail_cut_; }

 private:
  friend class BlobOutput;
  void KeepTail(std::string_view written);

  std::string input_name_;
  std::uint64_t input_size_;
  std::string tail_;
  bool tail_cut_ = false;
};

/// The last lines of `tail`, whose first line is incomplete when `cut` (it is dropped then), at
/// most `count` of them, each ended by LF (instead of CR LF where the text has those).
std::string LastLines(std::string_view tail, bool cut, std::size_t count);

}  // namespace linecipher::web
