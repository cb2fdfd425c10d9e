// The pitch of a speaker capture over time. DOSBox records the PC speaker as
// a square wave around a level that jumps when the speaker is switched (so
// crossings are counted after a high-pass filter, not on the raw samples).
// Low tones are timed by their crossings; at a few kHz a square wave has
// only a few samples a period at 22050 Hz, so there the spectral peak gives
// the pitch.
#pragma once

#include <string>
#include <vector>

namespace kb {

struct Wave {
  int rate = 0;
  std::vector<double> samples;  // the channels mixed, -1 .. 1
};

// A RIFF WAVE file of 8- or 16-bit PCM, any number of channels.
bool ReadWav(const std::string& bytes, Wave* out, std::string* error);

struct PitchWindow {
  double start = 0;            // seconds from the start of the capture
  double level = 0;            // peak to peak, of full scale
  double crossingHz = 0;       // half the crossings a second, between the first and last
  double peakHz = 0;           // the strongest frequency
  double pitch = 0;            // the window's pitch; 0 for silence
  double first = 0, last = 0;  // times of the first and last crossing
};

struct Tone {
  double start = 0, end = 0, hz = 0;
};

struct ToneReport {
  int rate = 0;
  double seconds = 0, trimStart = 0, trimEnd = 0;
  std::vector<PitchWindow> windows;  // every 0.1 s
  std::vector<Tone> tones;           // runs of windows of one pitch (within 3%)
};

// Pitches above this are taken from the spectrum rather than the crossings.
constexpr double kSpectralFrom = 3000;

// `trimStart` and `trimEnd` seconds at the ends are left out: the capture's
// hotkey is a key press the emulated keyboard sees too.
ToneReport AnalyseTones(const Wave& wave, double trimStart, double trimEnd);

// The text form: "kbscreen tones 1", then "tone START END HZ" lines, then
// "window START LEVEL CROSSING_HZ PEAK_HZ PITCH" lines, then `extra` (the
// runner's key times).
std::string WriteTones(const ToneReport& report, const std::string& extra);
bool ReadTones(const std::string& text, std::vector<Tone>* tones, std::string* error);

}  // namespace kb
