// Preloaded into the console (glibc): counts the heap allocations it makes and, at exit, writes
// the count to the file named by MERIVAULT_ALLOCATION_REPORT.

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void __libc_free(void* block);
}

namespace {
std::atomic<long> allocations{0};
}

extern "C" void* malloc(size_t size) {
  ++allocations;
  return __libc_malloc(size);
}

extern "C" void* calloc(size_t count, size_t size) {
  ++allocations;
  return __libc_calloc(count, size);
}

extern "C" void* realloc(void* block, size_t size) {
  ++allocations;
  return __libc_realloc(block, size);
}

extern "C" void free(void* block) { __libc_free(block); }

__attribute__((destructor)) static void Report() {
  const char* path = std::getenv("MERIVAULT_ALLOCATION_REPORT");
  if (path == nullptr) {
    return;
  }
  const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd != -1) {
    dprintf(fd, "%ld\n", allocations.load());
    close(fd);
  }
}
