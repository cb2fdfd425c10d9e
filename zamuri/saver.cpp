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

namespace {

// A saver switched off by a key over a saved screen: the screen comes back.
void BringBackScreen() {
  ScreenSaved = 0;
  RestoreScreen();
}

}  // namespace

// The countdown stops only at 0, so it passes through the whole 32-bit
// range: it wraps (in unsigned arithmetic, where that is defined) rather
// than overflow.
void TimerTick() {
  if (SaverActive == 1 && ScreenSaved == 1) {
    for (CurrentWorm = 0; CurrentWorm < kWorms; ++CurrentWorm) StepWorm();
  } else if (SaverActive == 1) {
    SaveScreen();
    ScreenSaved = 1;
  } else if (ScreenSaved == 1) {
    BringBackScreen();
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
