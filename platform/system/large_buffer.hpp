#pragma once

#include <cstddef>
#include <string_view>

namespace linecipher::platform {

/// A growable run of bytes for texts as large as whole files. Its memory is never zero-filled
/// by the program, grows without copying where the system can move pages (Linux), and asks for
/// huge pages there, which make touching fresh memory far cheaper.
class LargeBuffer {
 public:
  LargeBuffer() = default;
  LargeBuffer(const LargeBuffer&) = delete;
  LargeBuffer& operator=(const LargeBuffer&) = delete;
  LargeBuffer(LargeBuffer&& other) noexcept;
  LargeBuffer& operator=(LargeBuffer&& other) noexcept;
  ~LargeBuffer();

  char* data() { return data_; }
  const char* data() const { return data_; }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  std::string_view view() const { return {data_, size_}; }

  /// Makes room for `capacity` bytes in all. Throws std::bad_alloc.
  void Reserve(std::size_t capacity);
  /// Sets the size; new bytes are not initialised. Grows the room geometrically.
  void Resize(std::size_t size);
  /// Appends `bytes`.
  void Append(std::string_view bytes);
  /// Gives the memory back.
  void Release();
  /// Has the system make the room from byte `from` to byte `to` ready for writing, so that the
  /// first writes there find their pages (zero-filled by the system) in place; the bytes do not
  /// change. Can run on another thread while the room is written, as long as the buffer does
  /// not grow meanwhile. Gives false where the system cannot do it.
  bool Prefault(std::size_t from, std::size_t to) const;

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace linecipher::platform
