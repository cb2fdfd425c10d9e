// The posix home as a user meets it: a probe program on it runs in a
// pseudo-terminal (or with pipes) and the test reads what reaches the
// terminal, the files and the exit status.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "host_session.h"
#include "terminal_screen.h"

namespace host_test {
namespace {

// Goes in front of the arguments as argv[0], so the macro has to expand to a string literal with
// the path of a program that can be run.
const std::string kProbe = POSIX_PROBE;

// Takes the arguments by value because it changes its copy. The caller gets a plain Launch back
// and may still set asJob, rows, columns or directory before starting it.
Launch Probe(const TempFolder& dir, std::vector<std::string> args,
             std::vector<std::string> env = {}) {
  // The mode word ("keys", "write", "exec") moves to argv[1] and its operands follow it.
  args.insert(args.begin(), kProbe);
  // Filled by position: argv, directory, env. The members after them keep their defaults, so a
  // test gets an 80x25 terminal and no job control unless it asks for them.
  return Launch{args, dir.path(), env};
}

// The probe's output after its "ready" line, with the prompt's CR LF gone,
// up to the terminal's defaults that come with the end.
std::string AfterReady(const std::string& out) {
  // The first "ready" counts, and 7 is the length of "ready\r\n". Without one the result is a text
  // in angle brackets, which equals none of the expected hex strings and puts the real output into
  // the failure message.
  const size_t at = out.find("ready\r\n");
  return at == std::string::npos ? "<no ready in " + Visible(out) + ">"
                                 : WithoutTerminalDefaults(out.substr(at + 7));
}

// ---- Keys -------------------------------------------------------------------

struct KeyCase {
  // Also the last part of the test's name, so it has to be unique in its table and made of letters
  // and digits.
  const char* name;
  // Without the Enter that ends the reading: the test adds that.
  std::string sent;      // what the terminal sends
  // Two upper-case digits and a blank for each byte, the last one included. An extended key is two
  // bytes, 00h and its scan code.
  std::string expected;  // the key bytes the program reads, in hex
};
// GoogleTest finds this through the parameter's namespace. Without it a failing case would be
// shown as a dump of the struct's bytes.
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

// A terminal's modifier number is 1 plus Shift 1, Alt 2 and Ctrl 4, so ESC [1;5D is Ctrl+Left and
// must arrive as 00 73. A NUL byte becomes 00 03, since 00h alone would announce a scan code.
// CutOffSequenceIsText brings its own CR: that breaks the sequence off, its four bytes come
// through as text, and the CR ends the reading. Strings holding NUL need their length given, and
// literals are split where a following letter would be read as part of a hex escape.
const std::vector<KeyCase> kTerminalKeys = {
    {"ArrowsCsi", "\x1b[A\x1b[B\x1b[D\x1b[C", "00 48 00 50 00 4B 00 4D "},
    {"ArrowsApplicationMode", "\x1bOA\x1bOB\x1bOD\x1bOC", "00 48 00 50 00 4B 00 4D "},
    {"HomeEndEveryForm", "\x1b[H\x1b[F\x1bOH\x1bOF\x1b[1~\x1b[4~\x1b[7~\x1b[8~",
     "00 47 00 4F 00 47 00 4F 00 47 00 4F 00 47 00 4F "},
    {"InsDelPgUpPgDn", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", "00 52 00 53 00 49 00 51 "},
    {"F1ToF4", "\x1bOP\x1bOQ\x1bOR\x1bOS", "00 3B 00 3C 00 3D 00 3E "},
    {"F1ToF5Vt220AndLinuxConsole", "\x1b[11~\x1b[15~\x1b[[A\x1b[[E", "00 3B 00 3F 00 3B 00 3F "},
    {"F6ToF10", "\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~", "00 40 00 41 00 42 00 43 00 44 "},
    {"WithModifiers", "\x1b[1;5D\x1b[1;5C\x1b[1;2P\x1b[15;5~\x1b[5;5~\x1b[Z",
     "00 73 00 74 00 54 00 62 00 84 00 0F "},
    {"BackspaceKeySendsDel", "a\x7f", "61 08 "},
    {"CtrlKeysAreBytes", std::string("\x03\x13\x11\x1a\x00", 5), "03 13 11 1A 00 03 "},
    {"EscFollowedByText", "\x1bx", "1B 78 "},
    {"TwoEscapes", "\x1b\x1b[A", "1B 00 48 "},
    {"ReportsAndUnknownKeysAreDropped", "a\x1b[?1;2c\x1b[99~\x1b[200~b", "61 62 "},
    {"CutOffSequenceIsText", "\x1b[1;\r", "1B 5B 31 3B "},
    {"JapaneseBecomesShiftJis", "あ日ｱ", "82 A0 93 FA B1 "},
    {"WaveDashAndFullwidthTildeBothFit", "〜～", "81 60 81 60 "},
    // What cannot be a Shift-JIS key arrives as 00h FFh, one for each
    // character: the program can ring instead of going on without it.
    {"CharacterWithoutShiftJisIsAKeyWithoutForm",
     "a\xc3\xa9\xf0\x9f\x98\x80"
     "b",
     "61 00 FF 00 FF 62 "},
    {"BrokenUtf8IsAKeyWithoutForm",
     "a\xe3\x81"
     "b\xff"
     "c",
     "61 00 FF 62 00 FF 63 "},
    {"C1ControlIsAKeyWithoutForm",
     "\xc2\x9b"
     "1m",
     "00 FF 31 6D "},
};

class TerminalKeys : public ::testing::TestWithParam<KeyCase> {};

// Sends nothing before "ready": until the probe has switched the terminal over, the keys would be
// echoed and CR turned into LF, and the echo would land in the compared output.
TEST_P(TerminalKeys, ArriveAsDosKeys) {
  TempFolder dir;
  PtySession s(Probe(dir, {"keys"}));
  ASSERT_TRUE(s.ReadUntilContains("ready\r\n")) << Visible(s.output());
  // The probe's "keys" mode reads up to Enter and does not print it, so no 0D stands at the end of
  // the expected bytes.
  s.Send(GetParam().sent + "\r");
  EXPECT_EQ(s.Wait(), 0);
  EXPECT_EQ(AfterReady(s.output()), GetParam().expected);
}

// The lambda names the tests by case, as in Posix/TerminalKeys.ArriveAsDosKeys/ArrowsCsi, so that
// one case can be picked with a filter.
INSTANTIATE_TEST_SUITE_P(Posix, TerminalKeys, ::testing::ValuesIn(kTerminalKeys),
                         [](const auto& info) { return std::string(info.param.name); });

// ESC is both a key and the first byte of the other keys' sequences, so only time can tell them
// apart. The same three bytes that make 00 48 when sent together must come out as 1B 5B 41 when a
// pause follows the first.
TEST(PosixKeys, EscAloneIsTheEscKeyAfterAShortWait) {
  TempFolder dir;
  PtySession s(Probe(dir, {"keys"}));
  ASSERT_TRUE(s.ReadUntilContains("ready\r\n"));
  s.Send("\x1b");
  // One second instead of the usual five: a probe that held the Esc until the next byte came would
  // fail here, because nothing more is sent until it has been shown.
  ASSERT_TRUE(s.ReadUntilContains("1B ", 0, 1000)) << "Esc must not wait for another key";
  s.Send("[A\r");  // too late to be the Up key's sequence
  EXPECT_EQ(s.Wait(), 0);
  EXPECT_EQ(AfterReady(s.output()), "1B 5B 41 ");
}

// The "idle" line has to come while nothing has been typed, so the probe's question for a waiting
// key must return without one.
TEST(PosixKeys, KeyWaitingSeesKeysWithoutBlocking) {
  TempFolder dir;
  PtySession s(Probe(dir, {"poll"}));
  ASSERT_TRUE(s.ReadUntilContains("idle\r\n")) << Visible(s.output());
  s.Send("\x1b[A");
  ASSERT_TRUE(s.ReadUntilContains("00 48 "));
  // Sent alone, with Enter held back until 1B is printed. Together they would be Esc followed by
  // text and would not show that polling too settles a lone Esc.
  s.Send("\x1b");
  ASSERT_TRUE(s.ReadUntilContains("1B "));
  s.Send("\r");
  EXPECT_EQ(s.Wait(), 0);
}

struct ScriptCase {
  const char* name;
  // The whole input. No Enter is added, so a case may also finish by running into the end of the
  // pipe.
  std::string script;    // standard input
  std::string expected;  // key bytes in hex, then the input ends
};
void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.name; }

// After 00h the next byte is a scan code whatever its value. In the first case 00 0D is therefore
// not Enter and 00 1B starts no sequence, and the reading goes on to b; its length of 8 counts the
// three zero bytes. In LineFeedIsEnter the LF ends the reading, so b is not printed. An Esc or a
// 00h as the last byte has nothing to wait for and is passed on as it is.
const std::vector<ScriptCase> kScripts = {
    {"ExtendedKeysPassExactly",
     std::string("a\0\x48\0\x0d\0\x1b"
                 "b",
                 8),
     "61 00 48 00 0D 00 1B 62 "},
    {"SequencesAndTextAsFromATerminal",
     "\x1b[B\x7f"
     "あ\x1bx",
     "00 50 08 82 A0 1B 78 "},
    {"LineFeedIsEnter", "a\nb", "61 "},
    {"EscAtTheEnd", "a\x1b", "61 1B "},
    {"ZeroByteAtTheEnd", std::string("a\0", 2), "61 00 "},
};

class KeyScripts : public ::testing::TestWithParam<ScriptCase> {};

// At the end of the script the program ends with 0 and writes nothing more.
TEST_P(KeyScripts, DriveTheProgramAndEndItCleanly) {
  TempFolder dir;
  // Blocking reads and polling must give the same keys from the same script.
  for (const char* mode : {"keys", "poll"}) {
    const PipeResult r = RunWithPipes(Probe(dir, {mode}), GetParam().script);
    EXPECT_EQ(r.status, 0) << mode;
    std::string keys = AfterReady(r.output);
    // The script may already be in the pipe when the probe first asks for a key, so "idle" may or
    // may not be printed. It is removed when present and not required.
    if (mode[0] == 'p' && keys.compare(0, 6, "idle\r\n") == 0) keys.erase(0, 6);
    EXPECT_EQ(keys, GetParam().expected) << mode;
  }
}

INSTANTIATE_TEST_SUITE_P(Posix, KeyScripts, ::testing::ValuesIn(kScripts),
                         [](const auto& info) { return std::string(info.param.name); });

// Text piped in: a line ends with LF or with CR LF, each one Enter (CR); a
// scan code after 00h stays what it is.
TEST(PosixKeys, LinesOfTextEndWithLfOrCrLf) {
  TempFolder dir;
  // Mode "allkeys" prints Enter as 0D and reads on. In the second case CR LF gives one 0D; after b
  // the first CR stands alone and the next one pairs with the LF, which gives two. In the third,
  // 0Ah follows 00h and so belongs to the pair 00 0A, and the last LF is an Enter of its own.
  // These names go into messages only, so blanks are allowed in them.
  const std::vector<ScriptCase> cases = {
      {"LF", "a\nb\n\nc", "61 0D 62 0D 0D 63 "},
      {"CR LF", "a\r\nb\r\r\nc", "61 0D 62 0D 0D 63 "},
      {"a scan code 0Ah", std::string("\r\0\x0a\n", 4), "0D 00 0A 0D "},
  };
  for (const ScriptCase& c : cases) {
    const PipeResult r = RunWithPipes(Probe(dir, {"allkeys"}), c.script);
    EXPECT_EQ(r.status, 0) << c.name;
    EXPECT_EQ(AfterReady(r.output), c.expected) << c.name;
  }
}

// ---- Console ----------------------------------------------------------------

struct WriteCase {
  const char* name;
  // One element is one call, so a character can be cut between two of them.
  std::vector<std::string> writes;  // probe arguments: hex per ConsoleWrite, "d:" direct
  // All of the output, compared from its first byte to its last.
  std::string expected;             // what the terminal receives
};
void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

// LeadByteAtTheEndOfOneWrite: 93 ends the first call and has to be kept until FA comes with the
// second, which makes 日 between a and b. In the case of unknown sequences, ESC ( and ESC ] lose
// their ESC and the rest shows as text, while the complete ESC [6n leaves nothing at all. The tab
// after the one-column picture of 01h fills columns 2 to 8 with seven blanks. In 81 0D 0A the 0D
// cannot be a second byte, so 81 becomes "?" and the line end still works.
const std::vector<WriteCase> kWrites = {
    {"TwoByteCharacters", {"93FA967B8CEA"}, "日本語"},
    {"HalfWidthKatakanaStaysHalfWidth", {"B1B2DF"}, "ｱｲﾟ"},
    {"LeadByteAtTheEndOfOneWrite", {"6193", "FA62"}, "a日b"},
    {"SecondByteInTheAsciiRange", {"8340"}, "ァ"},
    {"ByteByByteThroughDirectOutput", {"d:93FA0D0A"}, "日\r\n"},
    {"UnderstoodControlsAndSequences",
     {"1B5B323B33481B5B304B080D0A07"},
     "\x1b[2;3H\x1b[0K\b\r\n\a"},
    {"ClearScreenAlsoHomesTheCursor", {"1B5B324A"}, "\x1b[2J\x1b[H"},
    {"SequencesTheAxDoesNotKnowAreDroppedWithTheirEsc",
     {"1B28307171", "1B5D303B7407", "1B5B366E"},
     "(0qq]0;t\a"},
    {"OtherControlBytesShowAsPictures", {"01097F"}, "␁       ␡"},
    {"NoWrapOfItsOwnIntoAPipe",  // a terminal gets CR LF after column 80 (unit test)
     {"0D" + std::string(160, '6') + "62"},
     "\r" + std::string(80, 'f') + "b"},
    {"FormFeedIsOneColumnRight",
     {"610C62"},
     "a\x1b[C"
     "b"},
    {"NarrowCharacterKeepsTwoColumns", {"83BF849F"}, "α ─ "},
    {"UnmappedTwoByteShowsAGetaMark", {"8540"}, "〓"},
    {"LeadByteWithoutSecondByte", {"810D0A"}, "?\r\n"},
    {"UndefinedSingleByte", {"80A0FD"}, "???"},
};

class ConsoleOutput : public ::testing::TestWithParam<WriteCase> {};

TEST_P(ConsoleOutput, ReachesTheTerminalInItsCharset) {
  TempFolder dir;
  std::vector<std::string> args = {"write"};
  // Each write stays an argument of its own; joined into one, the cases with a divided character
  // would test nothing.
  args.insert(args.end(), GetParam().writes.begin(), GetParam().writes.end());
  const PipeResult r = RunWithPipes(Probe(dir, args), "");
  EXPECT_EQ(r.status, 0);
  // Mode "write" has no "ready" line, and into a pipe no terminal defaults are added at the end,
  // so nothing is stripped. Visible() on both sides keeps control bytes out of the failure
  // message.
  EXPECT_EQ(Visible(r.output), Visible(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Posix, ConsoleOutput, ::testing::ValuesIn(kWrites),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PosixConsole, PlainCLocaleIsTakenAsUtf8) {
  TempFolder dir;
  // The two bare names take LANG and LC_ALL out of the base environment, which leaves the program
  // in the C locale.
  const PipeResult r = RunWithPipes(Probe(dir, {"write", "93FA"}, {"LANG", "LC_ALL"}), "");
  EXPECT_EQ(r.output, "日");
}

// A locale that is not installed (only C.UTF-8 is, on a test machine) is
// taken by its name: a Japanese charset after its dot, in any spelling,
// both ways (日ｶ written, 日 typed); the first of LC_ALL, LC_CTYPE and LANG
// that is set counts; anything else is UTF-8, as C is.
TEST(PosixConsole, ALocaleNotInstalledIsTakenByItsName) {
  struct Charset {
    std::string kanji, kana;  // 日 and ｶ
  };
  // The same two characters three times. In EUC-JP the half-width kana takes two bytes, 8E and its
  // Shift-JIS byte B6; in Shift-JIS it is the single byte B6.
  const Charset utf8{"日", "ｶ"}, euc{"\xC6\xFC", "\x8E\xB6"}, sjis{"\x93\xFA", "\xB6"};
  struct Case {
    std::vector<std::string> env;
    Charset terminal;
  };
  // A bare "LC_ALL" removes the C.UTF-8 of the base environment, which would otherwise win over
  // LANG and LC_CTYPE. The fourth case sets LANG and LC_CTYPE against each other and LC_CTYPE
  // wins; the eighth sets LC_ALL against LANG and LC_ALL wins.
  const std::vector<Case> cases = {
      {{"LC_ALL", "LANG=ja_JP.eucJP"}, euc},
      {{"LC_ALL", "LANG=ja_JP.EUC-JP"}, euc},
      {{"LC_ALL=ja_JP.ujis"}, euc},
      {{"LC_ALL", "LANG=C.UTF-8", "LC_CTYPE=ja_JP.euc_jp@euro"}, euc},
      {{"LC_ALL", "LANG=ja_JP.SJIS"}, sjis},
      {{"LC_ALL", "LANG=ja_JP.Shift_JIS"}, sjis},
      {{"LC_ALL=ja_JP.cp932"}, sjis},
      {{"LC_ALL=C.UTF-8", "LANG=ja_JP.eucJP"}, utf8},
      {{"LC_ALL", "LANG=ja_JP.UTF-8"}, utf8},
      {{"LC_ALL", "LANG=ja_JP"}, utf8},
      {{"LC_ALL", "LANG=C"}, utf8},
  };
  for (const Case& c : cases) {
    TempFolder dir;
    // The last entry is enough as a label; in most cases it is the one that names the charset.
    const std::string what = c.env.back();
    // The probe's side stays the same in all cases: 93 FA B6 in Shift-JIS. Only the bytes on the
    // terminal's side change with the locale.
    PipeResult r = RunWithPipes(Probe(dir, {"write", "93FAB6"}, c.env), "");
    EXPECT_EQ(Visible(r.output), Visible(c.terminal.kanji + c.terminal.kana)) << what;
    // The other direction: 日 in the terminal's charset comes in on the pipe and must reach the
    // program as the Shift-JIS bytes 93 FA.
    r = RunWithPipes(Probe(dir, {"allkeys"}, c.env), c.terminal.kanji);
    EXPECT_EQ(AfterReady(r.output), "93 FA ") << what;
  }
}

TEST(PosixConsole, LargeWriteArrivesWhole) {
  TempFolder dir;
  std::string hex;
  for (int i = 0; i < 120; ++i) hex += "82A0";  // 240 bytes, 120 characters
  // Three writes of 240 bytes make 360 characters, and at three UTF-8 bytes each 1080 bytes have
  // to come out, with nothing lost or split where one write meets the next.
  const PipeResult r = RunWithPipes(Probe(dir, {"write", hex, hex, hex}), "");
  std::string expected;
  for (int i = 0; i < 360; ++i) expected += "あ";
  EXPECT_EQ(r.output, expected);
}

// ---- Terminal modes and cursor ------------------------------------------------

TEST(PosixTerminal, RawWhileRunningAndAsBeforeAfterTheEnd) {
  TempFolder dir;
  PtySession s(Probe(dir, {"cursor"}));
  // A copy of the settings from before the start, to hold against those at the end.
  const termios before = s.InitialSettings();
  ASSERT_TRUE(s.ReadUntilContains("ready\r\n"));
  const termios running = s.Settings();
  // With ISIG off Ctrl+C is the byte 03 and no signal; with ICANON and ECHO off keys come one by
  // one and are not shown by the terminal.
  EXPECT_EQ(running.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
  // The probe writes its own CR LF, so the terminal must not change its line ends.
  EXPECT_EQ(running.c_oflag & OPOST, 0u);
  // ICRNL would turn Enter into LF, and IXON would keep Ctrl+S and Ctrl+Q (13h and 11h) for flow
  // control instead of passing them on.
  EXPECT_EQ(running.c_iflag & (ICRNL | IXON), 0u);
  s.Send("x");
  ASSERT_TRUE(s.ReadUntilContains("insert\r\n"));
  s.Send("x");
  EXPECT_EQ(s.Wait(), 0);
  EXPECT_TRUE(SameSettings(s.Settings(), before));
  const std::string& out = s.output();
  // At offset 0, so the cursor's shape is set before the first text and nothing else is sent ahead
  // of it.
  EXPECT_EQ(out.find("\x1b[1 qready"), 0u) << "overwrite cursor is a block: " << Visible(out);
  EXPECT_NE(out.find("\x1b[3 qinsert"), std::string::npos) << "insert cursor is an underline";
  // The order counts: first the character set and colours, then the cursor shape as the very last
  // bytes.
  const std::string end = kTerminalDefaults + "\x1b[0 q";
  EXPECT_EQ(Visible(out.substr(out.size() - end.size())), Visible(end))
      << "the default character set and colours, and the terminal's own cursor at the end";
}

TEST(PosixTerminal, NoCursorSequencesWhenOutputIsNotATerminal) {
  TempFolder dir;
  // "a" and "b" are the two keys the probe waits for, one after "ready" and one after "insert". On
  // the terminal the same steps send cursor shapes; here the output must be the two lines alone.
  const PipeResult r = RunWithPipes(Probe(dir, {"cursor"}), "ab");
  EXPECT_EQ(r.output, "ready\r\ninsert\r\n");
  EXPECT_EQ(r.status, 0);
}

struct SignalCase {
  const char* name;
  // With 0 the test types "x" instead, and the probe brings the signal on itself.
  int signal;  // sent from outside; 0: the probe crashes by itself
  // As a shell shows it: SIGTERM is 15, so the Term case expects 143.
  int status;  // how the probe ends
};
void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class FatalSignals : public ::testing::TestWithParam<SignalCase> {};

TEST_P(FatalSignals, RestoreTheTerminalBeforeTheyEndTheProgram) {
  TempFolder dir;
  PtySession s(Probe(dir, {"crash"}));
  const termios before = s.InitialSettings();
  ASSERT_TRUE(s.ReadUntilContains("ready\r\n"));
  // Shows that the probe had really changed the settings. Without this the comparison after the
  // end would also pass for a program that never touched the terminal.
  ASSERT_FALSE(SameSettings(s.Settings(), before));
  if (GetParam().signal)
    kill(s.pid(), GetParam().signal);
  else
    s.Send("x");
  EXPECT_EQ(s.Wait(), GetParam().status);
  EXPECT_TRUE(SameSettings(s.Settings(), before));
  const std::string end = kTerminalDefaults + "\x1b[0 q";
  // Keeps the subtraction below from going under zero when the probe wrote less than the closing
  // sequence.
  ASSERT_GE(s.output().size(), end.size());
  EXPECT_EQ(Visible(s.output().substr(s.output().size() - end.size())), Visible(end))
      << "the default character set and colours, and the terminal's own cursor";
}

// SIGINT has to come through kill(): in raw mode Ctrl+C is an ordinary key and raises no signal.
INSTANTIATE_TEST_SUITE_P(Posix, FatalSignals,
                         ::testing::Values(SignalCase{"Term", SIGTERM, 128 + SIGTERM},
                                           SignalCase{"Hangup", SIGHUP, 128 + SIGHUP},
                                           SignalCase{"InterruptFromOutside", SIGINT, 128 + SIGINT},
                                           SignalCase{"Crash", 0, 128 + SIGSEGV}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PosixTerminal, StoppedFromOutsideGivesTheTerminalBackUntilContinued) {
  TempFolder dir;
  Launch job = Probe(dir, {"keys"});
  // Without a job's process group the kernel would drop SIGTSTP, and WaitStopped() would run into
  // its timeout.
  job.asJob = true;
  PtySession s(job);
  const termios before = s.InitialSettings();
  ASSERT_TRUE(s.ReadUntilContains("ready\r\n"));
  kill(s.pid(), SIGTSTP);
  ASSERT_TRUE(s.WaitStopped());
  EXPECT_TRUE(SameSettings(s.Settings(), before));
  // The program can have stopped before its last bytes were read here, so this reads on instead of
  // looking once at the output.
  EXPECT_TRUE(s.ReadUntilContains("ready\r\n\x1b[0m"))
      << "the terminal's own colours for the shell: " << Visible(s.output());
  kill(s.pid(), SIGCONT);
  // Used as a polling loop: the condition leaves the output aside and asks for the settings again
  // each time, because going raw need not write anything.
  ASSERT_TRUE(s.ReadUntil([&](const std::string&) { return !SameSettings(s.Settings(), before); }))
      << "raw again when continued";
  s.Send("a\r");
  EXPECT_EQ(s.Wait(), 0);
  // The stop and the return put sequences between the texts, so the test looks at the resulting
  // screen and not at the bytes. Rows count from 1: "ready" stands in row 1 and the key in row 2.
  const TerminalScreen screen = ScreenOf(s.output());
  EXPECT_EQ(screen.Text(2), "61") << screen.Dump();
}

// The probe's output is gathered and written when it has to be seen: a
// line drawn just before a child starts, a stop, a crash or the end is on
// the terminal before what comes of it.
TEST(PosixTerminal, WhatWasDrawnIsShownBeforeAChildAStopACrashOrTheEnd) {
  struct Case {
    const char* what;
    // Has to follow "drawn" directly; any byte in between fails the case.
    std::string after;  // what must come after "drawn"
    int status;
  };
  const std::vector<Case> cases = {{"exec", "child\r\n", 5},
                                   {"stop", "\x1b[0m", 5},  // the shell's colours, while stopped
                                   {"crash", kTerminalDefaults, 128 + SIGSEGV},
                                   {"exit", kTerminalDefaults, 5}};
  for (const Case& c : cases) {
    TempFolder dir;
    Launch launch = Probe(dir, {"then", c.what});
    // Needed by "stop" alone, since a stop signal has no effect without it; the other cases run
    // the same way.
    launch.asJob = true;
    PtySession s(launch);
    if (std::string(c.what) == "stop") {
      ASSERT_TRUE(s.WaitStopped()) << Visible(s.output());
      ASSERT_TRUE(s.ReadUntilContains(c.after)) << Visible(s.output());
      // Checked while the program is still stopped. Looked at only after the end, the text could
      // have been written after the continue and the order would prove nothing.
      EXPECT_EQ(s.output().find("drawn" + c.after), 0u) << "while stopped: " << Visible(s.output());
      kill(s.pid(), SIGCONT);
      ASSERT_TRUE(s.ReadUntilContains("continued\r\n")) << Visible(s.output());
      // The continued probe waits for a key before it ends.
      s.Send("x");
    }
    EXPECT_EQ(s.Wait(), c.status) << c.what;
    // Position 0 also means that nothing was sent ahead of the drawn text.
    EXPECT_EQ(s.output().find("drawn" + c.after), 0u) << c.what << ": " << Visible(s.output());
  }
}

// ---- Full-screen programs ---------------------------------------------------

// What the user had on the terminal before a full-screen program, and the
// screen after it: the program's screen is gone, the user's is back.
constexpr char kUsersScreen[] = "user$ ls\r\nnotes.txt\r\nuser$ probe\r\n";

TEST(PosixFullScreen, TheAlternateScreenIsGivenBackAtEveryWayOut) {
  struct Case {
    const char* name;
    std::string key;  // "c": the probe crashes; "": a SIGTERM from outside
    int status;
  };
  // An empty key stands for the way out that needs no key, the signal from outside.
  const std::vector<Case> cases = {
      {"normal end", "x", 0}, {"crash", "c", 128 + SIGSEGV}, {"signal", "", 128 + SIGTERM}};
  for (const Case& k : cases) {
    TempFolder dir;
    PtySession s(Probe(dir, {"full"}));
    const termios before = s.InitialSettings();
    ASSERT_TRUE(s.ReadUntilContains("inside\r\n")) << k.name << ": " << Visible(s.output());
    // The pty itself never saw the user's lines. Put in front of the captured output, they give
    // the screen model something to save and bring back: three rows, with the cursor at the start
    // of row 4.
    const TerminalScreen inside = ScreenOf(kUsersScreen + s.output());
    EXPECT_EQ(inside.Text(1), "inside") << k.name << "\n" << inside.Dump();
    // Row 2 held "notes.txt", so a blank row here shows that the program got a screen of its own
    // and did not draw over the user's.
    EXPECT_EQ(inside.Text(2), "") << k.name << "\n" << inside.Dump();
    if (k.key.empty())
      kill(s.pid(), SIGTERM);
    else
      s.Send(k.key);
    EXPECT_EQ(s.Wait(), k.status) << k.name;
    EXPECT_TRUE(SameSettings(s.Settings(), before)) << k.name;
    const TerminalScreen after = ScreenOf(kUsersScreen + s.output());
    EXPECT_EQ(after.Text(2), "notes.txt") << k.name << ": the user's screen is back\n"
                                          << after.Dump();
    // Row 4 is where the user's cursor stood; nothing of the program may be left there.
    EXPECT_EQ(after.Text(4), "") << k.name << "\n" << after.Dump();
    EXPECT_EQ(ForeignBytes(s.output(), true), "") << k.name;
  }
}

// A message left for the end stands on the user's screen after the program's
// screen is gone; into a pipe nothing is added.
TEST(PosixFullScreen, AMessageLeftForTheEndShowsOnTheUsersScreen) {
  TempFolder dir;
  PtySession s(Probe(dir, {"full"}));
  ASSERT_TRUE(s.ReadUntilContains("inside\r\n")) << Visible(s.output());
  s.Send("m");
  // After "m" the probe ends with status 3, on the terminal and on the pipe alike.
  EXPECT_EQ(s.Wait(), 3);
  const TerminalScreen after = ScreenOf(kUsersScreen + s.output());
  EXPECT_EQ(after.Text(2), "notes.txt") << after.Dump();
  // The message starts where the cursor was before the program, in row 4 under the user's three
  // lines.
  EXPECT_EQ(after.Text(4), "日本 ERROR") << after.Dump();
  const PipeResult p = RunWithPipes(Probe(dir, {"full"}), "m");
  EXPECT_EQ(p.status, 3);
  EXPECT_EQ(p.output.find("ERROR"), std::string::npos) << Visible(p.output);
}

// Too small a terminal: refused before anything is drawn, the terminal as
// it was. Keys on a pipe: no size check and no alternate screen.
TEST(PosixFullScreen, ASmallTerminalIsRefusedAndAPipeGetsNoAlternateScreen) {
  TempFolder dir;
  Launch small = Probe(dir, {"full"});
  // Both sizes lie below the 80x25 that the other runs start with.
  small.rows = 20;
  small.columns = 60;
  PtySession s(small);
  EXPECT_EQ(s.Wait(), 1);
  EXPECT_NE(s.output().find("small\r\n"), std::string::npos) << Visible(s.output());
  // The sequence is given without its last letter, so neither entering (h) nor leaving (l) the
  // alternate screen goes unnoticed.
  EXPECT_EQ(s.output().find("\x1b[?1049"), std::string::npos) << Visible(s.output());
  EXPECT_TRUE(SameSettings(s.Settings(), s.InitialSettings()));

  const PipeResult p = RunWithPipes(Probe(dir, {"full"}), "x");
  EXPECT_EQ(p.status, 0);
  // The whole output: clear screen, cursor home and the line. The alternate screen and the closing
  // defaults are both absent.
  EXPECT_EQ(Visible(p.output), Visible("\x1b[2J\x1b[Hinside\r\n"));
}

// Stopped from outside, the user's screen comes back for the shell; continued,
// the program's screen is drawn again on the alternate screen.
TEST(PosixFullScreen, StoppedTheUsersScreenContinuedTheProgramsAgain) {
  TempFolder dir;
  Launch job = Probe(dir, {"full"});
  job.asJob = true;
  PtySession s(job);
  ASSERT_TRUE(s.ReadUntilContains("inside\r\n")) << Visible(s.output());
  kill(s.pid(), SIGTSTP);
  ASSERT_TRUE(s.WaitStopped());
  // WaitStopped() tells about the process, not about what has been read, so the output is read up
  // to the sequence that leaves the alternate screen.
  ASSERT_TRUE(s.ReadUntilContains("\x1b[?1049l")) << Visible(s.output());
  const TerminalScreen stopped = ScreenOf(kUsersScreen + s.output());
  EXPECT_EQ(stopped.Text(2), "notes.txt") << stopped.Dump();
  // "inside" is already in the output from the first drawing. Searching from here makes sure that
  // the second one is found.
  const size_t from = s.output().size();
  kill(s.pid(), SIGCONT);
  ASSERT_TRUE(s.ReadUntilContains("inside", from)) << "repainted: " << Visible(s.output());
  const TerminalScreen continued = ScreenOf(kUsersScreen + s.output());
  EXPECT_EQ(continued.Text(1), "inside") << continued.Dump();
  EXPECT_EQ(continued.Text(2), "") << continued.Dump();
  s.Send("x");
  EXPECT_EQ(s.Wait(), 0);
  EXPECT_EQ(ScreenOf(kUsersScreen + s.output()).Text(2), "notes.txt");
}

// ---- Child programs -----------------------------------------------------------

TEST(PosixExec, ShellRunsTheTextInCookedModeAndRawComesBack) {
  TempFolder dir;
  PtySession s(Probe(dir, {"exec", "/bin/sh", "/C echo child-runs; read line; echo got-$line"}));
  const termios before = s.InitialSettings();
  ASSERT_TRUE(s.ReadUntilContains("child-runs"));
  // The child's first output is the moment to look: it is running now and waits in its read.
  EXPECT_TRUE(SameSettings(s.Settings(), before)) << "the child has the terminal as it was";
  // The terminal's line mode hands this to the child's read and echoes it. In raw mode neither the
  // echo nor the CR LF looked for below would come from the terminal.
  s.Send("typed\n");
  ASSERT_TRUE(s.ReadUntilContains("rc=0 ")) << Visible(s.output());
  EXPECT_NE(s.output().find("typed\r\ngot-typed\r\n"), std::string::npos)
      << "echo and line editing were the terminal's: " << Visible(s.output());
  EXPECT_FALSE(SameSettings(s.Settings(), before)) << "raw again after the child";
  // After the child the probe reads keys again until Enter.
  s.Send("\r");
  EXPECT_EQ(s.Wait(), 0);
  EXPECT_TRUE(SameSettings(s.Settings(), before));
}

TEST(PosixExec, KeysTypedWhileTheChildRunsComeAfterIt) {
  TempFolder dir;
  // The sleep keeps the child alive while the keys are typed, so that they arrive under the
  // terminal's own mode.
  PtySession s(Probe(dir, {"exec", "/bin/sh", "/C echo child-runs; sleep 0.3"}));
  ASSERT_TRUE(s.ReadUntilContains("child-runs"));
  s.Send("ab\r");  // the terminal is cooked now: its Enter is taken as LF
  ASSERT_TRUE(s.ReadUntilContains("rc=0 "));
  // Searched from the "rc=" line on, since the probe asks for keys only after it has reported the
  // child.
  ASSERT_TRUE(s.ReadUntilContains("ready\r\n", s.output().find("rc=0 ")));
  EXPECT_EQ(s.Wait(), 0) << "Enter typed ahead still ends the line: " << Visible(s.output());
  // Starts at the last "ready", which leaves out the terminal's echo of "ab" from the time the
  // child ran.
  EXPECT_EQ(AfterReady(s.output().substr(s.output().rfind("ready\r\n"))), "61 62 ");
}

// After a child the probe's own colours come back with its next character
// (the child may have left the terminal in its colours).
const std::string kColoursBack = "\x1b[0m";

struct ExecCase {
  const char* name;
  std::string program;
  // The command tail as one string, handed on with its blanks and quotes; dividing it is left to
  // the code under test.
  std::string tail;
  std::string expected;  // output of the run, up to and with "rc=..."
};
void PrintTo(const ExecCase& c, std::ostream* os) { *os << c.name; }

// A child killed by a signal reports 128 plus its number: 143 for TERM, 130 for INT. Negative
// results mean that the program was not run: -2 for a missing file, -3 for a missing folder, -5
// for a file that may not be executed. The tail in the last case is 8 + 120 = 128 bytes long. The
// cases with -2, -3 and -11 expect no colour reset, while -5 expects one, as the runs with a child
// do.
const std::vector<ExecCase> kExecs = {
    {"ExitCodeComesBack", "/bin/sh", "/C echo hi; exit 3", "hi\n" + kColoursBack + "rc=3 "},
    {"SwitchInLowerCaseWithoutBlank", "/bin/sh", "  /cecho lower",
     "lower\n" + kColoursBack + "rc=0 "},
    {"JapaneseTextReachesTheShell", "/bin/sh", "/C echo 日本語",
     "日本語\n" + kColoursBack + "rc=0 "},
    {"OtherShellsToo", "/bin/bash", "/C echo $((6*7))", "42\n" + kColoursBack + "rc=0 "},
    {"BareNameFromPath", "sh", "/C echo found", "found\n" + kColoursBack + "rc=0 "},
    {"DosPathThroughTheDriveView", "C:\\BIN\\SH", "/C echo dos", "dos\n" + kColoursBack + "rc=0 "},
    {"OtherProgramsGetArguments", "/usr/bin/printf", "[%s] a \"b c\"",
     "[a][b c]" + kColoursBack + "rc=0 "},
    {"ShellWithoutSwitchGetsArguments", "/bin/sh", "-c \"echo args\"",
     "args\n" + kColoursBack + "rc=0 "},
    {"ChildKilledBySignal", "/bin/sh", "/C kill -TERM $$", kColoursBack + "rc=143 "},
    {"ParentIgnoresInterruptWhileWaiting", "/bin/sh", "/C kill -INT $PPID; echo alive",
     "alive\n" + kColoursBack + "rc=0 "},
    {"ChildTakesInterruptAsUsual", "/bin/sh", "/C kill -INT $$; echo not-reached",
     kColoursBack + "rc=130 "},
    {"MissingProgram", "/bin/no-such-program", "/C echo x", "rc=-2 "},
    {"MissingFolder", "/no/such/program", "/C echo x", "rc=-3 "},
    {"MissingDosPath", "C:\\NO\\SUCH\\SH", "/C echo x", "rc=-3 "},
    {"NotExecutable", "/etc/passwd", "", kColoursBack + "rc=-5 "},
    {"TailLongerThanDosAllows", "/bin/sh", "/C echo " + std::string(120, 'x'), "rc=-11 "},
};

class ChildPrograms : public ::testing::TestWithParam<ExecCase> {};

TEST_P(ChildPrograms, RunAndReport) {
  TempFolder dir;
  const ExecCase& c = GetParam();
  // "k" is for the probe, which reads a key after its report; the children here do not read their
  // input.
  const PipeResult r = RunWithPipes(Probe(dir, {"exec", c.program, c.tail}), "k");
  std::string out = r.output;
  // The directory that follows is different for each temporary folder, so it is cut off. If "dir="
  // is missing, substr() keeps the whole output and the comparison shows it.
  const size_t end = out.find("dir=");
  out = out.substr(0, end);
  // The child writes LF (no terminal), the probe's own lines end in CR LF.
  EXPECT_EQ(Visible(out), Visible(c.expected));
  EXPECT_EQ(r.status, 0);
}

INSTANTIATE_TEST_SUITE_P(Posix, ChildPrograms, ::testing::ValuesIn(kExecs),
                         [](const auto& info) { return std::string(info.param.name); });

// Runs the tail through /bin/sh and returns the directory the probe reports afterwards, as a DOS
// path.
std::string ExecDirectory(const TempFolder& dir, const std::string& tail) {
  const PipeResult r = RunWithPipes(Probe(dir, {"exec", "/bin/sh", tail}), "k");
  const size_t at = r.output.find("dir=");
  if (at == std::string::npos) return "<no dir in " + Visible(r.output) + ">";
  // From behind "dir=" to the end of its line: with "dir=" at 10 and CR LF at 30 it takes 16
  // characters from 14 on.
  return r.output.substr(at + 4, r.output.find("\r\n", at) - at - 4);
}

TEST(PosixExec, DirectoryChangeOfTheChildCarriesBack) {
  TempFolder dir;
  dir.MakeFolder("sub");
  dir.MakeFolder("Long Folder Name");
  EXPECT_EQ(ExecDirectory(dir, "/C cd sub"), dir.dosPath() + "\\SUB");
  // The DOS side sees the long name in its 8.3 form: six letters without the blanks, then ~1.
  EXPECT_EQ(ExecDirectory(dir, "/C cd 'Long Folder Name'"), dir.dosPath() + "\\LONGFO~1");
  dir.MakeFolder("日本");
  EXPECT_EQ(ExecDirectory(dir, "/C cd 日本"), dir.dosPath() + "\\日本");
  EXPECT_EQ(ExecDirectory(dir, "/C cd sub; exit 4"), dir.dosPath() + "\\SUB")
      << "whatever the exit code";
  // The parentheses start a second shell. Its directory is not that of the shell the probe
  // started, so the probe stays where it was.
  EXPECT_EQ(ExecDirectory(dir, "/C (cd sub)"), dir.dosPath()) << "a subshell's cd stays there";
  // The root keeps its backslash, while other directories are reported without one at the end.
  EXPECT_EQ(ExecDirectory(dir, "/C cd /"), "C:\\");
}

TEST(PosixExec, NextChildStartsInTheCarriedDirectory) {
  TempFolder dir;
  dir.MakeFolder("sub");
  PtySession s(Probe(dir, {"exec", "/bin/sh", "/C cd sub"}));
  ASSERT_TRUE(s.ReadUntilContains("rc=0 "));
  s.Send("\r");
  EXPECT_EQ(s.Wait(), 0);
  // A second run from the same folder shows the process directory moved: the
  // probe's dir line and a child's pwd agree.
  const PipeResult r = RunWithPipes(Probe(dir, {"exec", "/bin/sh", "/C cd sub; pwd"}), "k");
  // pwd is the child's own answer, a host path ending in LF, and is compared with the folder's
  // path on the host.
  EXPECT_NE(r.output.find(dir.path() + "/sub\n"), std::string::npos) << Visible(r.output);
}

TEST(PosixExec, BackgroundJobDoesNotHoldTheProgram) {
  TempFolder dir;
  dir.MakeFolder("sub");
  const time_t start = time(nullptr);
  // The redirections matter: sleep would otherwise inherit the output pipe and hold it open after
  // the shell had gone.
  const std::string got = ExecDirectory(dir, "/C sleep 5 >/dev/null 2>&1 & cd sub");
  EXPECT_EQ(got, dir.dosPath() + "\\SUB");
  // time() counts whole seconds, so even a quick run may show 1. The limit of 4 leaves room for a
  // slow machine and still lies below the 5 seconds of the sleep.
  EXPECT_LT(time(nullptr) - start, 4);
}

TEST(PosixExec, InteractiveShellDirectoryIsFollowed) {
  TempFolder dir;
  dir.MakeFolder("sub");
  // With an empty tail the shell is interactive and takes its commands from the terminal.
  PtySession s(Probe(dir, {"exec", "/bin/sh", ""}));
  s.Send("cd sub\n");
  // The shell stays in the new folder for 300 ms before it is told to exit, so its directory can
  // be seen while it runs.
  usleep(300000);
  s.Send("exit\n");
  ASSERT_TRUE(s.ReadUntilContains("rc=0 ")) << Visible(s.output());
  // "rc=" and "dir=" share a line. Waiting for its CR LF avoids looking at a directory that has
  // been read only in part.
  ASSERT_TRUE(s.ReadUntilContains("\r\n", s.output().find("rc=0 ")));
  EXPECT_NE(s.output().find("dir=" + dir.dosPath() + "\\SUB\r\n"), std::string::npos)
      << Visible(s.output());
  s.Send("\r");
  EXPECT_EQ(s.Wait(), 0);
}

// ---- --help and --version ------------------------------------------------------

// Each Linux program answers --help and --version on standard output, in a
// terminal or into a pipe, and ends with 0 without touching the terminal
// (no mode changed, no sequence sent). A full standard output is an error.
TEST(PosixAbout, HelpAndVersionOnStandardOutputLeaveTheTerminalAlone) {
  struct Program {
    std::string path, name, usage;
  };
  const std::vector<Program> programs = {
      {REKOMA_PROGRAM, "rekoma", "Usage: rekoma [-Cn] [-Dfile] [-Ldir]"},
      {TOVANI_PROGRAM, "tovani", "Usage: tovani [FILE]"}};
  for (const Program& p : programs) {
    // The std::string type makes the comparisons with "--help" below compare text and not
    // pointers.
    for (const std::string option : {"--help", "--version"}) {
      const std::string first =
          option == "--help" ? p.usage : p.name + " (ax-utils) " + std::string(AX_VERSION);
      TempFolder dir;
      const std::string label = p.name + " " + option;
      // The option comes after a file name here, so it has to be noticed in any position and not
      // only as the first argument.
      PtySession s(Launch{{p.path, "x.txt", option}, dir.path(), {}});
      EXPECT_EQ(s.Wait(), 0) << label;
      // The programs write a plain LF. The terminal, still in its own mode, makes CR LF of it,
      // while the pipe below shows the LF alone.
      EXPECT_EQ(s.output().find(first + "\r\n"), 0u) << label << ": " << Visible(s.output());
      EXPECT_EQ(s.output().find('\x1b'), std::string::npos) << label << ": " << Visible(s.output());
      EXPECT_TRUE(SameSettings(s.Settings(), s.InitialSettings())) << label;
      const PipeResult piped = RunWithPipes(Launch{{p.path, option}, dir.path(), {}}, "");
      EXPECT_EQ(piped.status, 0) << label;
      EXPECT_EQ(piped.output.find(first + "\n"), 0u) << label << ": " << Visible(piped.output);
      if (option == "--help") {
        EXPECT_NE(piped.output.find("\n  "), std::string::npos) << label << ": the keys and options";
        EXPECT_LT(piped.output.size(), 2000u) << label << ": a short summary";
      }
      // The shell sets up the redirection: $0 is the program's path and $1 the option. Writing to
      // /dev/full fails with "no space left", and the shell passes on the program's exit status.
      const PipeResult full = RunWithPipes(
          Launch{{"/bin/sh", "-c", "\"$0\" $1 >/dev/full 2>&1", p.path, option}, dir.path(), {}},
          "");
      EXPECT_EQ(full.status, 1) << label << " into a full output";
    }
  }
}

// ---- Drive, directory, environment, arguments, clock ----------------------------

TEST(PosixMachine, CurrentDirectoryIsTheProcessDirectoryOnDriveC) {
  TempFolder dir;
  dir.MakeFolder("Long Folder Name");
  EXPECT_EQ(RunWithPipes(Probe(dir, {"dir"}), "").output, "dir=" + dir.dosPath() + "\r\n");
  Launch inLong = Probe(dir, {"dir"});
  // Only the starting folder changes; the probe and its argument stay the same.
  inLong.directory = dir.path() + "/Long Folder Name";
  EXPECT_EQ(RunWithPipes(inLong, "").output, "dir=" + dir.dosPath() + "\\LONGFO~1\r\n");
}

struct EnvCase {
  const char* name;
  std::vector<std::string> env;
  std::string variable;
  // The size of the caller's buffer, counting the byte that ends the string.
  std::string cap;
  std::string expected;
};
void PrintTo(const EnvCase& c, std::ostream* os) { *os << c.name; }

// With room for 4, "abc" and its end just fit and give 3, while "abcd" gives -2 and no value.
// Lengths count Shift-JIS bytes: 日本 is 6 bytes in UTF-8 but gives 4. A bare "COMSPEC" unsets the
// variable, and the answer is still the 7 bytes of /bin/sh.
const std::vector<EnvCase> kEnvs = {
    {"Set", {"AXVAR=ab"}, "AXVAR", "10", "result=2 value=61 62 "},
    {"Unset", {}, "AXVAR", "10", "result=-1 value="},
    {"ExactFit", {"AXVAR=abc"}, "AXVAR", "4", "result=3 value=61 62 63 "},
    {"TooLong", {"AXVAR=abcd"}, "AXVAR", "4", "result=-2 value="},
    {"ValueInShiftJis", {"AXVAR=日本"}, "AXVAR", "10", "result=4 value=93 FA 96 7B "},
    {"InterpreterGivenByTheMachine",
     {"COMSPEC"},
     "COMSPEC",
     "20",
     "result=7 value=2F 62 69 6E 2F 73 68 "},
    {"InterpreterAsTheUserSetIt",
     {"COMSPEC=/bin/dash"},
     "COMSPEC",
     "20",
     "result=9 value=2F 62 69 6E 2F 64 61 73 68 "},
};

class Environment : public ::testing::TestWithParam<EnvCase> {};

TEST_P(Environment, GetEnvAnswers) {
  TempFolder dir;
  const EnvCase& c = GetParam();
  const PipeResult r = RunWithPipes(Probe(dir, {"env", c.variable, c.cap}, c.env), "");
  EXPECT_EQ(r.output, c.expected + "\r\n");
}

INSTANTIATE_TEST_SUITE_P(Posix, Environment, ::testing::ValuesIn(kEnvs),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PosixMachine, ArgumentsArriveInShiftJis) {
  TempFolder dir;
  const PipeResult r = RunWithPipes(Probe(dir, {"args", "a.txt", "日本.TXT"}), "");
  // One line for each argument. The lower-case name stays lower-case; only the charset changes.
  EXPECT_EQ(r.output, "61 2E 74 78 74 \r\n93 FA 96 7B 2E 54 58 54 \r\n");
}

TEST(PosixMachine, ClockIsLocalTime) {
  TempFolder dir;
  // The minute can turn between taking the time here and the probe's answer, so a mismatch is
  // tried again with a new time.
  for (int attempt = 0; attempt < 3; ++attempt) {
    // In TZ the sign counts westwards, so JST-9 is nine hours ahead of UTC. Adding them and using
    // gmtime_r() gives that local time without touching the test's own time zone. At 20:30 UTC the
    // expected text says 05:30 of the next day, so date and weekday are checked too.
    const time_t now = time(nullptr) + 9 * 3600;
    tm expected{};
    gmtime_r(&now, &expected);
    const PipeResult r = RunWithPipes(Probe(dir, {"clock"}, {"TZ=JST-9"}), "");
    char text[64];
    strftime(text, sizeof text, "%Y-%m-%d %w %H:%M\r\n", &expected);
    if (r.output == text) return;
    // Only the last attempt reports a failure; a match earlier on returns.
    if (attempt == 2) {
      EXPECT_EQ(r.output, text);
    }
  }
}

// ---- Printer -------------------------------------------------------------------

TEST(PosixPrinter, DefaultIsPrnTxtInTheCurrentDirectoryAppended) {
  TempFolder dir;
  // Text that is already there shows whether the printer appends or starts the file anew.
  dir.Write("PRN.TXT", "old\n");
  EXPECT_EQ(RunWithPipes(Probe(dir, {"print", "日本\r\n"}), "").status, 0);
  EXPECT_EQ(dir.Read("PRN.TXT"), "old\n" + Sjis("日本") + "\r\n") << "bytes kept in Shift-JIS";
}

TEST(PosixPrinter, ExistingFileIsFoundWhateverItsCase) {
  TempFolder dir;
  // A DOS name has no case but the host's file has one. The print must go into this file and not
  // into a new PRN.TXT beside it.
  dir.Write("prn.txt", "a");
  RunWithPipes(Probe(dir, {"print", "b"}), "");
  EXPECT_EQ(dir.Read("prn.txt"), "ab");
}

TEST(PosixPrinter, NamedFileOrCommand) {
  TempFolder dir;
  RunWithPipes(Probe(dir, {"print", "one"}, {"AX_PRINTER=" + dir.path() + "/out.prn"}), "");
  // A name without a folder counts from the program's current directory, so both runs reach the
  // same file and the second adds to the first.
  RunWithPipes(Probe(dir, {"print", "two"}, {"AX_PRINTER=out.prn"}), "");
  EXPECT_EQ(dir.Read("out.prn"), "onetwo");
  // A leading "|" makes the rest a shell command that gets the print on its standard input.
  const PipeResult r =
      RunWithPipes(Probe(dir, {"print", "piped"}, {"AX_PRINTER=|tr a-z A-Z > up.prn"}), "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(dir.Read("up.prn"), "PIPED") << "the command has finished when the program ends";
}

TEST(PosixPrinter, CommandThatEndsEarlyDoesNotEndTheProgram) {
  TempFolder dir;
  // More than the 64 KiB a Linux pipe usually holds, so the print cannot just vanish into the
  // buffer: the program has to meet the closed pipe. An unhandled SIGPIPE would give the status
  // 141.
  const std::string text(100000, 'x');
  const PipeResult r = RunWithPipes(Probe(dir, {"print", text}, {"AX_PRINTER=|true"}), "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output, "printed\r\n");
}

// A command that starts reading late gets every byte, and the program ends
// only when it has them: printing went on through the spooler meanwhile.
TEST(PosixPrinter, ALateReaderGetsEverythingBeforeTheProgramEnds) {
  TempFolder dir;
  std::string text;
  // Running numbers, so that a lost or repeated piece changes the text. It grows to just over
  // 120000 bytes: more than a pipe usually holds, but below the 128 KiB that Linux normally allows
  // for one argument.
  for (int i = 0; text.size() < 120000; ++i) text += std::to_string(i) + ",";
  const PipeResult r =
      RunWithPipes(Probe(dir, {"print", text}, {"AX_PRINTER=|sleep 1; cat > late.prn"}), "", 15000);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output, "printed\r\n");
  EXPECT_EQ(dir.Read("late.prn"), text);
}

// A printer file that is not a regular file is never waited for: a named
// pipe that nobody reads, a device.
TEST(PosixPrinter, APipeOrDeviceAsThePrinterFile) {
  TempFolder dir;
  // Opening a named pipe for writing normally blocks until somebody reads it, and here nobody
  // does.
  ASSERT_EQ(mkfifo((dir.path() + "/fifo").c_str(), 0600), 0);
  for (const std::string& target : {dir.path() + "/fifo", std::string("/dev/null")}) {
    const PipeResult r =
        RunWithPipes(Probe(dir, {"print", std::string(100000, 'x')}, {"AX_PRINTER=" + target}), "");
    // A program that waited would be killed at the timeout and give kTimedOut instead of 0.
    EXPECT_EQ(r.status, 0) << target;
    EXPECT_EQ(r.output, "printed\r\n") << target;
  }
}

TEST(PosixPrinter, PrinterThatCannotBeOpenedLosesOnlyThePrint) {
  TempFolder dir;
  const PipeResult r =
      RunWithPipes(Probe(dir, {"print", "x"}, {"AX_PRINTER=/no/such/dir/prn"}), "");
  EXPECT_EQ(r.status, 0);
  // The probe reports the print as done and ends normally, though the folder for the file does not
  // exist.
  EXPECT_EQ(r.output, "printed\r\n");
}

}  // namespace
}  // namespace host_test
