// build/host/rekoma's history file on a Linux file system: the UTF-8 name on
// disk, the Shift-JIS entries in it, owner-only mode, DOS paths for -L and
// LO, the logout line in local time, and a logout onto a full file system
// (a tiny tmpfs in a user and mount namespace) that must lose nothing.
#include <ctype.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "folder_names.h"
#include "host_file.h"
#include "host_session.h"
#include "terminal_screen.h"

namespace host_test {
namespace {

const std::string kRekoma = REKOMA_PROGRAM;
const std::string kHistory = "打鍵履歴.$$$";
const std::string kQuitMessage = "コマンド履歴をファイルに保存せずに終了しました";
const std::string kGoodbye = "御利用有難うございました";
const std::string kCannotOpen = " をオープンできません";
const std::string kUp = "\x1b[A";            // the terminal's Up key
const std::string kPipeUp = {'\0', '\x48'};  // Up as the DOS key, on a pipe
constexpr int kPromptRow = 5;                // the first prompt, after the banner

// Permission bits of a file, -1 when it is missing.
int ModeOf(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

// A file's bytes, "" when it is missing.
std::string ReadFile(const std::string& path) {
  std::string bytes;
  test_common::AppendFileBytes(path, &bytes);
  return bytes;
}


// The logout line for the moment t in Japan (TZ=JST-9), in UTF-8.
std::string LogoutLineInJapan(time_t t) {
  static const char* const kDays[] = {"日", "月", "火", "水", "木", "金", "土"};
  const time_t japan = t + 9 * 3600;
  tm g{};
  gmtime_r(&japan, &g);
  char line[128];
  snprintf(line, sizeof line, "%d年%2d月%2d日(%s)%2d時%2d分%2d秒ログアウト", g.tm_year + 1900,
           g.tm_mon + 1, g.tm_mday, kDays[g.tm_wday], g.tm_hour, g.tm_min, g.tm_sec);
  return line;
}

// Typed in a UTF-8 terminal, written out with LO, read back by the next run:
// the file holds the entries in Shift-JIS under a UTF-8 name, owner-only, and
// Up walks them newest first; QUIT then leaves the file as it was.
TEST(RekomaHistoryFileOnLinux, RoundTripThroughATerminal) {
  TempFolder dir;
  const std::string prompt = dir.dosPath() + ">";
  const Launch launch{{kRekoma}, dir.path(), {"TZ=JST-9"}};
  struct Line {
    std::string typed, shows;  // UTF-8; `shows`: the last line it prints
  };
  const std::vector<Line> lines = {
      {"echo 日本語ｶﾅ", "日本語ｶﾅ"}, {"echo a ; echo b", "b"}, {"echo last", "last"}};

  std::string entries;
  {
    PtySession first(launch);
    ASSERT_TRUE(first.ReadUntilContains(prompt)) << Visible(first.output());
    for (const Line& l : lines) {
      first.Send(l.typed + "\r");
      ASSERT_TRUE(first.ReadUntil([&](const std::string& out) {
        return WithoutCursorShapes(out).find("\n" + l.shows + "\r\n") != std::string::npos;
      })) << l.typed
          << "\n"
          << ScreenOf(first.output()).Dump();
      entries += l.typed + "\r\n";
    }
    const size_t from = first.output().size();
    const time_t before = time(nullptr);
    first.Send("LO\r");
    ASSERT_EQ(first.Wait(), 0) << Visible(first.output());
    const time_t after = time(nullptr);
    const std::string out = WithoutCursorShapes(first.output().substr(from));
    bool found = false;
    for (time_t t = before; t <= after && !found; ++t)
      found = out.find("LO\r\n" + kGoodbye + "\r\n\r\n" + LogoutLineInJapan(t) + "\r\n") !=
              std::string::npos;
    EXPECT_TRUE(found) << "goodbye, an empty line and the local time (JST) of the logout, around "
                       << LogoutLineInJapan(before) << ":\n"
                       << Visible(out);
  }
  const std::string file = dir.Read(kHistory);
  EXPECT_EQ(Visible(file), Visible(Sjis(entries))) << "Shift-JIS, CR LF, oldest first";
  EXPECT_EQ(ModeOf(dir.path() + "/" + kHistory), 0600);
  EXPECT_EQ(test_common::NamesIn(dir.path()), std::vector<std::string>{kHistory})
      << "the UTF-8 name, and no scratch file left";

  PtySession second(launch);
  ASSERT_TRUE(second.ReadUntilContains(prompt)) << Visible(second.output());
  // Each Up shows one entry further back; the Japanese line, shorter than the
  // one before it, leaves nothing of that one behind.
  for (size_t i = lines.size(); i-- > 0;) {
    const std::string row = Sjis(prompt + lines[i].typed);
    second.Send(kUp);
    ASSERT_TRUE(second.ReadUntil([&](const std::string& out) {
      const TerminalScreen s = ScreenOf(out);
      return s.Row(kPromptRow) == row && s.CursorRow() == kPromptRow &&
             s.CursorCol() == static_cast<int>(row.size()) + 1;
    })) << "Up to "
        << lines[i].typed << "\n"
        << ScreenOf(second.output()).Dump();
  }
  second.Send("\r");
  ASSERT_TRUE(second.ReadUntil([&](const std::string& out) {
    return ScreenOf(out).Row(kPromptRow + 1) == Sjis("日本語ｶﾅ");
  })) << "the recalled line ran in the shell\n"
      << ScreenOf(second.output()).Dump();
  second.Send("QUIT\r");
  EXPECT_EQ(second.Wait(), 0);
  EXPECT_NE(second.output().find(kQuitMessage + "\r\n"), std::string::npos)
      << Visible(second.output());
  EXPECT_EQ(Visible(dir.Read(kHistory)), Visible(file)) << "QUIT writes nothing";
  EXPECT_EQ(ModeOf(dir.path() + "/" + kHistory), 0600);
  EXPECT_EQ(test_common::NamesIn(dir.path()), std::vector<std::string>{kHistory});
}

// Where the history comes from and goes to, given as DOS paths. Here: the
// current folder, with an old history file of mode 0644 and a folder "sub";
// there: another folder whose history file has Linux line ends.
TEST(RekomaHistoryFileOnLinux, OptionLReadsAndLoWritesTheFoldersTheyName) {
  struct Case {
    const char* name;
    bool optionL;      // start with -L<there>
    bool lowerCase;    // the DOS path in lower case, with a trailing backslash
    std::string keys;  // LO with `there` where the path of there belongs
    int writes;        // 0: here, 1: there, 2: here/sub
    std::string file;  // what it then holds (UTF-8)
    std::string ran;   // a line of output that a recalled entry shows
  };
  const std::string hereFile = "echo 古い行\r\n", thereFile = "echo 別の所\necho from-there\n";
  // LO into another file than the one read at the start keeps what that
  // file holds, and the whole history goes after it.
  const std::vector<Case> cases = {
      {"-L reads there, LO writes here", true, false, kPipeUp + "\recho typed\rLO\r", 0,
       "echo 古い行\r\necho 別の所\r\necho from-there\r\necho typed\r\n", "from-there"},
      {"-L in lower case", true, true, kPipeUp + "\recho typed\rLO\r", 0,
       "echo 古い行\r\necho 別の所\r\necho from-there\r\necho typed\r\n", "from-there"},
      {"LO with a folder writes there", false, false, kPipeUp + "\recho typed\rLO there\r", 1,
       "echo 別の所\r\necho from-there\r\necho 古い行\r\necho typed\r\n", "古い行"},
      {"LO with a folder in lower case", false, true, "echo typed\rLO there\r", 1,
       "echo 別の所\r\necho from-there\r\necho 古い行\r\necho typed\r\n", ""},
      {"LO after a cd writes into the new current folder", false, false, "cd sub\rLO\r", 2,
       "echo 古い行\r\ncd sub\r\n", ""},
  };
  for (const Case& k : cases) {
    TempFolder here, there;
    here.MakeFolder("sub");
    here.Write(kHistory, Sjis(hereFile));
    chmod((here.path() + "/" + kHistory).c_str(), 0644);
    there.Write(kHistory, Sjis(thereFile));
    const std::vector<std::string> places = {here.path(), there.path(), here.path() + "/sub"};
    std::vector<std::string> bytesBefore;
    std::vector<int> modesBefore;
    for (const std::string& p : places) {
      bytesBefore.push_back(Visible(ReadFile(p + "/" + kHistory)));
      modesBefore.push_back(ModeOf(p + "/" + kHistory));
    }

    std::string therePath = there.dosPath();
    if (k.lowerCase) {
      std::transform(therePath.begin(), therePath.end(), therePath.begin(), ::tolower);
      therePath += "\\";
    }
    std::string keys = k.keys;
    const size_t slot = keys.find("there");
    if (slot != std::string::npos) keys.replace(slot, 5, therePath);
    Launch launch{{kRekoma}, here.path(), {}};
    if (k.optionL) launch.argv.push_back("-L" + therePath);

    const PipeResult p = RunWithPipes(launch, keys);
    EXPECT_EQ(p.status, 0) << k.name;
    EXPECT_NE(p.output.find(kGoodbye), std::string::npos) << k.name << "\n" << Visible(p.output);
    if (!k.ran.empty()) {
      EXPECT_NE(p.output.find("\n" + k.ran + "\n"), std::string::npos) << k.name << "\n"
                                                                       << Visible(p.output);
    }
    for (size_t i = 0; i < places.size(); ++i) {
      const std::string path = places[i] + "/" + kHistory;
      if (static_cast<int>(i) == k.writes) {
        EXPECT_EQ(Visible(ReadFile(path)), Visible(Sjis(k.file))) << k.name;
        EXPECT_EQ(ModeOf(path), 0600) << k.name << ": replaced by an owner-only file";
      } else {
        EXPECT_EQ(Visible(ReadFile(path)), bytesBefore[i]) << k.name << ": " << path;
        EXPECT_EQ(ModeOf(path), modesBefore[i]) << k.name << ": " << path;
      }
      EXPECT_EQ(ModeOf(places[i] + "/REKOMA.$$T"), -1) << k.name << ": scratch file left";
    }
  }
}

// What a logout finds in its folder: links to a file outside it (at the
// scratch file's name, at the history file's name), a link that leads
// nowhere, a file of the user's under the scratch name in lower case. The
// history goes into a regular owner-only file in the folder; every planted
// entry, and the file outside, stay exactly as they were.
// A line that begins with LO logs out only into a directory that exists;
// any other such line is a command (locale, LOADHIGH, local), run by the
// shell with a folder of scripts first on PATH.
TEST(RekomaHistoryFileOnLinux, LinesBeginningWithLoAreCommandsUnlessTheyNameAFolder) {
  struct Case {
    std::string line;
    std::string folder;  // made in the current folder first; empty: none
    std::string wrote;   // where the history went ("." the current folder); empty: a command
    std::string shows;   // a line the command prints; empty: none looked for
  };
  const std::vector<Case> cases = {
      {"locale", "", "", "ran locale"},
      {"LOADHIGH X", "", "", "ran LOADHIGH X"},
      {"local", "", "", ""},
      {"local", "cal", "cal", ""},
      {"LO", "", ".", ""},
      {"LO SUB", "SUB", "SUB", ""},
      {"LO SUB", "", "", ""},
  };
  for (const Case& k : cases) {
    TempFolder here, bin;
    for (const char* name : {"locale", "LOADHIGH"}) {
      bin.Write(name, std::string("#!/bin/sh\necho ran ") + name + " \"$@\"\n");
      chmod((bin.path() + "/" + name).c_str(), 0755);
    }
    if (!k.folder.empty()) here.MakeFolder(k.folder);
    const Launch launch{{kRekoma}, here.path(), {"PATH=" + bin.path() + ":/usr/bin:/bin"}};
    const PipeResult p = RunWithPipes(launch, "echo x\r" + k.line + "\rQUIT\r");
    EXPECT_EQ(p.status, 0) << k.line;
    const std::vector<std::string> places = {".", "cal", "SUB"};
    for (const std::string& place : places) {
      EXPECT_EQ(Visible(ReadFile(here.path() + "/" + place + "/" + kHistory)),
                place == k.wrote ? "echo x<0D><0A>" : "")
          << k.line << ": " << place;
    }
    const bool quit = p.output.find(kQuitMessage) != std::string::npos;
    EXPECT_EQ(quit, k.wrote.empty()) << k.line << "\n" << Visible(p.output);
    if (!k.shows.empty()) {
      EXPECT_NE(p.output.find("\n" + k.shows + "\n"), std::string::npos) << k.line << "\n" << Visible(p.output);
    }
  }
}

TEST(RekomaHistoryFileOnLinux, LogoutNeverWritesThroughALinkNorIntoAFileItDidNotMake) {
  struct Case {
    const char* name;
    std::string planted;  // its name in the folder
    std::string link;     // where it leads ("victim" for the file outside); empty: a plain file
    std::string history;  // what the history file then holds (UTF-8)
  };
  const std::vector<Case> cases = {
      {"scratch name linked to a file outside", "REKOMA.$$T", "victim", "echo hello\r\n"},
      {"scratch name linked to nothing", "REKOMA.$$T", "nowhere", "echo hello\r\n"},
      {"a file of the user's in lower case", "rekoma.$$t", "", "echo hello\r\n"},
  };
  for (const Case& k : cases) {
    TempFolder here, outside;
    outside.Write("victim.txt", "echo from-outside\r\n");
    const std::string victim = outside.path() + "/victim.txt";
    chmod(victim.c_str(), 0644);
    const std::string planted = here.path() + "/" + k.planted;
    std::string target;
    if (k.link.empty()) {
      here.Write(k.planted, "mine\n");
      chmod(planted.c_str(), 0640);
    } else {
      // Relative, as a user makes it: ../AX.../victim.txt
      target = "../" + outside.path().substr(outside.path().rfind('/') + 1) + "/" +
               (k.link == "victim" ? "victim.txt" : "missing.txt");
      ASSERT_EQ(symlink(target.c_str(), planted.c_str()), 0) << k.name;
    }

    const PipeResult p = RunWithPipes(Launch{{kRekoma}, here.path(), {}}, "echo hello\rLO\r");
    EXPECT_EQ(p.status, 0) << k.name;
    EXPECT_NE(p.output.find(kGoodbye), std::string::npos) << k.name << "\n" << Visible(p.output);

    const std::string history = here.path() + "/" + kHistory;
    struct stat st {};
    ASSERT_EQ(lstat(history.c_str(), &st), 0) << k.name;
    EXPECT_TRUE(S_ISREG(st.st_mode)) << k.name << ": the history file is a regular file";
    EXPECT_EQ(st.st_mode & 07777, 0600u) << k.name;
    EXPECT_EQ(Visible(ReadFile(history)), Visible(Sjis(k.history))) << k.name;

    EXPECT_EQ(Visible(ReadFile(victim)), Visible("echo from-outside\r\n")) << k.name;
    EXPECT_EQ(ModeOf(victim), 0644) << k.name;
    EXPECT_EQ(test_common::NamesIn(outside.path()), std::vector<std::string>{"victim.txt"}) << k.name;
    if (k.planted != kHistory) {
      if (k.link.empty()) {
        EXPECT_EQ(ReadFile(planted), "mine\n") << k.name;
        EXPECT_EQ(ModeOf(planted), 0640) << k.name;
      } else {
        char to[4096] = {};
        EXPECT_EQ(readlink(planted.c_str(), to, sizeof to - 1), static_cast<ssize_t>(target.size()))
            << k.name << ": the planted link is still there";
        EXPECT_EQ(std::string(to), target) << k.name;
      }
    }
    std::vector<std::string> names = {kHistory};
    if (k.planted != kHistory) names.push_back(k.planted);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(test_common::NamesIn(here.path()), names) << k.name << ": no scratch file left";
  }
}

// A history file that is a link of the user's own is written where the link
// leads, and the link stays: a file in another folder, or one the link
// names that is still to be made. A link of another user's (planted in a
// folder both may write) is never followed: the history replaces the link,
// and the file it led to stays as it was.
TEST(RekomaHistoryFileOnLinux, ALinkedHistoryFileIsUpdatedThroughTheLink) {
  struct Case {
    const char* name;
    bool targetExists;
    bool anotherUsers;
  };
  const std::vector<Case> cases = {
      {"a link to a file in another folder", true, false},
      {"a link to a file still to be made", false, false},
      {"a link another user made", true, true},
  };
  for (const Case& k : cases) {
    TempFolder here, there;
    if (k.targetExists) there.Write("hist.txt", "echo from-there\r\n");
    const std::string link = here.path() + "/" + kHistory;
    const std::string target =
        "../" + there.path().substr(there.path().rfind('/') + 1) + "/hist.txt";
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0) << k.name;
    if (k.anotherUsers && (geteuid() != 0 || lchown(link.c_str(), 65534, 65534) != 0)) {
      std::printf("*** NOT TESTED: %s (making a link of another user's needs root) ***\n", k.name);
      continue;
    }
    const PipeResult p = RunWithPipes(Launch{{kRekoma}, here.path(), {}}, "echo hello\rLO\r");
    EXPECT_EQ(p.status, 0) << k.name;
    EXPECT_NE(p.output.find(kGoodbye), std::string::npos) << k.name << "\n" << Visible(p.output);
    const std::string was = k.targetExists ? "echo from-there\r\n" : "";
    struct stat st {};
    ASSERT_EQ(lstat(link.c_str(), &st), 0) << k.name;
    if (k.anotherUsers) {
      EXPECT_TRUE(S_ISREG(st.st_mode)) << k.name << ": the link was replaced";
      EXPECT_EQ(Visible(ReadFile(link)), Visible(was + "echo hello\r\n")) << k.name;
      EXPECT_EQ(Visible(there.Read("hist.txt")), Visible(was)) << k.name;
    } else {
      EXPECT_TRUE(S_ISLNK(st.st_mode)) << k.name << ": the link stays";
      char to[4096] = {};
      EXPECT_EQ(std::string(to, static_cast<size_t>(readlink(link.c_str(), to, sizeof to - 1))),
                target)
          << k.name;
      EXPECT_EQ(Visible(there.Read("hist.txt")), Visible(was + "echo hello\r\n")) << k.name;
      EXPECT_EQ(ModeOf(there.path() + "/hist.txt"), 0600) << k.name;
    }
    EXPECT_EQ(test_common::NamesIn(there.path()), std::vector<std::string>{"hist.txt"})
        << k.name << ": no scratch file left there";
    EXPECT_EQ(test_common::NamesIn(here.path()), std::vector<std::string>{kHistory}) << k.name;
  }
}

// Two sessions in one folder, both started on the same history: each
// logout keeps what the other wrote since, so both sessions' entries stay,
// in the order they logged out. A third session that logs out while the
// folder's lock is held (another logout still writing) waits for it.
TEST(RekomaHistoryFileOnLinux, EverySessionsEntriesAreKept) {
  TempFolder dir;
  dir.Write(kHistory, "echo old\r\n");
  const Launch launch{{kRekoma}, dir.path(), {}};
  const std::string prompt = dir.dosPath() + ">";
  PtySession first(launch), second(launch);
  ASSERT_TRUE(first.ReadUntilContains(prompt)) << Visible(first.output());
  ASSERT_TRUE(second.ReadUntilContains(prompt)) << Visible(second.output());
  for (PtySession* s : {&first, &second}) {
    const std::string line = s == &first ? "echo one-a" : "echo two-a";
    s->Send(line + "\r");
    ASSERT_TRUE(s->ReadUntilContains(line.substr(5) + "\r\n")) << Visible(s->output());
  }
  first.Send("echo one-b\rLO\r");
  ASSERT_EQ(first.Wait(), 0) << Visible(first.output());
  second.Send("LO\r");
  ASSERT_EQ(second.Wait(), 0) << Visible(second.output());
  EXPECT_EQ(Visible(dir.Read(kHistory)),
            Visible("echo old\r\necho one-a\r\necho one-b\r\necho two-a\r\n"));

  const int folder = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  ASSERT_EQ(flock(folder, LOCK_EX), 0);
  PtySession third(launch);
  ASSERT_TRUE(third.ReadUntilContains(prompt)) << Visible(third.output());
  third.Send("echo three\rLO\r");
  EXPECT_FALSE(third.ReadUntilContains(kGoodbye, 0, 1000)) << "it waits for the lock";
  EXPECT_EQ(Visible(dir.Read(kHistory)),
            Visible("echo old\r\necho one-a\r\necho one-b\r\necho two-a\r\n"));
  close(folder);
  EXPECT_EQ(third.Wait(), 0) << Visible(third.output());
  EXPECT_EQ(Visible(dir.Read(kHistory)),
            Visible("echo old\r\necho one-a\r\necho one-b\r\necho two-a\r\necho three\r\n"));
}

// Scratch files that logouts cut short left behind (owner-only files under
// every one of the ten scratch names) never stop a logout: it removes them.
// What else has such a name stays: a folder, a file of another mode.
TEST(RekomaHistoryFileOnLinux, ScratchFilesLeftBehindNeverStopALogout) {
  TempFolder dir;
  std::vector<std::string> names = {kHistory};
  for (int i = 0; i < 10; ++i) {
    const std::string name = i == 0 ? "REKOMA.$$T" : "REKOMA" + std::to_string(i) + ".$$T";
    dir.Write(name, "echo cut short\r\n");
    chmod((dir.path() + "/" + name).c_str(), 0600);
  }
  dir.MakeFolder("rekoma3.$$t");
  dir.Write("Rekoma5.$$T", "mine\n");
  const PipeResult p = RunWithPipes(Launch{{kRekoma}, dir.path(), {}}, "echo hello\rLO\r");
  EXPECT_EQ(p.status, 0);
  EXPECT_NE(p.output.find(kGoodbye), std::string::npos) << Visible(p.output);
  EXPECT_EQ(Visible(dir.Read(kHistory)), Visible("echo hello\r\n"));
  std::vector<std::string> left = {"Rekoma5.$$T", "rekoma3.$$t", kHistory};
  std::sort(left.begin(), left.end());
  EXPECT_EQ(test_common::NamesIn(dir.path()), left);
  EXPECT_EQ(dir.Read("Rekoma5.$$T"), "mine\n");
}

// Mounts a tmpfs with the options $3 on $1, puts the old history file "old"
// CR LF in it, fills the rest with a file "fill" when $4 is "fill", runs
// rekoma ($2) there with the keys on standard input, then shows the folder's
// names and the history file between markers and ends with rekoma's exit code.
const char kFullDiskScript[] = R"sh(
mount -t tmpfs -o "$3" tmpfs "$1" || exit 90
cd "$1" || exit 91
printf 'old\r\n' > '打鍵履歴.$$$' || exit 92
[ "$4" = fill ] && dd if=/dev/zero of=fill bs=1024 2>/dev/null
[ "$(stat -f -c %a .)" = 0 ] || [ "$(stat -f -c %d .)" = 0 ] ||
  { echo "the tmpfs is not full"; exit 93; }
"$2"
rc=$?
printf '\n--names--\n'
ls -A
printf -- '--file--\n'
cat '打鍵履歴.$$$'
printf -- '--end--\n'
exit $rc
)sh";

// A logout onto a full disk: the message, the old file exactly as it was, no
// scratch file, and the program goes on with its history (Up Up passes the
// stored LO and brings the line back).
TEST(RekomaHistoryFileOnLinux, LogoutOntoAFullDiskLosesNothing) {
  std::string why;
  const std::string unshare = TmpfsUnshare(&why);
  if (unshare.empty()) {
    GTEST_SKIP() << "\n*** NOT TESTED: a logout onto a full disk. It needs `unshare -rm` (user and "
                    "mount namespaces) and `mount -t tmpfs` inside it, which this machine "
                    "refused ("
                 << why << ") ***\n";
  }
  struct Case {
    const char* name;
    std::string mountOptions;
    bool fill;
  };
  const std::vector<Case> cases = {
      {"no room for the data", "size=16k", true},
      {"no room for another file", "size=1m,nr_inodes=2", false},  // the folder and the old file
  };
  for (const Case& k : cases) {
    TempFolder dir;
    const std::string keys =
        "echo some line\rLO\r" + kPipeUp + kPipeUp + "\rLO " + dir.dosPath() + "\rQUIT\r";
    const PipeResult p =
        RunWithPipes(Launch{{unshare, "-rm", "/bin/sh", "-c", kFullDiskScript, "sh", dir.path(),
                             kRekoma, k.mountOptions, k.fill ? "fill" : ""},
                            dir.path(),
                            {}},
                     keys, 15000);
    const size_t names = p.output.find("\n--names--\n");
    const size_t file = p.output.find("--file--\n", names == std::string::npos ? 0 : names);
    const size_t end = p.output.rfind("--end--\n");
    ASSERT_TRUE(names != std::string::npos && file != std::string::npos &&
                end != std::string::npos && end >= file)
        << k.name << ": status " << p.status << "\n"
        << Visible(p.output);
    const std::string console = p.output.substr(0, names);
    const std::string listing = p.output.substr(names + 11, file - names - 11);
    const std::string kept = p.output.substr(file + 9, end - file - 9);

    EXPECT_EQ(p.status, 0) << k.name << "\n" << Visible(console);
    EXPECT_EQ(Visible(kept), Visible("old\r\n")) << k.name << ": the old history file untouched";
    EXPECT_EQ(listing, (k.fill ? "fill\n" : "") + kHistory + "\n")
        << k.name << ": no scratch file left";
    EXPECT_NE(console.find("LO\r\n" + kHistory + kCannotOpen + "\r\n"), std::string::npos)
        << k.name << "\n"
        << Visible(console);
    EXPECT_NE(console.find(dir.dosPath() + "\\" + kHistory + kCannotOpen + "\r\n"),
              std::string::npos)
        << k.name << ": LO with a folder names the file in it\n"
        << Visible(console);
    size_t runs = 0;
    for (size_t at = console.find("\r\nsome line\n"); at != std::string::npos;
         at = console.find("\r\nsome line\n", at + 1))
      ++runs;
    EXPECT_EQ(runs, 2u) << k.name << ": Up Up after the failed logout brought the line back\n"
                        << Visible(console);
    EXPECT_EQ(console.find(kGoodbye), std::string::npos)
        << k.name << ": no goodbye after a failed logout";
    EXPECT_NE(console.find(kQuitMessage), std::string::npos) << k.name << "\n" << Visible(console);
  }
}

}  // namespace
}  // namespace host_test
