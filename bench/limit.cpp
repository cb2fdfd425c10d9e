// The limit a search of a file can reach on this machine: the file read
// from start to end in pieces of a given size into one buffer, and each
// piece scanned once with memchr for a byte (bench/search.sh).
//
//   bench_limit FILE [PIECE_BYTES [BYTE]]   (defaults: 32768, 01h)
//
// Prints the bytes read and how many pieces held the byte.
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: bench_limit FILE [PIECE_BYTES [BYTE]]\n");
    return 2;
  }
  const size_t piece = argc > 2 ? strtoul(argv[2], nullptr, 0) : 32768;
  const int byte = argc > 3 ? static_cast<int>(strtol(argv[3], nullptr, 0)) : 0x01;
  const int fd = open(argv[1], O_RDONLY);
  if (fd < 0 || piece == 0) {
    perror(argv[1]);
    return 1;
  }
  // On a page of its own, as tovani's window is.
  char* buffer = static_cast<char*>(aligned_alloc(4096, (piece + 4095) / 4096 * 4096));
  long long total = 0, holding = 0;
  for (;;) {
    const ssize_t n = read(fd, buffer, piece);
    if (n < 0) {
      perror(argv[1]);
      return 1;
    }
    if (n == 0) break;
    total += n;
    if (memchr(buffer, byte, static_cast<size_t>(n)) != nullptr) ++holding;
  }
  printf("%lld bytes, %lld pieces with %02Xh\n", total, holding, byte);
  return 0;
}
