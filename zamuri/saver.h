// zamuri's resident state and its two interrupt handlers: TimerTick counts
// idle ticks and drives the saver, KeyboardHit switches it off. Both pass
// every interrupt on to the handler that was there before them.
#pragma once

#include <stdint.h>

#include "platform.h"

namespace zamuri {

// Idle time before the saver starts, in timer ticks.
extern int32_t IdleInterval;
// Ticks still to go before the saver starts; runs only while it is off.
extern int32_t IdleCountdown;
// 1 once the idle interval has run out: the saver is on.
extern uint16_t SaverActive;
// 1 while ScreenBuffer holds the screen as it was when the saver started.
extern uint16_t ScreenSaved;

// On every timer tick: ten worm steps while the saver is on and the screen
// saved; the screen saved on the tick after the interval ran out; else one
// tick less to go.
void TimerTick();

// On every keyboard interrupt (presses, releases, prefix bytes): the
// countdown starts again, and a saver that is on stops and puts the saved
// screen back. The keyboard byte is neither read nor consumed.
void KeyboardHit();

// The handlers as hooks: TimerTickHook on INT 8, KeyboardHitHook on INT 9.
// Their `previous` vectors are OldTimerVector and OldKeyboardVector, found
// at installation.
extern plat::InterruptHook TimerTickHook;
extern plat::InterruptHook KeyboardHitHook;

}  // namespace zamuri
