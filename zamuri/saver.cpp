// Resident: the state the handlers share, and the handlers.
#include "saver.h"

#include "worms.h"

namespace zamuri {

int32_t IdleInterval;
int32_t IdleCountdown;
uint16_t SaverActive;
uint16_t ScreenSaved;

plat::InterruptHook TimerTickHook{TimerTick};
plat::InterruptHook KeyboardHitHook{KeyboardHit};
plat::InterruptHook KeyboardInterceptHook{KeyboardIntercept};
plat::ServiceCallCounter VideoCalls;

namespace {

// Whether the BIOS may be asked to draw: no call of INT 10h in progress.
bool ScreenFree() { return VideoCalls.inProgress == 0; }

// A saver switched off by a key over a saved screen: the screen comes back,
// and is drawn now or, with a call of INT 10h in progress, at the next tick.
void BringBackScreen() {
  ScreenSaved = 0;
  RestoreScreen();
  if (ScreenFree()) {
    RedrawScreen();
  } else {
    RedrawOwed = 1;
  }
}

}  // namespace

// The countdown stops only at 0, so it passes through the whole 32-bit
// range: it wraps (in unsigned arithmetic, where that is defined) rather
// than overflow. With a call of INT 10h in progress the screen waits for a
// later tick; the countdown does not.
void TimerTick() {
  const bool free = ScreenFree();
  if (free && RedrawOwed == 1) {
    RedrawOwed = 0;
    RedrawScreen();
  }
  if (SaverActive == 1 && ScreenSaved == 1) {
    for (CurrentWorm = 0; free && CurrentWorm < kWorms; ++CurrentWorm) StepWorm();
  } else if (SaverActive == 1) {
    if (free) {
      SaveScreen();
      ScreenSaved = 1;
    }
  } else if (ScreenSaved == 1) {
    if (free) BringBackScreen();
  } else {
    IdleCountdown = static_cast<int32_t>(static_cast<uint32_t>(IdleCountdown) - 1u);
    if (IdleCountdown == 0) SaverActive = 1;
  }
}

// In the tick between the end of the countdown and the save, nothing has
// been saved yet: there is nothing to bring back.
void KeyboardHit() {
  SaverActive = 0;
  IdleCountdown = IdleInterval;
}

void KeyboardIntercept() {
  if (SaverActive == 0 && ScreenSaved == 1) BringBackScreen();
}

}  // namespace zamuri
