// The simulated machine itself: runs, keys, console records, children,
// drives and files, faults, and the ways a run can end.
//
// Code inside a run executes in a child process, where test assertions
// would be lost; it reports what it saw on the console instead, and the
// tests assert on the result.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "far_memory_tour.h"
#include "format.h"
#include "machine.h"
#include "platform.h"
#include "sim.h"

// The program of this test binary: argument 1 says what it does.
int plat::ProgramMain(int argc, char** argv) {
  // With no argument, `what` is empty, matches no branch, and the program falls through to return
  // -1. The "exit" and "return" branches read argv[2] unchecked, so a setup using them must give a
  // number after the word.
  const std::string what = argc > 1 ? argv[1] : "";
  if (what == "args") {
    // The brackets show where one argument ends and the next begins. The loop starts at argv[0],
    // so the program name is printed and counted: three arguments in the setup make an exit code
    // of 4.
    for (int i = 0; i < argc; ++i) plat::Print("[%s]", argv[i]);
    plat::Exit(static_cast<uint8_t>(argc));
  }
  if (what == "exit") plat::Exit(static_cast<uint8_t>(atoi(argv[2])));
  if (what == "return") return atoi(argv[2]);
  // The loop ends only on "q", which is tested before the echo and so never reaches the console:
  // keys "abq" print "ab". Without a "q" it goes on until ReadKey finds no key left and the run
  // ends there as "keys exhausted".
  if (what == "echo") {  // echoes keys until "q"
    for (;;) {
      const uint8_t k = plat::ReadKey();
      if (k == 'q') plat::Exit(0);
      plat::ConsoleDirect(k);
    }
  }
  return -1;
}

namespace {

using sim::Service;

// False for a missing path as well as for a plain file, so a test can use it both to see that a
// directory was made and to see that it is gone.
bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A temporary host folder for a drive the test maps itself.
class Folder {
 public:
  Folder() {
    // mkdtemp overwrites the six X's in place, so the pattern has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/sim-test-XXXXXX";
    path_ = mkdtemp(pattern);
  }
  // Removes the folder with whatever a run left in it, so a Folder must outlive the runs and
  // checks that use its path. The `!` uses system's result, because a plain cast to void does not
  // quiet GCC's unused-result warning.
  ~Folder() { (void)!system(("rm -rf '" + path_ + "'").c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The current drive and directory as one DOS path. CurrentDrive counts from 0 for A, and
// CurrentDirectory gives the path without its leading backslash, so that is added here: drive 2
// with "WORK" becomes C:\WORK, and an empty path at the root becomes C:\.
std::string Cwd() {
  char dir[64];
  const int r = plat::CurrentDirectory(0, dir);
  if (r < 0) return "<error>";
  return std::string(1, static_cast<char>('A' + plat::CurrentDrive())) + ":\\" + dir;
}

// ---- Runs and their ends ------------------------------------------------------

TEST(SimRun, TheProgramGetsItsNameAndArguments) {
  sim::Setup s;
  s.programName = "TOVANI";
  s.args = {"args", "/X", "A.TXT"};
  const sim::Result r = sim::Run(s);
  EXPECT_EQ(r.console, "[TOVANI][args][/X][A.TXT]");
  EXPECT_EQ(r.exitCode, 4);
  EXPECT_EQ(r.failure, "");
}

TEST(SimRun, HowARunEnds) {
  struct Case {
    std::vector<std::string> args;
    std::string keys;
    int exitCode;
    std::string failure;
    std::string console;
  };
  // An exit code of -1 stands for a run that ended without giving one, as when the keys run out.
  // Returning from main keeps the returned value, here 3, but still counts as a failure, while
  // Exit with any code leaves the failure text empty.
  const std::vector<Case> cases = {
      {{"exit", "7"}, "", 7, "", ""},
      {{"exit", "255"}, "", 255, "", ""},
      {{"return", "3"}, "", 3, "returned from main", ""},
      {{"echo"}, "abq", 0, "", "ab"},
      {{"echo"}, "ab", -1, "keys exhausted", "ab"},
  };
  for (const Case& c : cases) {
    // A new Setup for each case, so that no keys or arguments carry over from the case before.
    sim::Setup s;
    s.args = c.args;
    s.keys = c.keys;
    const sim::Result r = sim::Run(s);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.args[0] << " " << c.keys;
    EXPECT_EQ(r.failure, c.failure) << c.args[0] << " " << c.keys;
    EXPECT_EQ(r.console, c.console) << c.args[0] << " " << c.keys;
  }
}

TEST(SimRun, ExitEndsTheRunWhereverItIsCalled) {
  const sim::Result r = sim::RunCode({}, [] {
    plat::Print("before");
    // Exit is called from a nested function to show that it does not merely return to its caller:
    // "after" must not appear on the console.
    struct Deep {
      static void Go() { plat::Exit(42); }
    };
    Deep::Go();
    plat::Print("after");
  });
  EXPECT_EQ(r.exitCode, 42);
  EXPECT_EQ(r.failure, "");
  EXPECT_EQ(r.console, "before");
}

TEST(SimRun, ABodyThatReturnsEndsCleanly) {
  const sim::Result r = sim::RunCode({}, [] { plat::Print("done"); });
  // Nothing called Exit, so there is no exit code and the result holds -1. Unlike a program
  // returning from main, a body that returns is no failure.
  EXPECT_EQ(r.exitCode, -1);
  EXPECT_EQ(r.failure, "");
  EXPECT_EQ(r.console, "done");
}

TEST(SimRun, CrashesAndExceptionsEndOnlyTheRunAndKeepTheOutput) {
  sim::Result r = sim::RunCode({}, [] {
    plat::Print("still here");
    // Signal 11 ends the child process at once, with no normal exit. The text printed just before
    // must still reach the result, so console output cannot depend on an orderly end of the run.
    raise(SIGSEGV);
  });
  EXPECT_EQ(r.failure, "crashed with signal 11");
  EXPECT_EQ(r.console, "still here");
  r = sim::RunCode({}, [] {
    plat::Print("x");
    throw std::runtime_error("boom");
  });
  EXPECT_EQ(r.failure, "uncaught exception: boom");
  EXPECT_EQ(r.console, "x");
}

TEST(SimRun, AHangIsStoppedAtTheTimeout) {
  sim::Setup s;
  s.timeoutSeconds = 1;
  const time_t start = time(nullptr);
  const sim::Result r = sim::RunCode(s, [] {
    plat::Print("waiting");
    // The volatile writes count as side effects. Without them C++ lets a compiler assume that the
    // loop ends, and could drop the hang this test needs.
    volatile unsigned spin = 0;
    for (;;) spin = spin + 1;
  });
  EXPECT_EQ(r.failure, "timeout");
  EXPECT_EQ(r.console, "waiting");
  // time() counts whole seconds, so a stop after one second can already show as 2. The bound of 3
  // leaves room for that and for a slow host.
  EXPECT_LE(time(nullptr) - start, 3);
}

TEST(SimRun, EveryRunStartsWithFreshStaticState) {
  // The increment happens in the run's own child process and is lost with it. The test's copy
  // stays 0, so the second run prints 1 again; run in the same process, it would print 2.
  static int counter = 0;
  const auto body = [] { plat::Print("%d", ++counter); };
  EXPECT_EQ(sim::RunCode({}, body).console, "1");
  EXPECT_EQ(sim::RunCode({}, body).console, "1");
}

// ---- Keys -----------------------------------------------------------------------

TEST(SimKeys, KeysComeByteByByteAndRunningOutEndsTheRun) {
  sim::Setup s;
  // The up arrow is two bytes, 00 and then 48h, as DOS delivers an extended key. With "a" and the
  // carriage return that makes four reads.
  s.keys = "a" + sim::key::kUp + sim::key::kCr;
  const sim::Result r = sim::RunCode(s, [] {
    for (;;) {
      // The poll comes before the read, so each printed mark tells whether that byte was already
      // waiting. On the fifth pass no key is left and the run ends before Print, so the console
      // shows four entries and no "-".
      const bool waiting = plat::KeyWaiting();
      const uint8_t k = plat::ReadKey();
      plat::Print("%c%02X ", waiting ? 'w' : '-', k);
    }
  });
  EXPECT_EQ(r.console, "w61 w00 w48 w0D ");
  EXPECT_EQ(r.failure, "keys exhausted");
  EXPECT_EQ(r.exitCode, -1);
}

// A held key is not waiting for its polls, then it is; reading it does not
// wait for them.
TEST(SimKeys, AKeyCanBeHeldBackForStatusPolls) {
  sim::Setup s;
  s.keys = "abc";
  // Each pair is a key's index, counted from 0, and the number of polls it is held for. "b" is
  // held for three, so five polls print "---ww"; "c" is held for five but is read without a poll.
  // The last poll prints "-" because no key is left.
  s.keyHolds = {{1, 3}, {2, 5}};
  const sim::Result r = sim::RunCode(s, [] {
    plat::ReadKey();
    for (int i = 0; i < 5; ++i) plat::Print(plat::KeyWaiting() ? "w" : "-");
    plat::Print(" %c", plat::ReadKey());
    plat::Print(" %c", plat::ReadKey());  // held, read before any poll
    plat::Print(plat::KeyWaiting() ? " w" : " -");
  });
  EXPECT_EQ(r.console, "---ww b c -");
  EXPECT_EQ(r.failure, "");
}

TEST(SimKeys, PollingForeverAfterTheLastKeyEndsTheRun) {
  sim::Setup s;
  s.keys = "x";
  const sim::Result r = sim::RunCode(s, [] {
    plat::ReadKey();
    // The loop has no exit of its own when no key comes. It relies on the simulator to end the run
    // after enough fruitless polls, well before the timeout would report a different failure.
    while (!plat::KeyWaiting()) {
    }
    plat::Print("a key came");
  });
  EXPECT_EQ(r.failure, "keys exhausted");
  EXPECT_EQ(r.console, "");
}

TEST(SimKeys, ReadingTheConsoleHandleTakesKeys) {
  sim::Setup s;
  s.keys = "dir\r";
  const sim::Result r = sim::RunCode(s, [] {
    char buffer[16];
    // The read asks for 16 bytes and gets the four there are, instead of ending the run as "keys
    // exhausted". The carriage return comes back as it was typed, with no line feed added.
    const int n = plat::FileRead(0, buffer, sizeof buffer);
    plat::Print("%d:", n);
    plat::ConsoleWrite(buffer, static_cast<uint16_t>(n));
  });
  EXPECT_EQ(r.console, "4:dir\r");
}

// ---- Console, printer, cursor -----------------------------------------------------

TEST(SimConsole, BytesAreKeptInOrderByService) {
  const sim::Result r = sim::RunCode({}, [] {
    plat::ConsoleWrite("ab", 2);
    plat::ConsoleDirect('c');
    plat::ConsoleDirect('d');
    plat::PrinterWrite('p');
    plat::Print("e\n");
    plat::FileWrite(1, "f", 1);
    plat::FileWrite(4, "q", 1);
  });
  EXPECT_EQ(r.console, "abcde\r\nf");
  EXPECT_EQ(r.printer, "pq");
  // Neighbouring bytes written through the same service join into one record, and a change of
  // service starts a new one. So the two direct writes become "cd", and the "e" line from Print
  // joins the "f" written to handle 1. Handle 4 is recorded as the printer, just like
  // PrinterWrite.
  const std::vector<std::pair<Service, std::string>> writes = {{Service::kWriteHandle, "ab"},
                                                               {Service::kDirect, "cd"},
                                                               {Service::kPrinter, "p"},
                                                               {Service::kWriteHandle, "e\r\nf"},
                                                               {Service::kPrinter, "q"}};
  EXPECT_EQ(writes, r.writes);
  // Screen rows are counted from 1.
  EXPECT_EQ(r.screen.Row(1), "abcde");
  EXPECT_EQ(r.screen.Row(2), "f");
}

// AX_PRINTER naming a file: the printed bytes are appended to it on the
// drive, as on DOS, and recorded as printer bytes all the same.
TEST(SimConsole, ThePrinterFileNamedByAxPrinter) {
  struct Case {
    const char* value;  // nullptr: unset
    std::string file;   // what PRN.OUT holds afterwards; "" when there is none
  };
  const std::vector<Case> cases = {
      {"PRN.OUT", "old:pq"}, {"prn.out", "old:pq"},     // DOS names: either case
      {"C:\\NEW.OUT", ""},                              // a new file (checked below)
      {nullptr, "old:"},     {"", "old:"},              // the printer device
      {"|lpr", "old:"},      {"NODIR\\X.OUT", "old:"},  // Linux only; a file that cannot be made
  };
  for (const Case& c : cases) {
    sim::Setup s;
    s.files = {{"PRN.OUT", "old:"}};
    // A null value leaves the variable unset, which is a different case from setting it to an
    // empty string, though both must print to the device.
    if (c.value != nullptr) s.env["AX_PRINTER"] = c.value;
    sim::Result r = sim::RunCode(s, [] {
      plat::PrinterWrite('p');
      plat::FileWrite(4, "q", 1);  // handle 4 is the device itself
      plat::PrinterWrite('q');
    });
    const std::string what = c.value == nullptr ? "unset" : c.value;
    // Three bytes are printed but the file gains only two: the "q" sent to handle 4 is recorded as
    // printer output and bypasses the file.
    EXPECT_EQ(r.printer, "pqq") << what;
    if (c.file.empty()) {
      EXPECT_EQ(r.files["C:\\NEW.OUT"], "pq") << what;
    } else {
      // Indexing the map adds an empty entry for a missing name, so a lost PRN.OUT shows as a
      // failed comparison. The size check after it shows that no extra file appeared, for example
      // one named after the "|lpr" value.
      EXPECT_EQ(r.files["C:\\PRN.OUT"], c.file) << what;
      EXPECT_EQ(r.files.size(), 1u) << what;
    }
  }
}

TEST(SimConsole, CursorShapesAreRecordedAndBreakHandlingIsNot) {
  const sim::Result r = sim::RunCode({}, [] {
    plat::InstallBreakContinue();
    plat::SetCursorLines(1, 5);
    plat::SetCursorLines(5, 6);
  });
  const std::vector<std::pair<int, int>> shapes = {{1, 5}, {5, 6}};
  EXPECT_EQ(r.cursorShapes, shapes);
  EXPECT_TRUE(r.writes.empty());
  EXPECT_EQ(r.failure, "");
}

// ---- Environment and clock ----------------------------------------------------------

TEST(SimMachine, EnvironmentAndClockComeFromTheSetup) {
  sim::Setup s;
  s.env["COMSPEC"] = "C:\\COMMAND.COM";
  s.date = plat::Date{2024, 2, 29, 4};
  s.time = plat::Time{23, 59, 58, 99};
  const sim::Result r = sim::RunCode(s, [] {
    char value[16];
    int n = plat::GetEnv("COMSPEC", value, sizeof value);
    plat::Print("%d %s|", n, value);
    n = plat::GetEnv("comspec", value, sizeof value);
    plat::Print("%d %s|", n, value);
    plat::Print("%d|", plat::GetEnv("PATH", value, sizeof value));
    // The value has 14 characters, so a buffer of 14 has no room for the ending zero and the call
    // answers -2. A variable that does not exist answers -1, and the lower-case name above finds
    // the same value.
    plat::Print("%d|", plat::GetEnv("COMSPEC", value, 14));
    plat::Date d;
    plat::Time t;
    plat::GetDate(&d);
    plat::GetTime(&t);
    plat::Print("%u-%u-%u %u %u:%u:%u.%u", d.year, d.month, d.day, d.dayOfWeek, t.hour, t.minute,
                t.second, t.hundredths);
  });
  EXPECT_EQ(r.console, "14 C:\\COMMAND.COM|14 C:\\COMMAND.COM|-1|-2|2024-2-29 4 23:59:58.99");
}

// ---- Children -----------------------------------------------------------------------

TEST(SimExec, ChildrenPlayTheirScriptsInOrder) {
  Folder b;
  sim::Setup s;
  Folder c;
  s.drives = {{'C', c.path()}, {'B', b.path()}};
  // Each script is an exit code, the output and where the child leaves the current directory. "B:"
  // changes the drive alone, so the path shown is B:\, and "C:\DOS" changes back. The fourth Exec
  // has no script left: it returns 0, prints nothing and leaves the directory alone.
  s.children = {{3, "hello\r\n", "\\WORK"}, {0, "", "B:"}, {5, "", "C:\\DOS"}};
  const sim::Result r = sim::RunCode(s, [] {
    for (const char* tail : {" /C one", " /C two", " /C three", " /C four"}) {
      const int code = plat::Exec("C:\\COMMAND.COM", tail);
      plat::Print("%d %s|", code, Cwd().c_str());
    }
  });
  EXPECT_EQ(r.console, "hello\r\n3 C:\\WORK|0 B:\\|5 C:\\DOS|0 C:\\DOS|");
  ASSERT_EQ(r.execs.size(), 4u);
  EXPECT_EQ(r.execs[0].program, "C:\\COMMAND.COM");
  EXPECT_EQ(r.execs[0].tail, " /C one");
  EXPECT_EQ(r.execs[3].tail, " /C four");
  EXPECT_TRUE(IsDirectory(c.path() + "/WORK")) << "made under the drive's folder";
  EXPECT_TRUE(IsDirectory(c.path() + "/DOS"));
  EXPECT_EQ(r.finalDrive, 'C');
  EXPECT_EQ(r.finalDirectory, "\\DOS");
  // The child's "hello" and the Print calls that follow go through the same service, so they form
  // a single record equal to the whole console text.
  const std::vector<std::pair<Service, std::string>> writes = {{Service::kWriteHandle, r.console}};
  EXPECT_EQ(r.writes, writes) << "a child's output is console output";
}

TEST(SimExec, ARelativeDirectoryStartsAtTheCurrentOne) {
  sim::Setup s;
  s.directory = "\\WORK";
  // "SUB" is taken from \WORK, giving \WORK\SUB, and ".." then starts from there and leads back to
  // \WORK. Each child thus begins where the one before it ended.
  s.children = {{0, "", "SUB"}, {0, "", ".."}};
  const sim::Result r = sim::RunCode(s, [] {
    plat::Exec("X", "");
    plat::Print("%s|", Cwd().c_str());
    plat::Exec("X", "");
    plat::Print("%s", Cwd().c_str());
  });
  EXPECT_EQ(r.console, "C:\\WORK\\SUB|C:\\WORK");
}

TEST(SimExec, FailedExecRecordsTheCallAndPlaysNoScript) {
  sim::Setup s;
  s.failExec = plat::kErrFileNotFound;
  // Had this script been played, the console would show "hello", the code would be 3 and the
  // directory \WORK. The expected "-2 C:\" rules out all three.
  s.children = {{3, "hello", "\\WORK"}};
  const sim::Result r = sim::RunCode(s, [] {
    const int code = plat::Exec("NOPE.COM", " x");
    plat::Print("%d %s", code, Cwd().c_str());
  });
  EXPECT_EQ(r.console, "-2 C:\\");
  ASSERT_EQ(r.execs.size(), 1u);
  EXPECT_EQ(r.execs[0].program, "NOPE.COM");
}

TEST(SimExec, ScriptMistakesAndOverlongTailsFailTheRun) {
  sim::Setup s;
  s.children = {{0, "", "Q:"}};
  sim::Result r = sim::RunCode(s, [] { plat::Exec("X", ""); });
  EXPECT_EQ(r.failure, "child script: no drive Q:");
  // A DOS command tail has 128 bytes in the PSP: a length byte, up to 126 characters and a
  // carriage return. So 127 characters fail the run and the 126 tried below pass.
  r = sim::RunCode({}, [] { plat::Exec("X", std::string(127, 'a').c_str()); });
  EXPECT_EQ(r.failure, "command tail over 126 bytes");
  ASSERT_EQ(r.execs.size(), 1u) << "the call is still recorded";
  r = sim::RunCode({}, [] { plat::Exec("X", std::string(126, 'a').c_str()); });
  EXPECT_EQ(r.failure, "");
}

// ---- Drives and files ---------------------------------------------------------------

TEST(SimFiles, StartsInTheSetupsDirectoryWithItsFilesAndHandsBackDriveC) {
  sim::Setup s;
  s.directory = "\\WORK\\SUB";
  // One name gives its drive and the other does not; both come back under C: in the result's file
  // map. Their directories need no separate setup.
  s.files = {{"C:\\DATA\\IN.TXT", "input"}, {"\\TOP.TXT", "top"}};
  const sim::Result r = sim::RunCode(s, [] {
    plat::Print("%s|", Cwd().c_str());
    char buffer[16];
    const int h = plat::FileOpen("\\DATA\\IN.TXT", plat::kOpenRead);
    const int n = plat::FileRead(h, buffer, sizeof buffer);
    plat::FileClose(h);
    plat::ConsoleWrite(buffer, static_cast<uint16_t>(n));
    const int w = plat::FileCreate("OUT.TXT");
    plat::FileWrite(w, "made", 4);
    plat::FileClose(w);
    // The host directory is known only inside the run, so it is printed last for the test to pick
    // out of the console once the run is over.
    plat::Print("|%s", sim::detail::Current().fs().CurrentHostDirectory().c_str());
  });
  EXPECT_EQ(r.console.substr(0, 22), "C:\\WORK\\SUB|input|/tmp");
  const std::map<std::string, std::string> files = {
      {"C:\\DATA\\IN.TXT", "input"}, {"C:\\TOP.TXT", "top"}, {"C:\\WORK\\SUB\\OUT.TXT", "made"}};
  EXPECT_EQ(r.files, files);
  EXPECT_EQ(r.finalDrive, 'C');
  EXPECT_EQ(r.finalDirectory, "\\WORK\\SUB");
  // The first bar stands at index 11, right after C:\WORK\SUB. Searching from 12 finds the second
  // one, after "input", and the rest of the console is the host path.
  const std::string host = r.console.substr(r.console.find('|', 12) + 1);
  EXPECT_FALSE(IsDirectory(host)) << "the temporary drive is removed after the run: " << host;
}

TEST(SimFiles, FaultsApplyToTheProgramButNotToPreparedFiles) {
  sim::Setup s;
  s.files = {{"OLD.TXT", "prepared"}};
  // The fault would refuse any FileCreate of the program, yet OLD.TXT is there afterwards: the
  // setup's own files are made without it.
  s.faults.createRefused = true;
  sim::Result r = sim::RunCode(s, [] { plat::Print("%d", plat::FileCreate("NEW.TXT")); });
  EXPECT_EQ(r.console, "-5");
  EXPECT_EQ(r.files.size(), 1u);
  EXPECT_EQ(r.files["C:\\OLD.TXT"], "prepared");

  s = sim::Setup();
  // The limit counts bytes over the whole run. The first write asks for 6 and gets 4, the next
  // gets 0; a full disk shows as a short count and not as a negative error.
  s.faults.diskFullAfterBytes = 4;
  r = sim::RunCode(s, [] {
    const int h = plat::FileCreate("FULL.TXT");
    plat::Print("%d ", plat::FileWrite(h, "abcdef", 6));
    plat::Print("%d", plat::FileWrite(h, "gh", 2));
    plat::FileClose(h);
  });
  EXPECT_EQ(r.console, "4 0");
  EXPECT_EQ(r.files["C:\\FULL.TXT"], "abcd");
}

TEST(SimFiles, AMappedDriveIsUsedAsItIsAndKept) {
  Folder d;
  sim::Setup s;
  s.drives = {{'D', d.path()}};
  s.drive = 'D';
  // The name has no drive, so the file lands on the current drive D:. Mapping D: also means that
  // no temporary C: is made, which is why opening C:\X answers -15, DOS's invalid drive.
  s.files = {{"A.TXT", "a"}};
  const sim::Result r = sim::RunCode(
      s, [] { plat::Print("%s %d", Cwd().c_str(), plat::FileOpen("C:\\X", plat::kOpenRead)); });
  EXPECT_EQ(r.console, "D:\\ -15");
  EXPECT_TRUE(r.files.empty()) << "only the temporary drive is collected";
  EXPECT_EQ(access((d.path() + "/A.TXT").c_str(), F_OK), 0);
}

TEST(SimFiles, ASetupThatCannotBeMadeFailsTheRun) {
  sim::Setup s;
  // The setup is checked before the body starts, so the console must stay empty and "ran" must not
  // appear.
  s.drive = 'E';
  sim::Result r = sim::RunCode(s, [] { plat::Print("ran"); });
  EXPECT_EQ(r.failure, "setup: no drive E:");
  EXPECT_EQ(r.console, "");
  s = sim::Setup();
  s.files = {{"C:\\A?.TXT", "x"}};
  r = sim::RunCode(s, [] { plat::Print("ran"); });
  // The 29 characters compared stop just short of the end of the file name, so the reason that may
  // follow it is not fixed by this test.
  EXPECT_EQ(r.failure.substr(0, 29), "setup: cannot create C:\\A?.TX");
}

// ---- Memory blocks ------------------------------------------------------------

// The tour SMOKE.COM makes in DOSBox prints the same here.
TEST(SimMemory, BlocksBehaveAsOnDos) {
  const sim::Result r = sim::RunCode(sim::Setup(), [] { test_common::FarMemoryTour(); });
  EXPECT_EQ(r.failure, "");
  std::string expected;  // Print ends lines with CR LF
  for (const char* c = test_common::farMemoryTourExpected; *c != 0; ++c) {
    if (*c == '\n') expected += '\r';
    expected += *c;
  }
  EXPECT_EQ(r.console, expected);
}

// The setup's memory is shared by all blocks; what is given back can be
// had again, and a machine without memory refuses the first block.
TEST(SimMemory, TheSetupsMemoryIsAllThereIs) {
  sim::Setup s;
  // 1000h paragraphs are exactly two blocks of 800h, so both fit only if the simulator takes
  // nothing from the total for its own bookkeeping. After them even one paragraph is refused with
  // -8, DOS's error for too little memory.
  s.memoryParagraphs = 0x1000;
  sim::Result r = sim::RunCode(s, [] {
    const int a = plat::MemoryAllocate(0x800);
    const int b = plat::MemoryAllocate(0x800);
    plat::Print("%d %d %d ", a > 0, b > 0 && b != a, plat::MemoryAllocate(1));
    plat::Print("%d ", plat::MemoryFree(static_cast<uint16_t>(a)));
    // The same block freed a second time answers -9, DOS's invalid block address, and the run goes
    // on.
    plat::Print("%d ", plat::MemoryFree(static_cast<uint16_t>(a)));
    plat::Print("%d", plat::MemoryAllocate(0x800) > 0);
  });
  EXPECT_EQ(r.console, "1 1 -8 0 -9 1");
  s.memoryParagraphs = 0;
  r = sim::RunCode(s, [] { plat::Print("%d", plat::MemoryAllocate(1)); });
  EXPECT_EQ(r.console, "-8");
}

// A range outside its block would overwrite other memory on DOS: the run
// ends as a crash, with what was written before it.
TEST(SimMemory, AReachOutsideTheBlockEndsTheRun) {
  // Each reach is made on a block of one paragraph, whose valid offsets are 0 to 15. Two bytes at
  // 15 touch offset 16, a read at 16 starts past the end, a fill of 17 is one too long, and
  // segment b + 1 lies just behind the block.
  const std::vector<std::function<void(uint16_t)>> reaches = {
      [](uint16_t b) { plat::FarPut(b, 15, "ab", 2); },
      [](uint16_t b) {
        char c[2];
        plat::FarGet(c, b, 16, 1);
      },
      [](uint16_t b) { plat::FarFill(b, 0, 0, 17); },
      [](uint16_t b) { test_common::Find(b, 0, 16, "12"); },  // "12" at 15 would end past it
      [](uint16_t b) { plat::FarPut(static_cast<uint16_t>(b + 1), 0, "a", 1); },
  };
  for (size_t i = 0; i < reaches.size(); ++i) {
    const sim::Result r = sim::RunCode(sim::Setup(), [&] {
      const int b = plat::MemoryAllocate(1);
      // Filling exactly 16 bytes must succeed. Since "before" is printed after it, a crash is
      // known to come from the reach and not from a limit set one byte too low.
      plat::FarFill(static_cast<uint16_t>(b), 0, 0, 16);
      plat::Print("before");
      reaches[i](static_cast<uint16_t>(b));
      plat::Print("after");
    });
    EXPECT_EQ(r.console, "before") << i;
    // Signal 6 is SIGABRT: the simulator stops the run itself instead of letting the host memory
    // be overwritten.
    EXPECT_EQ(r.failure, "crashed with signal 6") << i;
  }
}

// Reads into a block count towards the read fault as any read does.
TEST(SimMemory, AReadIntoABlockCanFail) {
  sim::Setup s;
  s.files = {{"A.BIN", std::string(600, 'a')}};
  s.faults.readErrorAfterBytes = 512;
  const sim::Result r = sim::RunCode(s, [] {
    const int h = plat::FileOpen("A.BIN", plat::kOpenRead);
    // 40h paragraphs are 1024 bytes, so offset 512 lies well inside the block and the second read
    // cannot fail for leaving it. The file still has 88 bytes at that point, so the -30 comes from
    // the fault and not from the end of the file.
    const uint16_t b = static_cast<uint16_t>(plat::MemoryAllocate(0x40));
    plat::Print("%d ", plat::FileReadFar(h, b, 0, 512));
    plat::Print("%d", plat::FileReadFar(h, b, 512, 1));
  });
  EXPECT_EQ(r.console, "512 -30");
}

}  // namespace
