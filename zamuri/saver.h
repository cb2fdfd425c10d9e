// zamuri's resident state and its three interrupt handlers: TimerTick
// counts idle ticks and drives the saver, KeyboardHit switches it off,
// KeyboardIntercept brings the screen back. All pass every interrupt on to
// the handler that was there before them.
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
// 1 while ScreenBuffer holds the screen as it was when the saver started
// and video memory shows the worms instead: while the saver is on, and
// after a key has switched it off until the screen is back.
extern uint16_t ScreenSaved;

// On every timer tick: ten worm steps while the saver is on and the screen
// saved; the screen saved on the tick after the interval ran out; a screen
// that a key left to come back (no keyboard intercept came) put back; else
// one tick less to go.
void TimerTick();

// On every keyboard interrupt (presses, releases, prefix bytes): the
// countdown starts again, and a saver that is on stops. The keyboard byte
// is neither read nor consumed, and the screen is not touched: a handler
// before this one in the chain may have read the byte already, and the
// keyboard controller hands over its next byte soon after that read
// (DOSBox: 0.3 ms); copying 4000 bytes here would keep the BIOS from
// reading this byte before the next one replaced it. The saved screen
// comes back in KeyboardIntercept, or at the next tick.
void KeyboardHit();

// On every INT 15h. The BIOS's keyboard handler calls it (AH=4Fh, the
// keyboard intercept) right after it has read the byte and before it stores
// the key: a screen the keyboard switched the saver off over comes back
// here, before the running program can take the key and write to the
// screen. Any other INT 15h service finds nothing to do, or brings back
// such a screen a little earlier.
void KeyboardIntercept();

// The handlers as hooks: TimerTickHook on INT 8, KeyboardHitHook on INT 9,
// KeyboardInterceptHook on INT 15h. Their `previous` vectors are the ones
// found at installation.
extern plat::InterruptHook TimerTickHook;
extern plat::InterruptHook KeyboardHitHook;
extern plat::InterruptHook KeyboardInterceptHook;

// On a V-text screen (DOS/V) the handlers have the BIOS draw the cells they
// change (INT 10h FFh), and a video BIOS must not be entered from an
// interrupt while the interrupted code is inside it: VideoCalls, on INT 10h
// there, counts the calls in progress, and the handlers touch the screen
// only while there are none. A tick that finds one waits: it moves no worm
// and saves nothing; a key that finds one brings the screen's cells back
// at once and leaves the drawing to the next tick that finds none. On any
// other screen it is not installed (its `previous` stays 0000:0000) and
// counts nothing.
extern plat::ServiceCallCounter VideoCalls;

}  // namespace zamuri
