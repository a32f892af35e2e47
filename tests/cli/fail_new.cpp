// Preloaded into linecipher-cli by out_of_memory_test.sh: the Nth call of operator new
// (LINECIPHER_FAIL_NEW_AT=N) and every later one throws std::bad_alloc, as when memory runs out.
// Calls are counted from main on: what the C++ library allocates before main is no program's.
#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<long> calls{0};
std::atomic<bool> in_main{false};
int (*real_main)(int, char**, char**) = nullptr;

int CountingMain(int argc, char** argv, char** env) {
  in_main = true;
  return real_main(argc, argv, env);
}

long FailAt() {
  static const long at = [] {
    const char* text = std::getenv("LINECIPHER_FAIL_NEW_AT");
    return text ? std::atol(text) : 0L;
  }();
  return at;
}

void* Allocate(std::size_t size) {
  const long at = FailAt();
  if (at > 0 && in_main && ++calls >= at) throw std::bad_alloc();
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

// The C library's start of a program, with main counted from.
extern "C" int __libc_start_main(int (*main)(int, char**, char**), int argc, char** argv,
                                 void (*init)(), void (*fini)(), void (*rtld_fini)(),
                                 void* stack_end) {
  using Start =
      int (*)(int (*)(int, char**, char**), int, char**, void (*)(), void (*)(), void (*)(), void*);
  auto start = reinterpret_cast<Start>(dlsym(RTLD_NEXT, "__libc_start_main"));
  real_main = main;
  return start(CountingMain, argc, argv, init, fini, rtld_fini, stack_end);
}
