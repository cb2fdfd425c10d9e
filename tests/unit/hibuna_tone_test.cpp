// hibuna's key tones on the simulated PC: what the handler does with each
// byte the keyboard sends, as the timer and speaker ports see it, and that
// every byte still reaches the handler before it.
#include <gtest/gtest.h>

#include "hibuna_fixture.h"

namespace {

using namespace hibuna_test;

// A key's press starts its tone (divisor (scan code + 3) x 32, the timer
// programmed before the speaker is switched on); its release only switches
// the speaker off: the byte is not read while the tone sounds.
struct ToneCase {
  const char* key;
  uint8_t scan;
  uint16_t divisor;  // the tone sounds at 1193182 Hz / divisor
};

const ToneCase kTones[] = {
    {"Esc", 0x01, 128},     // 9322 Hz
    {"Enter", 0x1C, 992},   // 1203 Hz
    {"A", 0x1E, 1056},      // 1130 Hz
    {"space", 0x39, 1920},  // 621 Hz
};

TEST(HibunaTone, PressStartsTheKeysToneAndReleaseStopsIt) {
  sim::Pc pc(BaseSetup());
  ASSERT_TRUE(pc.Run({}).stayedResident);
  std::vector<uint8_t> sent;
  for (const ToneCase& c : kTones) {
    SCOPED_TRACE(c.key);
    std::vector<sim::PortAccess> expected{sim::In(0x60, c.scan)};
    const std::vector<sim::PortAccess> tone = ToneOn(c.divisor);
    expected.insert(expected.end(), tone.begin(), tone.end());
    EXPECT_EQ(KeyAccesses(pc, c.scan), expected);
    EXPECT_EQ(pc.SpeakerPort(), 0x03);
    EXPECT_EQ(KeyAccesses(pc, static_cast<uint8_t>(c.scan | 0x80)), kSilenced);
    EXPECT_EQ(pc.SpeakerPort(), 0x00);
    sent.push_back(c.scan);
    sent.push_back(static_cast<uint8_t>(c.scan | 0x80));
  }
  EXPECT_EQ(pc.BiosKeyboardBytes(), sent) << "a byte was kept from the BIOS";
}

// Bytes arriving while silent: above 80h (a release, a prefix byte) the
// speaker goes on and off again at once, and silence stays; exactly 80h
// and below count as a press and the tone sounds on.
struct SilentByteCase {
  uint8_t byte;
  bool sounds;
};

const SilentByteCase kSilentBytes[] = {
    {0x00, true},  {0x7F, true},  {0x80, true},  {0x81, false},
    {0x9E, false}, {0xE0, false}, {0xFA, false}, {0xFF, false},
};

TEST(HibunaTone, ABytePastEightyHexOnlyPulsesTheSpeaker) {
  for (const SilentByteCase& c : kSilentBytes) {
    SCOPED_TRACE(testing::Message() << "byte " << std::hex << int(c.byte));
    sim::Pc pc(BaseSetup());
    ASSERT_TRUE(pc.Run({}).stayedResident);
    EXPECT_EQ(KeyAccesses(pc, c.byte), c.sounds ? Press(c.byte) : Pulse(c.byte));
    EXPECT_EQ(pc.SpeakerPort(), c.sounds ? 0x03 : 0x00);
    // The next byte: silenced unread after a press, a fresh press after a pulse.
    EXPECT_EQ(KeyAccesses(pc, 0x1E), c.sounds ? kSilenced : Press(0x1E));
  }
}

// A held key: after the delay each repeat of its code switches the tone
// off or on in turn (an interrupted tone); the release stops a sounding
// tone unread, or comes in silence and only pulses.
TEST(HibunaTone, AHeldKeysRepeatsToggleTheTone) {
  struct Step {
    uint8_t byte;
    std::vector<sim::PortAccess> accesses;
  };
  const std::vector<Step> oddRepeats = {
      {0x1E, Press(0x1E)}, {0x1E, kSilenced},   {0x1E, Press(0x1E)},
      {0x1E, kSilenced},   {0x1E, Press(0x1E)}, {0x9E, kSilenced},
  };
  const std::vector<Step> evenRepeats = {
      {0x1E, Press(0x1E)}, {0x1E, kSilenced},   {0x1E, Press(0x1E)},
      {0x1E, kSilenced},   {0x9E, Pulse(0x9E)},
  };
  for (const auto* steps : {&oddRepeats, &evenRepeats}) {
    sim::Pc pc(BaseSetup());
    ASSERT_TRUE(pc.Run({}).stayedResident);
    for (size_t i = 0; i < steps->size(); ++i) {
      EXPECT_EQ(KeyAccesses(pc, (*steps)[i].byte), (*steps)[i].accesses)
          << "byte " << i << " of " << steps->size();
    }
    EXPECT_EQ(pc.SpeakerPort(), 0x00);
    EXPECT_EQ(pc.BiosKeyboardBytes().size(), steps->size());
  }
}

// A key with the E0h prefix (Right on the cursor block: E0h 4Dh, then E0h
// CDh): the prefix only pulses, the key's own code starts the tone, the
// release's prefix stops it unread, and the release's code comes in
// silence and pulses.
TEST(HibunaTone, APrefixedKey) {
  sim::Pc pc(BaseSetup());
  ASSERT_TRUE(pc.Run({}).stayedResident);
  EXPECT_EQ(KeyAccesses(pc, 0xE0), Pulse(0xE0));
  EXPECT_EQ(KeyAccesses(pc, 0x4D), Press(0x4D));
  EXPECT_EQ(pc.SpeakerPort(), 0x03);
  EXPECT_EQ(KeyAccesses(pc, 0xE0), kSilenced);
  EXPECT_EQ(KeyAccesses(pc, 0xCD), Pulse(0xCD));
  EXPECT_EQ(pc.SpeakerPort(), 0x00);
  EXPECT_EQ(pc.BiosKeyboardBytes(), (std::vector<uint8_t>{0xE0, 0x4D, 0xE0, 0xCD}));
}

}  // namespace
