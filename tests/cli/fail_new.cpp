// Preloaded into linecipher-cli by out_of_memory_test.sh: the Nth call of operator new and every
// later one fails, as when memory runs out. LINECIPHER_FAIL_NEW_AT=N counts the calls from main
// on; LINECIPHER_FAIL_NEW_BEFORE_MAIN=N counts those before main (the static objects' start-up),
// and then only those fail. A call that fails does what operator new does when the system has no
// memory: it calls the program's new handler if there is one, else throws std::bad_alloc.
#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<long> calls{0};         // from main on
std::atomic<long> calls_before{0};  // before main
std::atomic<bool> in_main{false};
int (*real_main)(int, char**, char**) = nullptr;

int CountingMain(int argc, char** argv, char** env) {
  in_main = true;
  return real_main(argc, argv, env);
}

long Setting(const char* name) {
  const char* text = std::getenv(name);
  return text ? std::atol(text) : 0L;
}

bool Fails() {
  static const long at = Setting("LINECIPHER_FAIL_NEW_AT");
  static const long before_main_at = Setting("LINECIPHER_FAIL_NEW_BEFORE_MAIN");
  if (!in_main) return before_main_at > 0 && ++calls_before >= before_main_at;
  return at > 0 && ++calls >= at;
}

void* Allocate(std::size_t size) {
  while (Fails()) {
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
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
