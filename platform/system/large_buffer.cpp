#include "platform/system/large_buffer.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace linecipher::platform {

namespace {

#ifdef __linux__
// Buffers from this size on are mapped pages of their own, starting on a huge page, with huge
// pages asked for: the system fills a fresh huge page far more cheaply than the 512 small pages
// it holds, and on a virtual machine, where each fresh small page can cost the host a fault as
// well, the more so (on the development VM a fresh small page costs about a hundredth of a
// fresh huge page). A part past the last whole huge page takes one more where it would fill more
// than a quarter of it, small pages otherwise.
constexpr std::size_t kMappedBytes = std::size_t{1} << 19;
constexpr std::size_t kHugePage = std::size_t{2} << 20;

std::size_t PageRound(std::size_t n) {
  constexpr std::size_t kPage = 4096;
  return (n + kPage - 1) / kPage * kPage;
}

std::size_t MappedSize(std::size_t n) {
  const std::size_t whole = n / kHugePage * kHugePage;
  const std::size_t rest = n - whole;
  return whole + (rest > kHugePage / 4 ? kHugePage : PageRound(rest));
}

// `bytes` of fresh memory from a huge page's start on, or MAP_FAILED.
void* MapOnHugePage(std::size_t bytes) {
  const std::size_t span = bytes + kHugePage;
  void* memory = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return memory;
  char* const mapped = static_cast<char*>(memory);
  const auto at = reinterpret_cast<std::uintptr_t>(mapped);
  char* const start = mapped + ((kHugePage - at % kHugePage) % kHugePage);
  if (start > mapped) ::munmap(mapped, static_cast<std::size_t>(start - mapped));
  char* const end = start + bytes;
  if (mapped + span > end) ::munmap(end, static_cast<std::size_t>(mapped + span - end));
  return start;
}
#endif

}  // namespace

LargeBuffer::LargeBuffer(LargeBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

LargeBuffer& LargeBuffer::operator=(LargeBuffer&& other) noexcept {
  if (this != &other) {
    Release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

LargeBuffer::~LargeBuffer() { Release(); }

void LargeBuffer::Reserve(std::size_t capacity) {
  if (capacity <= capacity_) return;
#ifdef __linux__
  if (capacity >= kMappedBytes) {
    const std::size_t bytes = MappedSize(capacity);
    void* memory;
    if (capacity_ >= kMappedBytes) {
      memory = ::mremap(data_, capacity_, bytes, MREMAP_MAYMOVE);
    } else {
      memory = MapOnHugePage(bytes);
      if (memory != MAP_FAILED && size_ > 0) std::memcpy(memory, data_, size_);
    }
    if (memory == MAP_FAILED) throw std::bad_alloc();
    ::madvise(memory, bytes, MADV_HUGEPAGE);
    if (capacity_ < kMappedBytes) std::free(data_);
    data_ = static_cast<char*>(memory);
    capacity_ = bytes;
    return;
  }
#endif
  void* memory = std::realloc(data_, capacity);
  if (memory == nullptr) throw std::bad_alloc();
  data_ = static_cast<char*>(memory);
  capacity_ = capacity;
}

void LargeBuffer::Resize(std::size_t size) {
  if (size > capacity_) Reserve(std::max(size, capacity_ + capacity_ / 2));
  size_ = size;
}

void LargeBuffer::Append(std::string_view bytes) {
  const std::size_t old = size_;
  Resize(size_ + bytes.size());
  if (!bytes.empty()) std::memcpy(data_ + old, bytes.data(), bytes.size());
}

bool LargeBuffer::Prefault(std::size_t from, std::size_t to) const {
  to = std::min(to, capacity_);
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
  if (capacity_ < kMappedBytes) return false;
  constexpr std::size_t kPage = 4096;
  from = from / kPage * kPage;
  if (from >= to) return true;
  return ::madvise(data_ + from, PageRound(to) - from, MADV_POPULATE_WRITE) == 0;
#else
  (void)from;
  return false;
#endif
}

void LargeBuffer::Release() {
#ifdef __linux__
  if (capacity_ >= kMappedBytes) {
    ::munmap(data_, capacity_);
  } else {
    std::free(data_);
  }
#else
  std::free(data_);
#endif
  data_ = nullptr;
  size_ = capacity_ = 0;
}

}  // namespace linecipher::platform
