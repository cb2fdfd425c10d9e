// zamuri: a resident screen saver. The first run installs a resident copy
// with its idle interval and stays resident; a run while a copy is resident
// removes it. The link between the copy and a later run is three vectors
// that are never invoked: 7Ch holds the copy's PSP segment as its offset
// word, 7Dh and 7Eh the INT 8 and INT 9 vectors found at installation. The
// INT 15h vector found stays in the copy's own hook, where the removing
// run reads it, and so does the INT 10h vector on a V-text screen (DOS/V),
// where the copy counts INT 10h's calls (VideoCalls).
//
// Not resident: this file is the installing and removing run only.
#include <stddef.h>

#include "format.h"
#include "platform.h"
#include "random.h"
#include "saver.h"
#include "worms.h"

namespace zamuri {
namespace {

constexpr uint8_t kTimerVector = 0x08;
constexpr uint8_t kKeyboardVector = 0x09;
constexpr uint8_t kSystemServicesVector = 0x15;  // the BIOS's keyboard intercept among them
constexpr uint8_t kVideoVector = 0x10;
constexpr uint8_t kCopyLink = 0x7C;
constexpr uint8_t kOldTimerLink = 0x7D;
constexpr uint8_t kOldKeyboardLink = 0x7E;

constexpr int32_t kDefaultInterval = 4000;  // ticks, about 221 seconds
constexpr int32_t kMillisecondsPerTick = 55;
// The most seconds whose milliseconds still fit in 32 bits (about 24 days);
// a longer interval is taken as this one.
constexpr int32_t kMaxSeconds = 2147483;

constexpr char kInstalledTitle[] = "Screen Saver 'ザムリ' Ver 1.00";
constexpr char kInstalled[] = " %dByte常駐 動作ｲﾝﾀｰﾊﾞﾙ約%ld秒\n";
constexpr char kRemovedTitle[] = "スクリーンセーバ 'ザムリ' Ver 1.00";
constexpr char kRemoved[] = "  解放しました\n";
constexpr char kRefused[] =
    "  後から常駐したプログラムがINT 8かINT 9を使っているので解放できません\n";
constexpr uint8_t kRefusedExitCode = 1;

// Where the ten worms start: a row and the column of their oldest cell; each
// lies along its row with its head at the right end. Worm 0 starts at
// columns 40-49 of row 12; the others are spread over the screen so that
// none starts inside another.
struct WormStart {
  int16_t row, column;
};
constexpr WormStart kWormStarts[kWorms] = {
    {12, 40}, {4, 10}, {4, 40}, {8, 25}, {8, 55}, {12, 10}, {16, 25}, {16, 55}, {20, 10}, {20, 40},
};

// The argument as a signed decimal number: blanks and tabs skipped, one
// optional sign, then digits up to the first other character; no digits
// read as 0. Beyond kMaxSeconds the number is held at kMaxSeconds.
int32_t ParseSeconds(const char* text) {
  while (*text == ' ' || *text == '\t') ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  int32_t seconds = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    seconds = seconds * 10 + (*text - '0');
    if (seconds > kMaxSeconds) seconds = kMaxSeconds;
  }
  return negative ? -seconds : seconds;
}

// Exactly one argument gives the interval in seconds; none, or more than
// one, the default.
int32_t IntervalFromArguments(int argc, char** argv) {
  if (argc != 2) return kDefaultInterval;
  return ParseSeconds(argv[1]) * 1000 / kMillisecondsPerTick;
}

// Where a hook's `previous`, the vector it found at installation, lies in
// the copy whose PSP is `copy`: every copy of this program has the same
// image, so at the same offset as in this run. The installing run asks
// too, so that the hook has a far address there as well (the simulated PC
// then keeps it in the copy's memory for a later run to read).
template <typename Hook>
plat::FarPointer PreviousIn(const Hook& hook, uint16_t copy) {
  plat::FarPointer at = plat::FarAddressOf(hook);
  at.offset = static_cast<uint16_t>(at.offset + offsetof(Hook, previous));
  at.segment = copy;
  return at;
}

template <typename Hook>
plat::FarPointer ReadPrevious(const Hook& hook, uint16_t copy) {
  const plat::FarPointer at = PreviousIn(hook, copy);
  return plat::FarPointer{plat::ReadFarWord(at), plat::ReadFarWord(plat::FarPointer{
                                                     static_cast<uint16_t>(at.offset + 2), copy})};
}

void LayOutWorms() {
  for (CurrentWorm = 0; CurrentWorm < kWorms; ++CurrentWorm) {
    const WormStart& start = kWormStarts[CurrentWorm];
    for (int i = 0; i < kWormCells; ++i) {
      WormTable.columns[CurrentWorm][i] = static_cast<int16_t>(start.column + i);
      WormTable.rows[CurrentWorm][i] = start.row;
    }
    WormTable.ringIndex[CurrentWorm] = 0;
  }
  CurrentWorm = 0;
}

[[noreturn]] void Install(int32_t interval) {
  IdleInterval = interval;
  plat::Time now;
  plat::GetTime(&now);
  SeedRandom(static_cast<uint32_t>(now.second) * 61u);
  LayOutWorms();
  SaverActive = 0;
  ScreenSaved = 0;
  IdleCountdown = IdleInterval;
  VTextScreen = plat::FindTextScreen() ? 1 : 0;

  TimerTickHook.previous = plat::GetVector(kTimerVector);
  KeyboardHitHook.previous = plat::GetVector(kKeyboardVector);
  KeyboardInterceptHook.previous = plat::GetVector(kSystemServicesVector);
  plat::SetVector(kOldTimerLink, TimerTickHook.previous);
  plat::SetVector(kOldKeyboardLink, KeyboardHitHook.previous);
  PreviousIn(KeyboardInterceptHook, plat::PspSegment());
  PreviousIn(VideoCalls, plat::PspSegment());
  const uint16_t paragraphs = plat::ResidentParagraphs();

  // INT 10h is counted before the handlers that call it are hooked.
  if (VTextScreen == 1) {
    VideoCalls.previous = plat::GetVector(kVideoVector);
    plat::SetVector(kVideoVector, plat::ServiceCallCounterEntry(VideoCalls));
  }
  // From here on the timer handler may already be counting.
  plat::SetVector(kSystemServicesVector, plat::InterruptEntry(KeyboardInterceptHook));
  plat::SetVector(kTimerVector, plat::InterruptEntry(TimerTickHook));
  plat::SetVector(kKeyboardVector, plat::InterruptEntry(KeyboardHitHook));
  plat::SetVector(kCopyLink, plat::FarPointer{plat::PspSegment(), 0});
  plat::FreeEnvironment();

  const int32_t seconds = IdleInterval * kMillisecondsPerTick / 1000 + 1;
  plat::Print(kInstalledTitle);
  plat::Print(kInstalled, paragraphs * 16, static_cast<long>(seconds));
  plat::StayResident(0);
}

// A copy may be removed only while INT 8, INT 9 and INT 15h (and INT 10h,
// where it counts INT 10h's calls) still lead straight to its handlers.
// Once another resident program has hooked one of them after it, that
// program's chain goes through the copy: freeing it would leave that chain
// jumping into freed memory. Then nothing is changed and the copy stays.
// (The refusal names INT 8 and INT 9, the vectors a user knows the saver
// by.)
[[noreturn]] void Remove(uint16_t copy) {
  // In the order the installing run gave them far addresses.
  const plat::FarPointer oldIntercept = ReadPrevious(KeyboardInterceptHook, copy);
  const plat::FarPointer oldVideo = ReadPrevious(VideoCalls, copy);
  const bool countsVideo = oldVideo != plat::FarPointer{0, 0};
  if (plat::GetVector(kTimerVector) != plat::InterruptEntryIn(TimerTickHook, copy) ||
      plat::GetVector(kKeyboardVector) != plat::InterruptEntryIn(KeyboardHitHook, copy) ||
      plat::GetVector(kSystemServicesVector) !=
          plat::InterruptEntryIn(KeyboardInterceptHook, copy) ||
      (countsVideo &&
       plat::GetVector(kVideoVector) != plat::ServiceCallCounterEntryIn(VideoCalls, copy))) {
    plat::Print(kRemovedTitle);
    plat::Print(kRefused);
    plat::Exit(kRefusedExitCode);
  }
  plat::DisableInterrupts();
  plat::SetVector(kTimerVector, plat::GetVector(kOldTimerLink));
  plat::SetVector(kKeyboardVector, plat::GetVector(kOldKeyboardLink));
  plat::SetVector(kSystemServicesVector, oldIntercept);
  if (countsVideo) plat::SetVector(kVideoVector, oldVideo);
  plat::FreeResidentCopy(copy);
  plat::SetVector(kCopyLink, plat::FarPointer{0, 0});
  plat::Print(kRemovedTitle);
  plat::Print(kRemoved);
  plat::Exit(0);
}

}  // namespace
}  // namespace zamuri

int plat::ProgramMain(int argc, char** argv) {
  const plat::FarPointer link = plat::GetVector(zamuri::kCopyLink);
  if (link != plat::FarPointer{0, 0}) zamuri::Remove(link.offset);
  zamuri::Install(zamuri::IntervalFromArguments(argc, argv));
}
