// Keys from the terminal (or from a key script on standard input) as DOS
// delivers them: one byte per ReadKey, Shift-JIS for text, 00h and the PC
// scan code for a key without a character.
#pragma once

#include <stdint.h>
#include <wchar.h>

namespace posix {

// Where the key bytes come from. Next waits up to waitMs milliseconds
// (forever when negative) and returns a byte, kTimedOut or kEnd.
class ByteSource {
 public:
  static constexpr int kTimedOut = -1, kEnd = -2;
  virtual int Next(int waitMs) = 0;

 protected:
  ~ByteSource() = default;
};

// Turns the terminal's bytes into DOS key bytes:
//   - the escape sequences of arrows, Ins, Del, Home, End, PgUp, PgDn and
//     F1..F12 (xterm, VT220, rxvt and Linux console forms, with Shift, Ctrl
//     and Alt) become 00h and the PC scan code; other complete CSI and SS3
//     sequences (terminal reports, keys a PC does not have) are dropped;
//   - ESC with nothing after it within kEscapeWaitMs is the Esc key (1Bh);
//     ESC followed by anything that is not a sequence is Esc, then that;
//   - DEL (7Fh, what the Backspace key sends) becomes BS (08h);
//   - text in the locale's charset becomes Shift-JIS; a character without a
//     Shift-JIS form, bytes that are no character of the locale and a
//     character cut off become the key 00h plat::kScanKeyWithoutForm, so
//     that the program can say a key was lost;
//   - 00h: from a key script (passThroughExtended) 00h and the next byte are
//     that DOS key exactly; from a terminal (Ctrl-@) it is 00h 03h, as on a PC;
//   - LF from a key script ends a line as Enter does (CR), and so does CR LF
//     (one CR), as in a text file; from a terminal it stays LF (Ctrl-J).
class KeyDecoder {
 public:
  static constexpr int kEscapeWaitMs = 50;
  KeyDecoder(ByteSource* source, bool passThroughExtended)
      : source_(source), passThroughExtended_(passThroughExtended) {}

  // The next DOS key byte, or -1 at the end of the input.
  int Next();
  // True when a key byte can be had without waiting for the user. Reads and
  // decodes what the source holds (waitMs 0); at the end of the input it is
  // true too, so that the next Next() reports the end.
  bool Waiting();

 private:
  ByteSource* source_;
  bool passThroughExtended_;
  bool ended_ = false;
  bool afterCr_ = false;  // the byte before was CR
  // Decoded key bytes not yet delivered.
  uint8_t queue_[64];
  int queueHead_ = 0, queueLength_ = 0;
  // A byte read ahead and not part of the sequence being decoded.
  int pushedBack_ = -3;
  mbstate_t mbState_{};

  void Push(uint8_t b);
  void PushExtended(uint8_t scan) {
    Push(0);
    Push(scan);
  }
  int Read(int waitMs);
  // Decodes the input that starts with `b` into the queue (perhaps nothing).
  void Decode(int b);
  void DecodeEscape();
  void DecodeCsi();
  void DecodeSs3();
  void DecodeMultibyte(uint8_t first);
  void PushKeyFromCsi(const char* params, int paramLength, char final);
};

}  // namespace posix
