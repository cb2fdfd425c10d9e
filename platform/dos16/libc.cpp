// What GCC and the C++ ABI expect from a library even in freestanding code.
//
// GCC emits calls to memcpy, memset, memmove, memcmp and strlen for struct
// copies, array initialisers and its own loop transformations. They are written with
// string instructions, so the compiler cannot turn their loops back into calls
// to themselves.
#include <stddef.h>
#include <stdint.h>

extern "C" {

void* memcpy(void* dst, const void* src, size_t n) {
  void* d = dst;
  asm volatile("rep movsb" : "+D"(d), "+S"(src), "+c"(n) : : "memory");
  return dst;
}

void* memset(void* dst, int value, size_t n) {
  void* d = dst;
  asm volatile("rep stosb" : "+D"(d), "+c"(n) : "a"(value) : "memory");
  return dst;
}

// Overlapping copies towards higher addresses run backwards.
void* memmove(void* dst, const void* src, size_t n) {
  if (dst <= src || static_cast<const char*>(src) + n <= static_cast<char*>(dst)) {
    return memcpy(dst, src, n);
  }
  void* d = static_cast<char*>(dst) + n - 1;
  const void* s = static_cast<const char*>(src) + n - 1;
  asm volatile("std\n\trep movsb\n\tcld" : "+D"(d), "+S"(s), "+c"(n) : : "memory");
  return dst;
}

int memcmp(const void* a, const void* b, size_t n) {
  int result = 0;
  if (n != 0) {
    // repe cmpsb stops after the first differing byte (or after n bytes).
    asm volatile("repe cmpsb\n\t"
                 "je 1f\n\t"
                 "movzbl -1(%%esi), %0\n\t"
                 "movzbl -1(%%edi), %%ecx\n\t"
                 "subl %%ecx, %0\n"
                 "1:"
                 : "+r"(result), "+S"(a), "+D"(b), "+c"(n)
                 :
                 : "memory", "cc");
  }
  return result;
}

// GCC's loop distribution (at -O2) recognises length loops as strlen.
size_t strlen(const char* s) {
  const char* p = s;
  uint32_t count = 0xFFFF;
  asm volatile("repne scasb" : "+D"(p), "+c"(count) : "a"(0) : "memory", "cc");
  return static_cast<size_t>(p - s - 1);
}

// Static objects with destructors register them here; a DOS program ends
// through 4Ch and never runs them.
int __cxa_atexit(void (*)(void*), void*, void*) { return 0; }
void* __dso_handle = nullptr;

// A pure virtual function called through a half-built object: nothing sane
// is left to do.
void __cxa_pure_virtual() {
  asm volatile("int $0x21" : : "a"(0x4CFFu) : "memory");
  for (;;) {
  }
}

}  // extern "C"

// Virtual destructors refer to operator delete; no object is ever allocated.
void operator delete(void*) noexcept {}
void operator delete(void*, size_t) noexcept {}
