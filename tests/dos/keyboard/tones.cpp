#include "tones.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <complex>
#include <sstream>

namespace kb {
namespace {

constexpr double kWindow = 0.1;      // seconds a pitch window
constexpr double kSilence = 0.005;   // half the peak to peak, of full scale
constexpr double kHysteresis = 0.1;  // of the peak to peak, around the middle
constexpr double kSamePitch = 0.03;  // windows within this of a tone's pitch join it
constexpr size_t kFftSize = 4096;
constexpr double kHighPass = 50;  // Hz
// Fewer crossings than this in a window (the end of a tone, a click) give no
// pitch.
constexpr int kMinCrossings = 6;

uint32_t Little(const std::string& b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(b[at + i]);
  return v;
}

void Fft(std::vector<std::complex<double>>& a) {
  const size_t n = a.size();
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    const double angle = -2 * M_PI / static_cast<double>(len);
    const std::complex<double> step(cos(angle), sin(angle));
    for (size_t i = 0; i < n; i += len) {
      std::complex<double> w(1);
      for (size_t k = 0; k < len / 2; ++k) {
        const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * w;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
        w *= step;
      }
    }
  }
}

// The strongest frequency of the samples (Hann window, zero padding, the
// peak placed between bins by a parabola through its neighbours).
double SpectralPeak(const double* x, size_t n, int rate) {
  std::vector<std::complex<double>> a(kFftSize);
  const size_t m = std::min(n, kFftSize);
  double mean = 0;
  for (size_t i = 0; i < m; ++i) mean += x[i];
  mean /= static_cast<double>(m);
  for (size_t i = 0; i < m; ++i) {
    const double hann =
        0.5 - 0.5 * cos(2 * M_PI * static_cast<double>(i) / static_cast<double>(m - 1));
    a[i] = (x[i] - mean) * hann;
  }
  Fft(a);
  size_t best = 1;
  for (size_t k = 2; k < kFftSize / 2 - 1; ++k) {
    if (std::abs(a[k]) > std::abs(a[best])) best = k;
  }
  const double l = log(std::abs(a[best - 1]) + 1e-12), c = log(std::abs(a[best]) + 1e-12),
               r = log(std::abs(a[best + 1]) + 1e-12);
  const double denominator = l - 2 * c + r;
  const double offset = denominator != 0 ? 0.5 * (l - r) / denominator : 0;
  return (static_cast<double>(best) + offset) * rate / static_cast<double>(kFftSize);
}

PitchWindow Measure(const Wave& wave, size_t from, size_t to) {
  PitchWindow w;
  w.start = static_cast<double>(from) / wave.rate;
  const double* x = wave.samples.data() + from;
  const size_t n = to - from;
  const auto range = std::minmax_element(x, x + n);
  w.level = (*range.second - *range.first) / 2;
  if (w.level < kSilence) return w;
  const double middle = 0;
  const double band = (*range.second - *range.first) * kHysteresis;
  // The side of the first sample outside the band around the middle: before
  // it (in silence, or at the window's start) nothing counts as a crossing,
  // so a tone that starts inside the window starts at its first crossing,
  // not at the window's start.
  int side = 0;
  std::vector<double> times;
  size_t below = 0;  // the last sample on the old side
  for (size_t i = 0; i < n; ++i) {
    const int now = x[i] > middle + band ? 1 : x[i] < middle - band ? -1 : 0;
    if (now == 0) continue;
    if (now == side || side == 0) {
      side = now;
      below = i;
      continue;
    }
    // Where the wave passed the middle, between the last sample on the old
    // side and this one.
    double t = static_cast<double>(i);
    for (size_t k = below; k < i; ++k) {
      if ((x[k] - middle) * (x[k + 1] - middle) <= 0 && x[k + 1] != x[k]) {
        t = static_cast<double>(k) + (middle - x[k]) / (x[k + 1] - x[k]);
        break;
      }
    }
    const double at = (static_cast<double>(from) + t) / wave.rate;
    if (times.empty()) w.first = at;
    w.last = at;
    times.push_back(at);
    side = now;
    below = i;
  }
  if (times.size() < static_cast<size_t>(kMinCrossings) || w.last <= w.first) return w;
  // Half periods: those near the median count, so that a crossing lost
  // where the level jumped does not make a period look twice as long.
  std::vector<double> halves;
  for (size_t i = 1; i < times.size(); ++i) halves.push_back(times[i] - times[i - 1]);
  std::vector<double> sorted = halves;
  std::sort(sorted.begin(), sorted.end());
  const double median = sorted[sorted.size() / 2];
  double sum = 0;
  int kept = 0;
  for (double h : halves) {
    if (h < median * 0.6 || h > median * 1.4) continue;
    sum += h;
    ++kept;
  }
  if (kept < kMinCrossings - 1) return w;
  w.crossingHz = kept / (2 * sum);
  // The spectrum of the sounding part only: a switch of the speaker's level
  // before or after it would show as a strong low frequency.
  const size_t on = static_cast<size_t>(w.first * wave.rate) - from;
  const size_t off = std::min(n, static_cast<size_t>(w.last * wave.rate) - from + 1);
  w.peakHz = SpectralPeak(x + on, off - on, wave.rate);
  w.pitch = w.peakHz >= kSpectralFrom ? w.peakHz : w.crossingHz;
  return w;
}

}  // namespace

bool ReadWav(const std::string& bytes, Wave* out, std::string* error) {
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) {
    *error = "not a WAVE file";
    return false;
  }
  int channels = 0, bits = 0;
  size_t at = 12;
  while (at + 8 <= bytes.size()) {
    const std::string id = bytes.substr(at, 4);
    const size_t size = Little(bytes, at + 4, 4);
    const size_t body = at + 8;
    if (id == "fmt " && size >= 16 && body + 16 <= bytes.size()) {
      if (Little(bytes, body, 2) != 1) {
        *error = "the WAVE file is not PCM";
        return false;
      }
      channels = static_cast<int>(Little(bytes, body + 2, 2));
      out->rate = static_cast<int>(Little(bytes, body + 4, 4));
      bits = static_cast<int>(Little(bytes, body + 14, 2));
    } else if (id == "data") {
      if (channels <= 0 || (bits != 8 && bits != 16) || out->rate <= 0) {
        *error = "the WAVE file has no usable format before its data";
        return false;
      }
      // A capture still being written may say less or more than it holds.
      const size_t end = std::min(bytes.size(), body + size);
      const size_t frame = static_cast<size_t>(channels) * (bits / 8);
      out->samples.clear();
      for (size_t f = body; f + frame <= end; f += frame) {
        double sum = 0;
        for (int c = 0; c < channels; ++c) {
          if (bits == 16) {
            sum += static_cast<int16_t>(Little(bytes, f + c * 2, 2)) / 32768.0;
          } else {
            sum += (static_cast<uint8_t>(bytes[f + c]) - 128) / 128.0;
          }
        }
        out->samples.push_back(sum / channels);
      }
      return true;
    }
    at = body + size + (size & 1);
  }
  *error = "the WAVE file has no data";
  return false;
}

ToneReport AnalyseTones(const Wave& wave, double trimStart, double trimEnd) {
  ToneReport report;
  report.rate = wave.rate;
  report.seconds = wave.rate > 0 ? static_cast<double>(wave.samples.size()) / wave.rate : 0;
  report.trimStart = trimStart;
  report.trimEnd = trimEnd;
  if (wave.rate <= 0) return report;
  // Crossings are counted on the wave without its level: a high-pass filter
  // at 50 Hz turns the level's jump, when the speaker is switched off, into
  // a short swing back to zero that never crosses it.
  Wave filtered;
  filtered.rate = wave.rate;
  filtered.samples.resize(wave.samples.size());
  const double keep = exp(-2 * M_PI * kHighPass / wave.rate);
  for (size_t i = 1; i < wave.samples.size(); ++i) {
    filtered.samples[i] = keep * (filtered.samples[i - 1] + wave.samples[i] - wave.samples[i - 1]);
  }
  const size_t step = static_cast<size_t>(wave.rate * kWindow);
  const size_t from = std::min(wave.samples.size(), static_cast<size_t>(trimStart * wave.rate));
  const size_t cut = static_cast<size_t>(trimEnd * wave.rate);
  const size_t to = wave.samples.size() > from + cut ? wave.samples.size() - cut : from;
  for (size_t s = from; s + step / 2 <= to; s += step) {
    report.windows.push_back(Measure(filtered, s, std::min(s + step, to)));
  }
  // Tones: runs of windows with one pitch. A window with a few crossings
  // only, next to a tone, holds its very start or end.
  std::vector<double> pitches;
  auto close = [&] {
    if (pitches.empty()) return;
    std::vector<double> sorted = pitches;
    std::sort(sorted.begin(), sorted.end());
    report.tones.back().hz = sorted[sorted.size() / 2];
    pitches.clear();
  };
  const PitchWindow* edge = nullptr;  // the last window, when it had a few crossings
  for (const PitchWindow& w : report.windows) {
    const bool few = w.pitch <= 0 && w.last > w.first;
    if (w.pitch <= 0) {
      if (few && !pitches.empty()) report.tones.back().end = w.last;
      close();
      edge = few ? &w : nullptr;
      continue;
    }
    if (!pitches.empty() && fabs(w.pitch - pitches.front()) <= pitches.front() * kSamePitch) {
      report.tones.back().end = w.last;
      pitches.push_back(w.pitch);
      continue;
    }
    close();
    report.tones.push_back({edge != nullptr ? edge->first : w.first, w.last, w.pitch});
    pitches.push_back(w.pitch);
    edge = nullptr;
  }
  close();
  return report;
}

std::string WriteTones(const ToneReport& report, const std::string& extra) {
  std::string out = "kbscreen tones 1\n";
  char line[160];
  snprintf(line, sizeof line,
           "# %d Hz, %.2f s, %.2f s left out at the start and %.2f s at the end\n", report.rate,
           report.seconds, report.trimStart, report.trimEnd);
  out += line;
  out += "# tone START END HZ (seconds from the start of the capture)\n";
  for (const Tone& t : report.tones) {
    snprintf(line, sizeof line, "tone %.3f %.3f %.1f\n", t.start, t.end, t.hz);
    out += line;
  }
  out +=
      "# window START LEVEL CROSSING_HZ PEAK_HZ PITCH (every 0.1 s; level: half the peak to "
      "peak)\n";
  for (const PitchWindow& w : report.windows) {
    snprintf(line, sizeof line, "window %.1f %.3f %.1f %.1f %.1f\n", w.start, w.level, w.crossingHz,
             w.peakHz, w.pitch);
    out += line;
  }
  return out + extra;
}

bool ReadTones(const std::string& text, std::vector<Tone>* tones, std::string* error) {
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line) || line != "kbscreen tones 1") {
    *error = "not a tone report (its first line is not \"kbscreen tones 1\")";
    return false;
  }
  tones->clear();
  while (std::getline(in, line)) {
    if (line.compare(0, 5, "tone ") != 0) continue;
    Tone t;
    if (sscanf(line.c_str() + 5, "%lf %lf %lf", &t.start, &t.end, &t.hz) != 3) {
      *error = "tone report: a bad line: " + line;
      return false;
    }
    tones->push_back(t);
  }
  return true;
}

}  // namespace kb
