#pragma once

// The flushes of a save's temporary behind its writes. Only the files in this folder include
// it.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/system/native_file_access.hpp"

namespace linecipher::platform::posix {

// Flushes what is written to a file to disk while the writes go on, on a thread of its own, and
// lets the system's cache drop what the disk has. A disk that keeps a cache of its own (that of
// a virtual machine's host, say) takes the writes at once and pays for them at the flush, so a
// save that flushed only at its end would wait there for all of its content; flushed behind,
// the disk works while the content is made, and the final flush finds little left. Once more
// than twice WriteBehindBytes is not yet on disk, the writer waits, so that the old and the new
// content never need memory at once. A file system that cannot flush part of a file (ENOSYS,
// EINVAL and the like) leaves everything to the final flush. Linux only: elsewhere every call
// does nothing.
class FlushBehind {
 public:
  explicit FlushBehind(SystemCalls& calls);
  FlushBehind(const FlushBehind&) = delete;
  FlushBehind& operator=(const FlushBehind&) = delete;
  ~FlushBehind() { Stop(); }

  // Tells that the file `fd` now holds `written` bytes, and waits while too much of them is not
  // on disk. Throws the write error of a flush that failed.
  void Written(int fd, std::uint64_t written);
  // Waits for the flush under way, and stops; throws the write error of a flush that failed.
  // The final flush is the caller's.
  void Finish();
  // The same where nobody takes a failure: before the file is closed.
  void Stop();

 private:
  void Serve();
  // Flushes the file `fd`, then lets the cache drop the bytes from `from` to `to`; 0, or the
  // error code of the failed flush.
  int FlushTo(int fd, std::uint64_t from, std::uint64_t to);
  // Takes the outcome of a flush of the bytes up to `to`. Under mutex_.
  void Flushed(int code, std::uint64_t to);
  void ThrowFailure() const;

  SystemCalls& calls_;
  int fd_ = -1;
  std::uint64_t step_;  // a flush starts once this much is not on disk
  std::uint64_t most_;  // past this much not on disk the writer waits
  std::mutex mutex_;
  std::condition_variable work_;     // for the flushing thread: more written, or stop
  std::condition_variable flushed_;  // for the writer: a flush is done
  std::uint64_t written_ = 0;
  std::uint64_t flushed_to_ = 0;  // the bytes before it are on disk
  bool off_ = false;              // no more flushes behind: the system cannot, or stopped
  int failure_ = 0;               // the error code of a failed flush
  std::optional<std::thread> thread_;
};

}  // namespace linecipher::platform::posix
