// tests/support/fault_seam.cc: the test build's side of
// platform/fault_injection.h, linked into the fault builds of the three
// programs (tests/CMakeLists.txt), never into the programs themselves.
//
// KRENVATO_FAULT="PROGRAM:KIND:N:ERRNO" makes the N-th call of KIND (the
// names of kKindNames) in the program named PROGRAM (krenvato, kcmd or
// msort: the name it was started by) fail with ERRNO, a name of kErrnos or
// a number. Every other call goes through. Allocation counts the calls of
// the global operator new, replaced here (its N-th throws std::bad_alloc,
// or returns null in its nothrow forms), together with platform's large
// blocks.
//
// KRENVATO_FAULT_COUNT=PATH makes every program append, when it exits, a
// line "PROGRAM KIND CALLS" per kind to PATH: how many calls a run makes,
// the bounds of a sweep.
//
// Both are read once, before the program's own initialisation.

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/fault_injection.h"

namespace {

using platform::fault::Kind;
using platform::fault::kKinds;

constexpr const char* kKindNames[kKinds] = {"open", "read",  "write",        "close",     "stat",      "truncate",
                                            "lock", "spawn", "wait", "thread_start", "allocation"};

struct ErrnoName {
  const char* name;
  int value;
};
constexpr ErrnoName kErrnos[] = {
    {"EIO", EIO},       {"ENOSPC", ENOSPC}, {"EACCES", EACCES}, {"ENOMEM", ENOMEM}, {"EAGAIN", EAGAIN},
    {"EINTR", EINTR},   {"EMFILE", EMFILE}, {"ENOLCK", ENOLCK}, {"ECHILD", ECHILD}, {"EBADF", EBADF},
    {"EROFS", EROFS},   {"EDQUOT", EDQUOT}, {"ENOENT", ENOENT}, {"EPERM", EPERM},   {"ENFILE", ENFILE},
};

std::atomic<unsigned long> calls[kKinds];
std::atomic<bool> counting{false};
int target_kind = -1;
unsigned long target_call = 0;
int target_errno = 0;
char count_path[512];
char program[64];

// The part of text up to sep (or its end), copied into out; the rest.
const char* field(const char* text, char* out, std::size_t size) {
  std::size_t n = 0;
  while (text[n] != '\0' && text[n] != ':') ++n;
  std::size_t copied = n < size - 1 ? n : size - 1;
  std::memcpy(out, text, copied);
  out[copied] = '\0';
  return text[n] == ':' ? text + n + 1 : text + n;
}

int errno_named(const char* name) {
  for (const ErrnoName& e : kErrnos)
    if (std::strcmp(e.name, name) == 0) return e.value;
  return std::atoi(name);
}

void read_settings() {
  const char* name = program_invocation_short_name;
  std::snprintf(program, sizeof program, "%s", name != nullptr ? name : "");
  if (const char* path = std::getenv("KRENVATO_FAULT_COUNT")) std::snprintf(count_path, sizeof count_path, "%s", path);
  const char* fault = std::getenv("KRENVATO_FAULT");
  if (fault == nullptr) return;
  char who[64], kind[32], n[32], error[32];
  fault = field(fault, who, sizeof who);
  fault = field(fault, kind, sizeof kind);
  fault = field(fault, n, sizeof n);
  field(fault, error, sizeof error);
  if (std::strcmp(who, program) != 0) return;
  for (int k = 0; k < kKinds; ++k)
    if (std::strcmp(kind, kKindNames[k]) == 0) target_kind = k;
  target_call = std::strtoul(n, nullptr, 10);
  target_errno = errno_named(error);
}

// The errno for this call of kind k, 0 to make it.
int count_call(int k) {
  if (!counting.load(std::memory_order_relaxed)) return 0;
  unsigned long n = calls[k].fetch_add(1, std::memory_order_relaxed) + 1;
  return k == target_kind && n == target_call ? target_errno : 0;
}

int hook(Kind kind) { return count_call(static_cast<int>(kind)); }

void write_counts() {
  counting.store(false);
  if (count_path[0] == '\0') return;
  int fd = ::open(count_path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) return;
  char line[128];
  for (int k = 0; k < kKinds; ++k) {
    int n = std::snprintf(line, sizeof line, "%s %s %lu\n", program, kKindNames[k], calls[k].load());
    if (n > 0) (void)!::write(fd, line, static_cast<std::size_t>(n));
  }
  ::close(fd);
}

// Before every constructor of the program's own (priority 101 is the
// first a program may take).
__attribute__((constructor(101))) void install_seam() {
  read_settings();
  platform::fault::hook = hook;
  std::atexit(write_counts);
  counting.store(true);
}

bool allocation_fails() { return count_call(static_cast<int>(Kind::allocation)) != 0; }

void* allocate(std::size_t size) {
  if (allocation_fails()) return nullptr;
  return std::malloc(size == 0 ? 1 : size);
}

void* allocate_aligned(std::size_t size, std::align_val_t align) {
  if (allocation_fails()) return nullptr;
  std::size_t a = static_cast<std::size_t>(align);
  if (a < sizeof(void*)) a = sizeof(void*);
  void* p = nullptr;
  if (::posix_memalign(&p, a, size == 0 ? 1 : size) != 0) return nullptr;
  return p;
}

}  // namespace

void* operator new(std::size_t size) {
  if (void* p = allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new(std::size_t size, std::align_val_t align) {
  if (void* p = allocate_aligned(size, align)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t align) { return ::operator new(size, align); }
void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return allocate_aligned(size, align);
}
void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return allocate_aligned(size, align);
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
