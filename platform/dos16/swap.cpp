// Where a program that gives memory back while a child runs (cmake/dos16.ld,
// __transient_drop) puts its data for the child's time: the choice, made
// once at the start, and the data's way out and back, which AxDosExec
// (start.S) calls around every child while the code is in memory.
//
// The ways, in this order, the first that works:
//   X  an XMS block (INT 2Fh 4300h/4310h: HIMEM.SYS, DOSBox, DOSBox-X);
//   E  EMS pages (INT 67h, a driver named EMMXXXX0);
//   F  a swap file, new and hidden, in the folder TEMP names, else TMP's,
//      else the folder the program started in, named after the program's
//      file (REKOMA.SWP, else REKOMA1.SWP ... REKOMA9.SWP where one is
//      taken); removed at the end.
// Option S names the ways the user allows, by these letters in either case
// (-SXE: no swap file; -S alone: none, the data stays in conventional
// memory). It is read here, as the rest of the program ignores it: it
// concerns only what the DOS home does with memory.
//
// The place is taken for the whole run: the XMS block and the EMS pages are
// allocated, and the swap file is made as long as the data, so that no
// later child can take the room. Where nothing works, nothing goes out;
// nor where the program's file cannot give the code back (the data lies
// below the code, which then stays).
//
// The data is everything from the end of the stub to the top of the stack:
// BSS and the stack. What AxSwapIn needs while the data is out lies in the
// stub (start.S; Place below, in .data), and it runs on the exec stack.
#include "dos.h"
#include "platform.h"
#include "sjis.h"

extern "C" {
// Linker symbols (cmake/dos16.ld): their addresses are the values.
extern char __stub_end[], __stack_top[];
// start.S
extern uint8_t ax_swap_way;
extern int16_t ax_transient_handle;
extern uint16_t ax_exec_program;
extern char ax_exec_name[dos::kPathBytes];
extern char ax_program_path[dos::kPathBytes];
extern char ax_swap_path[dos::kPathBytes];
extern uint32_t ax_xms_entry;
extern uint16_t ax_swap_handle;
void ax_critical_fail();
uint32_t ax_sum_of(const void* from, uint16_t dwords);
void ax_ask_again(const char* path, const char* kind);
[[noreturn]] void ax_give_up();
}

namespace plat {
namespace {

// ax_swap_way's values (start.S: AX_SWAP_XMS ...).
enum Way : uint8_t { kNoWay = 0, kXms = 1, kEms = 2, kFile = 3 };

// The rest of the place, in the stub.
struct Place {
  uint32_t check;     // the data's sum when it went out
  uint16_t bytes;     // how much goes out (whole paragraphs: the stub and the stack end on them)
  uint16_t emsFrame;  // the EMS page frame's segment
  uint8_t emsPages;   // the pages the data takes
};
__attribute__((section(".data.swap"))) Place place = {0, 0, 0, 0};

uint8_t* Data() { return reinterpret_cast<uint8_t*>(__stub_end); }
uint32_t DataSum() { return ax_sum_of(Data(), static_cast<uint16_t>(place.bytes / 4)); }

struct Allowed {
  bool xms = true, ems = true, file = true;
};

// The last argument whose second character is S or s names the ways.
Allowed AllowedWays(int argc, char** argv) {
  Allowed allowed;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (arg[0] == 0 || (arg[1] != 'S' && arg[1] != 's')) continue;
    allowed = Allowed{false, false, false};
    for (const char* p = arg + 2; *p != 0; ++p) {
      switch (*p) {
        case 'X':
        case 'x': allowed.xms = true; break;
        case 'E':
        case 'e': allowed.ems = true; break;
        case 'F':
        case 'f': allowed.file = true; break;
        default: break;
      }
    }
  }
  return allowed;
}

uint16_t Kilobytes(uint16_t bytes) { return static_cast<uint16_t>((bytes + 1023ul) / 1024); }

bool TakeXms(uint16_t bytes) {
  uint16_t ax = 0x4300;
  asm volatile("int $0x2f" : "+a"(ax) : : "memory", "cc");
  if ((ax & 0xFF) != 0x80) return false;
  uint16_t offset = 0, segment = 0;
  asm volatile(
      "pushw %%es\n\t"
      "int $0x2f\n\t"
      "movw %%es, %1\n\t"
      "popw %%es"
      : "=b"(offset), "=r"(segment)
      : "a"(static_cast<uint16_t>(0x4310))
      : "memory", "cc");
  ax_xms_entry = static_cast<uint32_t>(segment) << 16 | offset;
  ax = 0x0900;  // allocate DX KB; AX = 1 and DX = the handle on success
  uint16_t dx = Kilobytes(bytes);
  asm volatile("lcallw *ax_xms_entry" : "+a"(ax), "+d"(dx) : : "bx", "memory", "cc");
  if (ax != 1) return false;
  ax_swap_handle = dx;
  return true;
}

// INT 67h; AH = 0 on success.
bool Int67(uint16_t& ax, uint16_t& bx, uint16_t& dx) {
  asm volatile("int $0x67" : "+a"(ax), "+b"(bx), "+d"(dx) : : "memory", "cc");
  return (ax >> 8) == 0;
}

bool TakeEms(uint16_t bytes) {
  uint16_t offset = 0, segment = 0;
  dos::GetVector(0x67, &offset, &segment);
  static const char kDriverName[] = "EMMXXXX0";  // in the driver's header
  for (uint16_t i = 0; i < 8; ++i) {
    if (dos::PeekByte(segment, static_cast<uint16_t>(0x0A + i)) !=
        static_cast<uint8_t>(kDriverName[i]))
      return false;
  }
  uint16_t ax = 0x4000, bx = 0, dx = 0;  // status
  if (!Int67(ax, bx, dx)) return false;
  ax = 0x4100;  // the page frame's segment
  if (!Int67(ax, bx, dx)) return false;
  const uint16_t frame = bx;
  const uint16_t pages = static_cast<uint16_t>((bytes + 16383ul) / 16384);
  ax = 0x4300;  // allocate BX pages; DX = the handle
  bx = pages;
  if (!Int67(ax, bx, dx)) return false;
  place.emsFrame = frame;
  place.emsPages = static_cast<uint8_t>(pages);
  ax_swap_handle = dx;
  return true;
}

// INT 24h answers "fail" (or "ignore") while the swap file is made, so that
// a write-protected or missing disk only rules its folder out.
class DiskErrorsFail {
 public:
  DiskErrorsFail() {
    dos::GetVector(0x24, &offset_, &segment_);
    Set(dos::Offset(reinterpret_cast<const void*>(&ax_critical_fail)), dos::Segment());
  }
  ~DiskErrorsFail() { Set(offset_, segment_); }

 private:
  static void Set(uint16_t offset, uint16_t segment) {
    asm volatile(
        "pushw %%ds\n\t"
        "movw %w1, %%ds\n\t"
        "int $0x21\n\t"
        "popw %%ds"
        :
        : "a"(static_cast<uint16_t>(0x2524)), "r"(segment), "d"(offset)
        : "memory");
  }
  uint16_t offset_ = 0, segment_ = 0;
};

// 5Bh: creates a new file (never one that exists) with the given
// attributes. The handle, or the negated DOS error.
int CreateNew(const char* path, uint16_t attributes) {
  dos::Regs r;
  r.ax = 0x5B00;
  r.cx = attributes;
  r.dx = dos::Offset(path);
  const bool carry = dos::Int21(r);
  return dos::Result(r, carry);
}

// 60h: the full name of `path` as DOS finds the file (drive, root, no . or
// ..) into `out` (DOS writes up to 128 bytes). True on success.
bool FullName(const char* path, char (&out)[128]) {
  uint16_t ax = 0x6000;
  uint16_t si = dos::Offset(path), di = dos::Offset(out);
  bool carry;
  asm volatile("int $0x21" : "+a"(ax), "+S"(si), "+D"(di), "=@ccc"(carry) : : "memory");
  out[127] = 0;
  return !carry;
}

// Appends `text` to `out` (room for `cap` bytes and the zero); false when
// it does not fit.
bool Append(char* out, uint16_t cap, const char* text) {
  uint16_t n = static_cast<uint16_t>(sjis::TextLength(out));
  for (; *text != 0; ++text) {
    if (n + 1 >= cap) return false;
    out[n++] = *text;
  }
  out[n] = 0;
  return true;
}

// True when `text` ends with a backslash or slash that is a character of
// its own, not the second byte of a Shift-JIS character.
bool EndsWithSeparator(const char* text) {
  bool last = false;
  for (uint16_t i = 0; text[i] != 0; ++i) {
    const uint8_t c = static_cast<uint8_t>(text[i]);
    if (sjis::IsLead(c) && text[i + 1] != 0) {
      ++i;
      last = false;
    } else {
      last = c == '\\' || c == '/';
    }
  }
  return last;
}

// The swap file's base name: the program file's name up to its dot, and a
// shorter one that leaves room for a digit (REKOMA, REKOMA; a name of eight
// characters loses its last). False without a name (DOS 2).
bool BaseNames(char (&whole)[9], char (&forDigit)[8]) {
  const char* name = ax_program_path;
  for (const char* p = ax_program_path; *p != 0; ++p) {
    if (sjis::IsLead(static_cast<uint8_t>(*p)) && p[1] != 0) {
      ++p;
    } else if (*p == '\\' || *p == '/' || *p == ':') {
      name = p + 1;
    }
  }
  uint16_t n = 0, cut = 0;
  while (name[n] != 0 && name[n] != '.' && n < 8) {
    const uint16_t width = sjis::IsLead(static_cast<uint8_t>(name[n])) && name[n + 1] != 0 ? 2 : 1;
    if (n + width > 8) break;
    whole[n] = name[n];
    if (width == 2) whole[n + 1] = name[n + 1];
    n = static_cast<uint16_t>(n + width);
    if (n <= 7) cut = n;
  }
  whole[n] = 0;
  for (uint16_t i = 0; i < cut; ++i) forDigit[i] = whole[i];
  forDigit[cut] = 0;
  return n > 0;
}

// The swap file in `folder`: a new name, its full name kept for the stub,
// opened again private to the program, as long as the data. False when the
// folder does not take one.
bool MakeSwapFile(const char* folder, uint16_t bytes) {
  char whole[9], forDigit[8];
  if (folder[0] == 0 || !BaseNames(whole, forDigit)) return false;
  char path[128];
  for (int n = 0; n <= 9; ++n) {
    path[0] = 0;
    if (!Append(path, sizeof path, folder)) return false;
    if (!EndsWithSeparator(path) && path[sjis::TextLength(path) - 1] != ':' &&
        !Append(path, sizeof path, "\\"))
      return false;
    const char digit[2] = {static_cast<char>('0' + n), 0};
    if (!Append(path, sizeof path, n == 0 ? whole : forDigit) ||
        (n > 0 && !Append(path, sizeof path, digit)) || !Append(path, sizeof path, ".SWP"))
      return false;
    constexpr uint16_t kHidden = 0x02;
    const int created = CreateNew(path, kHidden);
    if (created == -kErrFileExists || created == -kErrAccessDenied) continue;  // taken
    if (created < 0) return false;
    FileClose(created);
    char full[128];
    const bool named = FullName(path, full) && sjis::TextLength(full) < dos::kPathBytes;
    int handle = -1;
    if (named) {
      dos::Regs r;
      r.ax = 0x3D82;  // reading and writing, not inherited by children
      r.dx = dos::Offset(full);
      if (!dos::Int21(r)) handle = r.ax;
    }
    const uint8_t last = 0;
    if (handle >= 0 && FileSeek(handle, bytes - 1, kSeekStart) == bytes - 1 &&
        FileWrite(handle, &last, 1) == 1) {
      ax_swap_path[0] = 0;
      Append(ax_swap_path, dos::kPathBytes, full);
      ax_swap_handle = static_cast<uint16_t>(handle);
      return true;
    }
    if (handle >= 0) FileClose(handle);
    FileDelete(path);
    return false;
  }
  return false;
}

bool TakeFile(uint16_t bytes) {
  const DiskErrorsFail diskErrors;
  char folder[128];
  if (GetEnv("TEMP", folder, sizeof folder) > 0 && MakeSwapFile(folder, bytes)) return true;
  if (GetEnv("TMP", folder, sizeof folder) > 0 && MakeSwapFile(folder, bytes)) return true;
  folder[0] = static_cast<char>('A' + CurrentDrive());
  folder[1] = ':';
  folder[2] = '\\';
  return CurrentDirectory(0, folder + 3) == 0 && MakeSwapFile(folder, bytes);
}

// 0Bh moves memory as 16 bytes at DS:SI say: conventional memory is
// handle 0 with segment:offset for the offset. AX = 1 on success.
struct __attribute__((packed)) XmsMove {
  uint32_t length;
  uint16_t fromHandle;
  uint32_t fromOffset;
  uint16_t toHandle;
  uint32_t toOffset;
};

bool MoveXms(bool out) {
  const uint32_t here = static_cast<uint32_t>(dos::Segment()) << 16 | dos::Offset(Data());
  const XmsMove move = out ? XmsMove{place.bytes, 0, here, ax_swap_handle, 0}
                           : XmsMove{place.bytes, ax_swap_handle, 0, 0, here};
  uint16_t ax = 0x0B00;
  asm volatile("lcallw *ax_xms_entry"
               : "+a"(ax)
               : "S"(static_cast<uint32_t>(dos::Offset(&move)))
               : "bx", "dx", "memory", "cc");
  return ax == 1;
}

// 47h saves the page frame's mapping, 44h maps the data's pages into it,
// 48h puts the mapping back: whoever uses the frame finds it as it left it.
bool MapEms() {
  uint16_t ax = 0x4700, bx = 0, dx = ax_swap_handle;
  if (!Int67(ax, bx, dx)) return false;
  for (uint8_t page = 0; page < place.emsPages; ++page) {
    ax = static_cast<uint16_t>(0x4400 | page);
    bx = page;
    dx = ax_swap_handle;
    if (!Int67(ax, bx, dx)) {
      ax = 0x4800;
      dx = ax_swap_handle;
      Int67(ax, bx, dx);
      return false;
    }
  }
  return true;
}

void UnmapEms() {
  uint16_t ax = 0x4800, bx = 0, dx = ax_swap_handle;
  Int67(ax, bx, dx);
}

bool WriteOut() {
  switch (ax_swap_way) {
    case kXms: return MoveXms(true);
    case kEms:
      if (!MapEms()) return false;
      FarPut(place.emsFrame, 0, Data(), place.bytes);
      UnmapEms();
      return true;
    case kFile:
      return FileSeek(ax_swap_handle, 0, kSeekStart) == 0 &&
             FileWrite(ax_swap_handle, Data(), place.bytes) == place.bytes;
    default: return false;
  }
}

enum class Back : uint8_t { kWhole, kUnreadable, kDamaged };

Back ReadBack() {
  switch (ax_swap_way) {
    case kXms:
      if (!MoveXms(false)) return Back::kDamaged;
      break;
    case kEms:
      if (!MapEms()) return Back::kDamaged;
      FarGet(Data(), place.emsFrame, 0, place.bytes);
      UnmapEms();
      break;
    default: {
      if (FileSeek(ax_swap_handle, 0, kSeekStart) != 0) return Back::kUnreadable;
      const int read = FileRead(ax_swap_handle, Data(), place.bytes);
      if (read < 0) return Back::kUnreadable;
      if (read != place.bytes) return Back::kDamaged;
      break;
    }
  }
  return DataSum() == place.check ? Back::kWhole : Back::kDamaged;
}

// The file closed and opened again by its name (its disk may have been
// changed); a failure shows at the next reading.
void ReopenSwapFile() {
  FileClose(ax_swap_handle);
  dos::Regs r;
  r.ax = 0x3D82;  // reading and writing, not inherited by children
  r.dx = dos::Offset(ax_swap_path);
  if (!dos::Int21(r)) ax_swap_handle = r.ax;
}

// The swap file for ax_ask_again: "スワップファイル", "swap", each counted.
const char kSwapFileKind[] =
    "\x10\x83\x58\x83\x8F\x83\x62\x83\x76\x83\x74\x83\x40\x83\x43\x83\x8B\x04swap";

// "The data kept aside while the command ran is damaged, so the program
// ends without saving anything", in Shift-JIS, then in English; each fits
// an 80-column line.
const char kDamagedText[] =
    "\r\n"
    "\x83\x52\x83\x7D\x83\x93\x83\x68\x82\xCC\x8E\xC0\x8D\x73\x92\x86\x82\xC9\x91\xDE\x94\xF0"
    "\x82\xB5\x82\xBD\x83\x66\x81\x5B\x83\x5E\x82\xAA\x89\xF3\x82\xEA\x82\xC4\x82\xA2\x82\xE9"
    "\x82\xBD\x82\xDF\x81\x41\x89\xBD\x82\xE0\x95\xDB\x91\xB6\x82\xB9\x82\xB8\x82\xC9\x8F\x49"
    "\x97\xB9\x82\xB5\x82\xDC\x82\xB7"
    "\r\nthe data kept aside for the command came back damaged: ending without saving\r\n";

}  // namespace
}  // namespace plat

// Called once at the start (process.cpp), before the program's own code.
extern "C" void AxChooseSwap(int argc, char** argv) {
  using namespace plat;
  if (ax_transient_handle < 0) return;
  const Allowed allowed = AllowedWays(argc, argv);
  const uint16_t bytes = static_cast<uint16_t>(dos::Offset(__stack_top) - dos::Offset(__stub_end));
  place.bytes = bytes;
  Way way = kNoWay;
  if (allowed.xms && TakeXms(bytes)) {
    way = kXms;
  } else if (allowed.ems && TakeEms(bytes)) {
    way = kEms;
  } else if (allowed.file && TakeFile(bytes)) {
    way = kFile;
  }
  ax_swap_way = way;
}

// AxDosExec (start.S), before the child: the child's program name into the
// stub, where DOS still finds it, and the data out. False when it stays in
// memory this time (a name too long for the stub, a failed write).
extern "C" bool AxSwapOut() {
  using namespace plat;
  const char* name = reinterpret_cast<const char*>(ax_exec_program);
  uint16_t n = 0;
  while (name[n] != 0) {
    if (n + 1 == dos::kPathBytes) return false;
    ++n;
  }
  for (uint16_t i = 0; i <= n; ++i) ax_exec_name[i] = name[i];
  ax_exec_program = dos::Offset(ax_exec_name);
  place.check = DataSum();
  return WriteOut();
}

// AxDosExec (start.S), after the child, once the code is back: the data
// back into its place, checked against the sum taken when it went out.
// Returns only with the data back whole. When the swap file cannot be read
// (its disk taken out), it names the file and asks for the disk: any key
// tries again, ESC ends the program (exit code 255). When the data did not
// come back as it went (the file shorter or changed, XMS or EMS failing),
// it says so and ends the program, saving nothing: the program must not
// go on with, or write out, data that is not its own.
extern "C" void AxSwapIn() {
  using namespace plat;
  for (;;) {
    switch (ReadBack()) {
      case Back::kWhole: return;
      case Back::kUnreadable:
        ax_ask_again(ax_swap_path, kSwapFileKind);
        ReopenSwapFile();
        break;
      case Back::kDamaged: FileWrite(2, kDamagedText, sizeof kDamagedText - 1); ax_give_up();
    }
  }
}
