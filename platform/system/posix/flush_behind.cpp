/*
 * On Linux, flushes a save's temporary to disk while it is still being written. Written records
 * the writer's count and, once step_ bytes wait past flushed_to_, wakes a thread running Serve,
 * which flushes through FlushTo and records the outcome through Flushed. The writer waits while
 * more than most_ is pending. Finish or Stop must come before the final flush.
 */
#include "platform/system/posix/flush_behind.hpp"

#include <fcntl.h>

#include <cerrno>
#include <new>
#include <system_error>

namespace linecipher::platform::posix {

// With the default 32 MiB, step_ is 8 MiB and most_ is 64 MiB.
FlushBehind::FlushBehind(SystemCalls& calls)
    : calls_(calls), step_(calls.WriteBehindBytes() / 4), most_(2 * calls.WriteBehindBytes()) {
#ifndef __linux__
  off_ = true;
#endif
}

void FlushBehind::Written(int fd, std::uint64_t written) {
  std::unique_lock lock(mutex_);
  fd_ = fd;
  written_ = written;
  if (off_ || written_ - flushed_to_ < step_) return;
  if (!thread_) {
    try {
      // A thread that cannot be made is no error: the writer then flushes by itself.
      thread_.emplace([this] { Serve(); });
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
  }
  if (thread_) {
    work_.notify_one();
    flushed_.wait(lock, [&] { return off_ || written_ - flushed_to_ <= most_; });
  } else {
    // No thread to be had: the writer flushes, now and then.
    if (written_ - flushed_to_ <= most_ / 2) return;
    const std::uint64_t from = flushed_to_;
    lock.unlock();
    const int code = FlushTo(fd, from, written);
    lock.lock();
    Flushed(code, written);
  }
  // A failure seen by the thread is thrown at the writer's next call.
  if (failure_ != 0) ThrowFailure();
}

void FlushBehind::Finish() {
  Stop();
  if (failure_ != 0) ThrowFailure();
}

void FlushBehind::Stop() {
  {
    std::lock_guard lock(mutex_);
    off_ = true;
  }
  work_.notify_one();
  if (thread_) thread_->join();
  thread_.reset();
}

void FlushBehind::Serve() {
  std::unique_lock lock(mutex_);
  for (;;) {
    work_.wait(lock, [&] { return off_ || written_ - flushed_to_ >= step_; });
    if (off_) return;
    const int fd = fd_;
    const std::uint64_t from = flushed_to_;
    const std::uint64_t to = written_;
    // The flush runs unlocked, so the writer can go on writing meanwhile.
    lock.unlock();
    const int code = FlushTo(fd, from, to);
    lock.lock();
    Flushed(code, to);
    flushed_.notify_all();
  }
}

int FlushBehind::FlushTo(int fd, std::uint64_t from, std::uint64_t to) {
#ifdef __linux__
  if (calls_.fdatasync(fd) != 0) return errno;
  // Whole pages only: the one that the next write goes on stays.
  constexpr std::uint64_t kPage = 4096;
  const std::uint64_t first = from / kPage * kPage;
  // From 5000 to 10000, the pages from 4096 to 8192 are dropped.
  const std::uint64_t last = to / kPage * kPage;
  if (last > first) {
    ::posix_fadvise(fd, static_cast<off_t>(first), static_cast<off_t>(last - first),
                    POSIX_FADV_DONTNEED);
  }
#else
  (void)fd;
  (void)from;
  (void)to;
#endif
  return 0;
}

void FlushBehind::Flushed(int code, std::uint64_t to) {
  if (code == 0) {
    flushed_to_ = to;
  } else if (code == ENOSYS || code == EINVAL || code == EOPNOTSUPP) {
    off_ = true;  // the final flush has it all
  } else {
    failure_ = code;
    off_ = true;
  }
}

void FlushBehind::ThrowFailure() const {
  throw WriteError(NativeFileAccess::SystemErrorText(failure_));
}

}  // namespace linecipher::platform::posix
