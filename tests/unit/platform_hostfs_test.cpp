// The DOS view of host folders: names and aliases, paths and current
// directories, the handle table, and injected faults.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "dosfs.h"
#include "platform.h"
#include "sjis_utf8.h"

namespace {

using hostfs::DosFs;

// Each row is checked in both directions, so a pair has to be an exact inverse of itself: a byte
// sequence that decoded to the right character but encoded to another would fail. Bytes 5Ch and
// 7Eh stay backslash and tilde, not the yen sign and overline of the Japanese single-byte set,
// because DOS paths and the "~1" aliases depend on them.
TEST(Charset, ConvertsBothWaysAndKeepsBackslashAndTilde) {
  struct Case {
    std::string sjis, utf8;
  };
  const std::vector<Case> cases = {
      {"C:\\A~B", "C:\\A~B"},       {"\x95\x5c", "表"},  // second byte 5Ch is not a backslash
      {"\xb1\xb2", "ｱｲ"},                                // half-width katakana
      {"\x82\xa0\x82\xf1", "あん"}, {"\x81\x60", "～"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sjis::ToUtf8(c.sjis), c.utf8);
    EXPECT_EQ(sjis::FromUtf8(c.utf8), c.sjis);
  }
}

TEST(Charset, DropsWhatHasNoFormAndKeepsTheRest) {
  // The literal is split because a hex escape takes in as many hex digits as follow it: written in
  // one piece, \xac and the letter b would form a single escape. The same goes for the \xff cases
  // below.
  EXPECT_EQ(sjis::FromUtf8("a\xc3\xa9\xe2\x82\xac"
                           "b"),
            "ab");  // é and € have no Shift-JIS form
  EXPECT_EQ(sjis::FromUtf8("a\xff"
                           "b"),
            "ab");  // not UTF-8 at all
  // FFh is no lead byte in Shift-JIS, so only that byte goes and the b after it survives. If it
  // were taken as the first half of a pair, the result would be "a".
  EXPECT_EQ(sjis::ToUtf8("a\xff"
                         "b"),
            "ab");
  EXPECT_EQ(sjis::ToUtf8("ab\x82"), "ab");  // a lead byte cut off at the end
}

// Each test gets its own temporary folder base_ with the folder of drive C: in it as base_/c.
// Keeping C: one level down lets a test put a second drive beside it, or a file that lies on the
// host but outside every drive. The tests change things on one side, DOS or host, and look at the
// result from the other.
class HostFs : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the name it made over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/hostfs-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    base_ = pattern;
    root_ = base_ + "/c";
    ASSERT_EQ(mkdir(root_.c_str(), 0777), 0);
    // No test selects C: before using names without a drive letter, so they rely on C: being the
    // current drive after this call.
    fs_.MapDrive('C', root_);
  }
  // Some tests end with handles still open, so these are closed before the tree goes. The chmod
  // gives back write permission that the removal needs on folders. The shell's status is negated
  // before the cast to void because GCC still warns about an unused result when there is only the
  // cast; a failed cleanup is not reported.
  void TearDown() override {
    fs_.CloseAll();
    (void)!system(("chmod -R u+w '" + base_ + "'; rm -rf '" + base_ + "'").c_str());
  }

  // Host files and folders below the drive's folder ("work/a.txt").
  std::string Host(const std::string& rel) const { return root_ + "/" + rel; }
  void MakeHostDir(const std::string& rel) {
    // The single quotes let names with spaces such as "Program Files/x" through the shell, so rel
    // must not contain a single quote itself. With -p, parents are made as needed and a folder
    // that exists already is no error.
    ASSERT_EQ(system(("mkdir -p '" + Host(rel) + "'").c_str()), 0);
  }
  void WriteHost(const std::string& rel, const std::string& bytes) {
    // The temporary stream is closed at the end of this statement, so the bytes are on the host
    // before the next DOS call. An existing file is overwritten. The folder must exist: a failed
    // open is not reported here and shows up only when the file is read back.
    std::ofstream(Host(rel), std::ios::binary) << bytes;
  }
  std::string ReadHost(const std::string& rel) const {
    std::ifstream in(Host(rel), std::ios::binary);
    // The marker keeps a file that is not there apart from an empty one, which gives "". The
    // disk-full test needs that difference for its second file.
    if (!in) return "<missing>";
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // access follows links, so this asks about the target: a link that leads nowhere counts as
  // missing, and a link to an existing file counts as present.
  bool HostExists(const std::string& rel) const { return access(Host(rel).c_str(), F_OK) == 0; }
  // ls -A counts names with a leading dot but not "." and "..". The result is -1 when the command
  // cannot be started or prints no number. A folder that does not exist gives 0, since wc then
  // counts no lines, so 0 alone does not prove that the folder is there.
  int HostEntries(const std::string& rel) const {
    const std::string cmd = "ls -A '" + Host(rel) + "' | wc -l";
    FILE* p = popen(cmd.c_str(), "r");
    int n = -1;
    if (p != nullptr && fscanf(p, "%d", &n) != 1) n = -1;
    if (p != nullptr) pclose(p);
    return n;
  }

  // Reads a whole file through DOS, or "<error N>".
  std::string ReadDos(const std::string& path) {
    // DosFs calls give a handle, a count or 0 on success and the negated DOS error code on
    // failure, so -2 becomes "<error 2>". Only the opening is reported this way: a negative count
    // from Read ends the loop just as the end of the file does, and the bytes read until then are
    // returned.
    const int h = fs_.Open(path.c_str(), plat::kOpenRead);
    if (h < 0) return "<error " + std::to_string(-h) + ">";
    std::string out;
    char buffer[64];
    int n;
    while ((n = fs_.Read(h, buffer, sizeof buffer)) > 0) out.append(buffer, n);
    fs_.Close(h);
    return out;
  }
  // Gives 0 on success, otherwise the first error of creating, writing or closing. The handle is
  // closed even when the write failed, so that it does not fill a slot of the table. The count
  // goes through 16 bits, so bytes must stay below 65,536, and a short write is not reported:
  // callers compare the file's content afterwards.
  int WriteDos(const std::string& path, const std::string& bytes) {
    const int h = fs_.Create(path.c_str());
    if (h < 0) return h;
    const int n = fs_.Write(h, bytes.data(), static_cast<uint16_t>(bytes.size()));
    const int c = fs_.Close(h);
    return n < 0 ? n : c;
  }
  // Drives are numbered here as in DOS function 47h: 0 is the current drive, 1 is A:, 3 is C:.
  // CurrentDrive and SetCurrentDrive count from 0 for A: instead, so C: is 2 there. The buffer
  // holds the longest DOS path, 63 bytes, and its final zero.
  std::string Cwd(uint8_t drive = 0) {
    char out[64];
    const int r = fs_.CurrentDirectory(drive, out);
    return r < 0 ? "<error " + std::to_string(-r) + ">" : std::string(out);
  }

  std::string base_, root_;
  DosFs fs_;
};

// ---- Names ------------------------------------------------------------------

TEST_F(HostFs, EveryHostNameHasADosNameThatOpensIt) {
  struct Case {
    std::string host, dos;
  };
  // All these names lie in one folder, and an alias depends on its neighbours. The real name
  // LONGFI~1.TXT holds number 1, so the two long names that shorten to LONGFI get 2 and 3. Adding
  // a row can therefore change the names expected in other rows.
  const std::vector<Case> cases = {
      {"readme.txt", "README.TXT"},      // fits 8.3: upper-cased
      {"LONGFI~1.TXT", "LONGFI~1.TXT"},  // a real name that looks like an alias keeps it
      {"longfilename1.txt", "LONGFI~2.TXT"},
      {"longfilename2.txt", "LONGFI~3.TXT"},
      {"my file.text", "MYFILE~1.TEX"},  // space dropped, extension cut to three
      {".profile", "PROFIL~1"},          // leading dot
      {"a.b.c", "AB~1.C"},               // only the last dot starts the extension
      {"caf\xc3\xa9.txt", "CAF~1.TXT"},  // é has no Shift-JIS form
      {"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e.txt", "\x93\xfa\x96\x7b\x8c\xea.TXT"},  // 日本語: fits
      {"\xe8\xa1\xa8.txt", "\x95\x5c.TXT"},  // 表: second byte 5Ch
      {"Ab.Txt", "AB.TXT"},                  // two names that differ only in case:
      {"ab.txt", "AB~1.TXT"},                // the first in host order keeps the name
  };
  // All files are written before the first name is looked up, because a file added later could
  // take over an alias that was already checked.
  for (const Case& c : cases) WriteHost(c.host, "content of " + c.host);
  for (const Case& c : cases) {
    EXPECT_EQ(DosFs::DosNameOf(root_, c.host), c.dos) << c.host;
    EXPECT_EQ(ReadDos(c.dos), "content of " + c.host) << c.dos;
  }
  EXPECT_EQ(ReadDos("readme.TXT"), "content of readme.txt") << "lookup ignores case";
  EXPECT_EQ(ReadDos("LONGFILENAME2.TXT"), "content of longfilename2.txt")
      << "the long name typed in full";
  EXPECT_EQ(ReadDos("\\.\\README.TXT."), "content of readme.txt")
      << "a trailing dot is no extension";
}

TEST_F(HostFs, AliasNumbersPastNineShortenTheStem) {
  // The numbers 101 to 111 all have three digits, so the host order of the names is also their
  // numeric order, and the n-th name gets alias n. Stem, tilde and number share eight characters:
  // "~9" leaves six letters of the stem, "~10" only five.
  for (int i = 1; i <= 11; ++i) WriteHost("verylongname" + std::to_string(100 + i) + ".txt", "x");
  EXPECT_EQ(DosFs::DosNameOf(root_, "verylongname101.txt"), "VERYLO~1.TXT");
  EXPECT_EQ(DosFs::DosNameOf(root_, "verylongname109.txt"), "VERYLO~9.TXT");
  EXPECT_EQ(DosFs::DosNameOf(root_, "verylongname110.txt"), "VERYL~10.TXT");
  EXPECT_EQ(DosFs::DosNameOf(root_, "verylongname111.txt"), "VERYL~11.TXT");
}

// ---- Directories ------------------------------------------------------------

TEST_F(HostFs, ChangeDirectoryResolvesLikeDos) {
  MakeHostDir("work/sub");
  MakeHostDir("Program Files/x");
  WriteHost("work/a.txt", "A");
  struct Case {
    std::string path;
    int result;
    std::string cwd;  // 47h afterwards, starting from the root
  };
  // The path that 47h gives has neither drive letter nor leading backslash, so the root is the
  // empty string. The failing rows also expect "", because a refused change leaves the root
  // current. A file, a wildcard and an empty path all count as a path not found; only an unmapped
  // drive has its own error.
  const std::vector<Case> cases = {
      {"\\WORK", 0, "WORK"},
      {"work\\sub", 0, "WORK\\SUB"},
      {"/work/sub", 0, "WORK\\SUB"},
      {"C:\\WORK\\SUB\\..", 0, "WORK"},
      {"c:work", 0, "WORK"},
      {"\\WORK\\.\\SUB\\", 0, "WORK\\SUB"},
      {"..", 0, ""},  // the root has no parent: it stays the root
      {"\\..\\..\\WORK", 0, "WORK"},
      {"\\Program Files\\X", 0, "PROGRA~1\\X"},
      {"C:", 0, ""},
      {"\\NOPE", -plat::kErrPathNotFound, ""},
      {"\\WORK\\A.TXT", -plat::kErrPathNotFound, ""},
      {"\\WO?K", -plat::kErrPathNotFound, ""},
      {"", -plat::kErrPathNotFound, ""},
      {"Q:\\", -plat::kErrInvalidDrive, ""},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(fs_.ChangeDirectory("\\"), 0);
    EXPECT_EQ(fs_.ChangeDirectory(c.path.c_str()), c.result) << c.path;
    EXPECT_EQ(Cwd(), c.cwd) << c.path;
  }
}

TEST_F(HostFs, RelativePathsStartAtTheCurrentDirectoryAndNeverLeaveTheDrive) {
  MakeHostDir("work/sub");
  WriteHost("work/a.txt", "A");
  // This lands in base_, one level above the folder of C:, where a ".." too many would reach if it
  // were handed to the host as it stands.
  WriteHost("../outside.txt", "secret");
  ASSERT_EQ(fs_.ChangeDirectory("\\WORK"), 0);
  ASSERT_EQ(fs_.ChangeDirectory("SUB"), 0);
  EXPECT_EQ(Cwd(), "WORK\\SUB");
  EXPECT_EQ(ReadDos("..\\A.TXT"), "A");
  EXPECT_EQ(ReadDos("C:..\\A.TXT"), "A");
  // From WORK\SUB two of the ".." lead to the root and the third stays there. The name is then
  // looked up in the root, which gives error 2, file not found, rather than the host file above
  // the drive.
  EXPECT_EQ(ReadDos("..\\..\\..\\OUTSIDE.TXT"), "<error 2>");
  EXPECT_EQ(fs_.CurrentHostDirectory(), Host("work/sub"));
}

TEST_F(HostFs, EachDriveKeepsItsOwnDirectory) {
  const std::string d = base_ + "/d";
  ASSERT_EQ(mkdir(d.c_str(), 0777), 0);
  ASSERT_EQ(mkdir((d + "/tools").c_str(), 0777), 0);
  MakeHostDir("work");
  fs_.MapDrive('D', d);
  ASSERT_EQ(fs_.ChangeDirectory("\\WORK"), 0);
  ASSERT_EQ(fs_.ChangeDirectory("D:\\TOOLS"), 0);
  EXPECT_EQ(fs_.CurrentDrive(), 2) << "3Bh on another drive leaves the current drive";
  EXPECT_EQ(Cwd(0), "WORK");
  EXPECT_EQ(Cwd(3), "WORK");
  EXPECT_EQ(Cwd(4), "TOOLS");
  fs_.SetCurrentDrive(3);
  EXPECT_EQ(Cwd(0), "TOOLS");
  // Selecting a drive that is not mapped is ignored without an error, so D:, number 3, stays
  // current. Asking for the directory of such a drive does fail: 8 is H: in that numbering, and 27
  // lies past Z:.
  fs_.SetCurrentDrive(7);  // H: is not mapped
  EXPECT_EQ(fs_.CurrentDrive(), 3);
  EXPECT_EQ(Cwd(8), "<error 15>");
  EXPECT_EQ(Cwd(27), "<error 15>");
}

TEST_F(HostFs, CurrentDirectoryNeverGrowsPast63Bytes) {
  std::string rel, dos;
  for (int i = 0; i < 7; ++i) {  // 7 levels of "DIR0000N" = 62 bytes with separators
    rel += (i ? "/" : "") + std::string("dir0000") + char('0' + i);
  }
  MakeHostDir(rel + "/deeper");
  ASSERT_EQ(fs_.ChangeDirectory(("\\" + rel).c_str()), 0);
  EXPECT_EQ(Cwd().size(), 62u);
  // The new path would have 62 + 1 + 6 = 69 bytes, more than the 63 that 47h can return. The
  // change is refused as a path not found although the folder exists, and the old directory stays.
  EXPECT_EQ(fs_.ChangeDirectory("DEEPER"), -plat::kErrPathNotFound);
  EXPECT_EQ(Cwd().size(), 62u);
}

TEST_F(HostFs, AHostFolderDeeperThanDosCanNameIsKeptAndShownByItsEnd) {
  std::string rel;
  for (int i = 0; i < 9; ++i) rel += (i ? "/" : "") + std::string("dir0000") + char('0' + i);
  MakeHostDir(rel);
  ASSERT_EQ(fs_.SetCurrentFromHost(Host(rel)), 0) << "the process is there already";
  // The full path has 9 x 8 letters and 8 separators, 80 bytes. Whole names are dropped from the
  // front until the rest fits behind the dots: six levels make 3 + 6 x 9 = 57 bytes, while seven
  // would make 66, over the limit of 63.
  EXPECT_EQ(Cwd(), "...\\DIR00003\\DIR00004\\DIR00005\\DIR00006\\DIR00007\\DIR00008");
  EXPECT_LE(Cwd().size(), 63u);
  EXPECT_EQ(fs_.CurrentHostDirectory(), Host(rel));
  EXPECT_EQ(WriteDos("HERE.TXT", "deep"), 0);
  EXPECT_EQ(ReadHost(rel + "/HERE.TXT"), "deep") << "relative names resolve in the deep folder";
}

TEST_F(HostFs, SetCurrentFromHostShowsDosNames) {
  MakeHostDir("Program Files/tools");
  ASSERT_EQ(fs_.SetCurrentFromHost(Host("Program Files/tools")), 0);
  EXPECT_EQ(fs_.CurrentDrive(), 2);
  EXPECT_EQ(Cwd(), "PROGRA~1\\TOOLS");
  EXPECT_EQ(fs_.CurrentHostDirectory(), Host("Program Files/tools"));
  // base_ is the parent of the folder of C: and so belongs to no drive. The refusal must leave the
  // directory set before in place, which the next line checks.
  EXPECT_EQ(fs_.SetCurrentFromHost(base_), -plat::kErrPathNotFound) << "outside every drive";
  EXPECT_EQ(Cwd(), "PROGRA~1\\TOOLS");
}

// The current folder is the host folder itself: what happens to the names
// around it (siblings made or removed, the folder renamed or removed) never
// makes another folder the current one.
TEST_F(HostFs, TheCurrentFolderStaysWhatItIsWhateverHappensAroundIt) {
  // In host order alpha, beta and gamma get PROJEC~1, ~2 and ~3. Once alpha is gone, ~2 means
  // gamma, so a current directory kept as DOS text would send the write below into gamma's build
  // folder.
  for (const char* p : {"p/project-alpha/build", "p/project-beta/build", "p/project-gamma/build"})
    MakeHostDir(p);
  ASSERT_EQ(fs_.ChangeDirectory("\\P\\PROJEC~2"), 0);
  EXPECT_EQ(Cwd(), "P\\PROJEC~2");
  ASSERT_EQ(system(("rm -rf '" + Host("p/project-alpha") + "'").c_str()), 0);
  EXPECT_EQ(Cwd(), "P\\PROJEC~1") << "beta's alias moved up; the folder did not change";
  EXPECT_EQ(WriteDos("BUILD\\OUT.TXT", "beta"), 0);
  EXPECT_EQ(ReadHost("p/project-beta/build/OUT.TXT"), "beta");
  EXPECT_FALSE(HostExists("p/project-gamma/build/OUT.TXT"));
  EXPECT_EQ(fs_.CurrentHostDirectory(), Host("p/project-beta"));

  ASSERT_EQ(rename(Host("p/project-beta").c_str(), Host("p/renamed").c_str()), 0);
  EXPECT_EQ(Cwd(), "P\\RENAMED") << "a renamed folder shows its new name";
  EXPECT_EQ(WriteDos("NEW.TXT", "here"), 0);
  EXPECT_EQ(ReadHost("p/renamed/NEW.TXT"), "here");
  // With beta renamed, PROJEC~1 is now gamma. The path goes up to P, down into gamma's BUILD, up
  // twice to P again and then into RENAMED, so it comes out right only if the first ".." finds the
  // current parent of the moved folder.
  EXPECT_EQ(ReadDos("..\\PROJEC~1\\BUILD\\..\\..\\RENAMED\\NEW.TXT"), "here")
      << "\"..\" leads to the parent the folder has now";

  ASSERT_EQ(system(("rm -rf '" + Host("p/renamed") + "'").c_str()), 0);
  MakeHostDir("p/renamed");  // a new folder under the old name is another folder
  EXPECT_EQ(Cwd(), "P\\RENAMED") << "a removed folder shows the last path it had";
  EXPECT_EQ(fs_.CurrentDrive(), 2);
  // The folder that was current no longer exists, and the one now under its name is not the same
  // one. Creating must fail here instead of falling back to the old path or to the root; only the
  // explicit change of directory below enters the new folder.
  EXPECT_EQ(fs_.Create("LOST.TXT"), -plat::kErrFileNotFound);
  EXPECT_EQ(HostEntries("p/renamed"), 0) << "nothing lands in the new folder";
  EXPECT_EQ(HostEntries(""), 1) << "nor at the root";
  EXPECT_EQ(fs_.ChangeDirectory("\\P\\RENAMED"), 0);
  EXPECT_EQ(WriteDos("NEW.TXT", "new folder"), 0);
  EXPECT_EQ(ReadHost("p/renamed/NEW.TXT"), "new folder");
}

TEST_F(HostFs, ANewSiblingThatTakesTheAliasLeavesTheCurrentFolderAlone) {
  MakeHostDir("Long Folder Name");
  ASSERT_EQ(fs_.ChangeDirectory("\\LONGFO~1"), 0);
  MakeHostDir("Long Folder Aaa");  // sorts first: takes ~1
  EXPECT_EQ(Cwd(), "LONGFO~2");
  EXPECT_EQ(WriteDos("HIST.DAT", "h"), 0);
  EXPECT_EQ(ReadHost("Long Folder Name/HIST.DAT"), "h");
  EXPECT_EQ(HostEntries("Long Folder Aaa"), 0);
}

// Thousands of names that share a stem: each alias is the lowest free number,
// the stem shortened for longer numbers, no two alike, each opening its own
// file, and a real name that looks like an alias keeps it.
TEST_F(HostFs, ACrowdedFolderGivesEveryNameItsOwnAlias) {
  // The count is large enough for aliases with one to four digits, so that each shortening of the
  // stem from six letters down to three takes place.
  constexpr int kNames = 2500;
  for (int i = 1; i <= kNames; ++i) {
    char name[32];
    snprintf(name, sizeof name, "longfilename_%05d.txt", i);
    WriteHost(name, std::to_string(i));
  }
  WriteHost("LONGF~10.TXT", "real");
  WriteHost("longfxyzzy.txt", "other stem");
  const std::vector<DosFs::Entry> entries = DosFs::List(root_);
  ASSERT_EQ(entries.size(), kNames + 2u);
  std::set<std::string> seen;
  for (const DosFs::Entry& e : entries) EXPECT_TRUE(seen.insert(e.dos).second) << e.dos;
  // Names 1 to 9 get their own number. Number 10 would be LONGF~10.TXT, which a real file holds,
  // so name 10 takes 11 and each later name is one ahead: 98 gets 99, 99 gets 100, 2500 gets 2501.
  // The file with the other stem starts again at 1, since LONGFX~1 is free.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"longfilename_00001.txt", "LONGFI~1.TXT"}, {"longfilename_00009.txt", "LONGFI~9.TXT"},
      {"longfilename_00010.txt", "LONGF~11.TXT"}, {"longfilename_00098.txt", "LONGF~99.TXT"},
      {"longfilename_00099.txt", "LONG~100.TXT"}, {"longfilename_00998.txt", "LONG~999.TXT"},
      {"longfilename_00999.txt", "LON~1000.TXT"}, {"longfilename_02500.txt", "LON~2501.TXT"},
      {"longfxyzzy.txt", "LONGFX~1.TXT"},         {"LONGF~10.TXT", "LONGF~10.TXT"},
  };
  for (const auto& [host, dos] : expected) {
    EXPECT_EQ(DosFs::DosNameOf(root_, host), dos) << host;
    // The prefix "longfilename_" has 13 characters, so the five digits start at index 13. stoi
    // drops their leading zeros, which gives the text that was written into the file.
    EXPECT_EQ(ReadDos(dos), host == "LONGF~10.TXT" ? "real"
                            : host == "longfxyzzy.txt"
                                ? "other stem"
                                : std::to_string(std::stoi(host.substr(13, 5))))
        << dos;
  }
}

// A folder that has not changed for a while is read once; a change is seen
// at the next lookup.
TEST_F(HostFs, AnUnchangedFolderIsReadOnceAndAChangeIsSeen) {
  MakeHostDir("old");
  WriteHost("old/some long name.txt", "1");
  // The modification times are set back an hour so that the folders count as settled without any
  // waiting. This has to come after the files are written, since adding a name renews the folder's
  // time. The root is set back as well because the lookup passes through it.
  const timespec hourAgo[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, Host("old").c_str(), hourAgo, 0), 0);
  ASSERT_EQ(utimensat(AT_FDCWD, root_.c_str(), hourAgo, 0), 0);
  EXPECT_EQ(ReadDos("\\OLD\\SOMELO~1.TXT"), "1");
  // The count is taken only after the first lookup, which may have to read the folders. The
  // lookups that follow must leave it unchanged.
  const long reads = hostfs::FolderReads();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(ReadDos("\\OLD\\SOMELO~1.TXT"), "1");
  EXPECT_EQ(hostfs::FolderReads(), reads) << "the settled folder came from the cache";
  WriteHost("old/some long aaa.txt", "2");  // sorts first: takes ~1
  EXPECT_EQ(ReadDos("\\OLD\\SOMELO~1.TXT"), "2");
  EXPECT_EQ(ReadDos("\\OLD\\SOMELO~2.TXT"), "1");
}

// ---- Directory search ---------------------------------------------------------

// Every name a search finds, in order, with "/" after a folder's.
std::string Found(DosFs& fs, const char* pattern, uint8_t attributes) {
  plat::FindData d;
  std::string names;
  // Any result other than 0 ends the loop, so a pattern without a match and a folder that does not
  // exist both give "". The test below checks their error codes separately for this reason.
  for (int r = fs.FindFirst(pattern, attributes, &d); r == 0; r = fs.FindNext(&d)) {
    names += std::string(d.name) + ((d.attribute & plat::kAttrDirectory) ? "/ " : " ");
  }
  return names;
}

TEST_F(HostFs, SearchesMatchAsDosMatchesEightThreeNames) {
  MakeHostDir("sub/inner");
  for (const char* f :
       {"a.txt", "ab.txt", "abc.doc", "readme", "long file name.txt", ".hidden", "sub/x.txt"})
    WriteHost(f, "x");
  // Neither the link that leads nowhere nor the pipe appears in any expected list: a search shows
  // files and folders, not other things the host can hold.
  ASSERT_EQ(symlink("nowhere", Host("dangling").c_str()), 0);
  ASSERT_EQ(mkfifo(Host("pipe").c_str(), 0600), 0);
  struct Case {
    const char* pattern;
    uint8_t attributes;
    std::string found;
  };
  // The attributes add to the ordinary files rather than select: asking for folders still lists
  // files. A name with a leading dot counts as hidden. "?" also matches nothing at the end of a
  // name, so "A?.*" finds A.TXT. "." and ".." appear in a subfolder but not in the root. The
  // results come in host order, which puts .hidden first.
  const std::vector<Case> cases = {
      {"*.*", 0, "A.TXT AB.TXT ABC.DOC LONGFI~1.TXT README "},
      {"*.*", plat::kAttrDirectory, "A.TXT AB.TXT ABC.DOC LONGFI~1.TXT README SUB/ "},
      {"*.*", plat::kAttrDirectory | plat::kAttrHidden,
       "HIDDEN~1 A.TXT AB.TXT ABC.DOC LONGFI~1.TXT README SUB/ "},
      {"*.TXT", 0, "A.TXT AB.TXT LONGFI~1.TXT "},
      {"?.TXT", 0, "A.TXT "},
      {"A?.*", 0, "A.TXT AB.TXT "},
      {"*", plat::kAttrDirectory, "README SUB/ "},  // no extension
      {"readme", 0, "README "},
      {"SUB\\*.*", plat::kAttrDirectory, "./ ../ INNER/ X.TXT "},
      {"C:\\SUB\\..\\*.DOC", 0, "ABC.DOC "},
      {"NONE.*", 0, ""},
      {"\\NOPE\\*.*", 0, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Found(fs_, c.pattern, c.attributes), c.found) << c.pattern;
  plat::FindData d;
  EXPECT_EQ(fs_.FindFirst("NONE.*", 0, &d), -plat::kErrNoMoreFiles);
  EXPECT_EQ(fs_.FindFirst("\\NOPE\\*.*", 0, &d), -plat::kErrPathNotFound);
  EXPECT_EQ(fs_.FindFirst("S*\\*.*", 0, &d), -plat::kErrPathNotFound) << "a wildcard folder";
}

// A Linux folder can hold names that differ only in case. A name given as
// the host spells it is that entry; any other spelling, and the aliases, go
// by the DOS names, which stay distinct: every name a search shows opens its
// own entry, and a folder is entered by its own name or by the one shown.
// Both ways a lookup is made: while the folders are new (from the disk) and
// once they have settled (from the kept listings).
TEST_F(HostFs, AnExactHostNameComesBeforeEveryOtherSpelling) {
  MakeHostDir("Sub");
  MakeHostDir("SUB");
  const std::vector<std::string> hosts = {"CASE.BIN", "Case.Bin", "case.bin", "Sub/in.txt",
                                          "SUB/in.txt"};
  for (const std::string& f : hosts) WriteHost(f, "content of " + f);
  struct Case {
    std::string dos, host;  // host: the file it opens
  };
  // Capitals sort before small letters, so CASE.BIN keeps its name while Case.Bin and case.bin
  // become CASE~1.BIN and CASE~2.BIN; likewise SUB keeps its name and Sub becomes SUB~1. "sub" is
  // no host name here, so it goes by the DOS name and means SUB.
  const std::vector<Case> cases = {
      {"CASE.BIN", "CASE.BIN"},
      {"Case.Bin", "Case.Bin"},
      {"case.bin", "case.bin"},
      {"cASE.bIN", "CASE.BIN"},  // no exact name: the DOS name's
      {"CASE~1.BIN", "Case.Bin"},
      {"case~2.bin", "case.bin"},
      {"Sub\\in.txt", "Sub/in.txt"},
      {"SUB\\in.txt", "SUB/in.txt"},
      {"sub\\in.txt", "SUB/in.txt"},
      {"SUB~1\\IN.TXT", "Sub/in.txt"},
      {"C:\\Sub\\..\\Sub\\in.txt", "Sub/in.txt"},
  };
  struct Folder {
    const char* dos;
    const char* shown;  // the current directory it makes
    const char* host;
  };
  const std::vector<Folder> folders = {{"Sub", "SUB~1", "Sub"},
                                       {"SUB~1", "SUB~1", "Sub"},
                                       {"SUB", "SUB", "SUB"},
                                       {"sub", "SUB", "SUB"}};
  const timespec hourAgo[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
  // The first pass works on folders just made. At its end their times are set back an hour, and
  // the second pass repeats the same checks on settled folders. NEW.TXT exists by then and is only
  // overwritten, which adds no name to the folders.
  for (const char* state : {"new", "settled"}) {
    for (const Case& c : cases)
      EXPECT_EQ(ReadDos(c.dos), "content of " + c.host) << state << " " << c.dos;
    EXPECT_EQ(Found(fs_, "*.*", plat::kAttrDirectory),
              "CASE.BIN CASE~1.BIN SUB/ SUB~1/ CASE~2.BIN ")
        << state;
    for (const std::string host : {"CASE.BIN", "Case.Bin", "case.bin"})
      EXPECT_EQ(ReadDos(DosFs::DosNameOf(root_, host)), "content of " + host) << state;
    for (const Folder& f : folders) {
      ASSERT_EQ(fs_.ChangeDirectory(f.dos), 0) << state << " " << f.dos;
      EXPECT_EQ(Cwd(), f.shown) << state << " " << f.dos;
      EXPECT_EQ(ReadDos("IN.TXT"), "content of " + std::string(f.host) + "/in.txt")
          << state << " " << f.dos;
      // The content is the spelling used to enter the folder, so reading it back through the host
      // shows which of the two folders received the file.
      EXPECT_EQ(WriteDos("NEW.TXT", f.dos), 0);
      EXPECT_EQ(ReadHost(std::string(f.host) + "/NEW.TXT"), f.dos) << state;
      ASSERT_EQ(fs_.ChangeDirectory("\\"), 0);
    }
    for (const char* dir : {"", "Sub", "SUB"})
      ASSERT_EQ(utimensat(AT_FDCWD, Host(dir).c_str(), hourAgo, 0), 0);
  }
}

TEST_F(HostFs, SearchesGiveSizeTimeAndAttributesAndRunSideBySide) {
  MakeHostDir("dir");
  WriteHost("ro.txt", std::string(300, 'r'));
  ASSERT_EQ(chmod(Host("ro.txt").c_str(), 0444), 0);
  tm local{};
  local.tm_year = 1991 - 1900;
  local.tm_mon = 2;
  local.tm_mday = 18;
  local.tm_hour = 9;
  local.tm_min = 5;
  local.tm_sec = 7;
  // A negative value lets mktime find out whether daylight saving time applied, so the hour stays
  // 9 in any time zone the test runs in.
  local.tm_isdst = -1;
  const timespec stamp[2] = {{mktime(&local), 0}, {mktime(&local), 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, Host("ro.txt").c_str(), stamp, 0), 0);
  plat::FindData d;
  ASSERT_EQ(fs_.FindFirst("RO.TXT", 0, &d), 0);
  EXPECT_EQ(d.attribute, plat::kAttrReadOnly | plat::kAttrArchive);
  EXPECT_EQ(d.size, 300u);
  // A DOS date holds the years since 1980 in the top seven bits, then four bits of month and five
  // of day: 1991 gives 11, and tm_mon 2 is March, month 3. The time below is packed the same way,
  // with 7 seconds halved to 3.
  EXPECT_EQ(d.date, (11 << 9) | (3 << 5) | 18);
  EXPECT_EQ(d.time, (9 << 11) | (5 << 5) | 3) << "seconds in two-second units";
  ASSERT_EQ(fs_.FindFirst("DIR", plat::kAttrDirectory, &d), 0);
  EXPECT_EQ(d.attribute, plat::kAttrDirectory);
  EXPECT_EQ(d.size, 0u);

  // Each search keeps its place in its own FindData, so two can run in turns. The second one
  // reaching its end must not move the first.
  plat::FindData first, second;
  ASSERT_EQ(fs_.FindFirst("*.*", plat::kAttrDirectory, &first), 0);
  ASSERT_EQ(fs_.FindFirst("*.TXT", 0, &second), 0);
  EXPECT_STREQ(first.name, "DIR");
  EXPECT_STREQ(second.name, "RO.TXT");
  ASSERT_EQ(fs_.FindNext(&first), 0);
  EXPECT_STREQ(first.name, "RO.TXT");
  EXPECT_EQ(fs_.FindNext(&second), -plat::kErrNoMoreFiles);
  EXPECT_EQ(fs_.FindNext(&first), -plat::kErrNoMoreFiles);
  EXPECT_EQ(fs_.FindNext(&first), -plat::kErrNoMoreFiles) << "and stays at the end";
}

// ---- Creating, opening, deleting --------------------------------------------

TEST_F(HostFs, CreateUsesTheNameAsTypedInUtf8) {
  MakeHostDir("work");
  EXPECT_EQ(WriteDos("\\WORK\\NEW.TXT", "new"), 0);
  EXPECT_EQ(ReadHost("work/NEW.TXT"), "new");
  EXPECT_EQ(WriteDos("\x93\xfa\x96\x7b.TXT", "jp"), 0);  // 日本.TXT
  EXPECT_EQ(ReadHost("\xe6\x97\xa5\xe6\x9c\xac.TXT"), "jp");
  EXPECT_EQ(WriteDos("\x95\x5c", "hyo"), 0);  // 表: its 5Ch byte is no separator
  EXPECT_EQ(ReadHost("\xe8\xa1\xa8"), "hyo");
}

TEST_F(HostFs, CreateOverAnExistingNameTruncatesThatFile) {
  WriteHost("readme.txt", "old and long");
  EXPECT_EQ(WriteDos("README.TXT", "new"), 0);
  EXPECT_EQ(ReadHost("readme.txt"), "new");
  EXPECT_EQ(HostEntries(""), 1) << "no second file beside it";
}

TEST_F(HostFs, CreateRefusesBadNamesAndFolders) {
  MakeHostDir("work");
  struct Case {
    std::string path;
    int result;
  };
  // A name that cannot be created counts as a path not found, not as a missing file: wildcards, a
  // plus sign, which 8.3 names do not allow, and half of a double-byte character. The name of an
  // existing folder is refused as access denied.
  const std::vector<Case> cases = {
      {"\\NOPE\\A.TXT", -plat::kErrPathNotFound}, {"A?B.TXT", -plat::kErrPathNotFound},
      {"A*.TXT", -plat::kErrPathNotFound},        {"A+B.TXT", -plat::kErrPathNotFound},
      {"A\x82", -plat::kErrPathNotFound},  // a lead byte without its second byte
      {"\\WORK", -plat::kErrAccessDenied},        {"X:\\A.TXT", -plat::kErrInvalidDrive},
  };
  for (const Case& c : cases) EXPECT_EQ(fs_.Create(c.path.c_str()), c.result) << c.path;
  EXPECT_EQ(HostEntries(""), 1) << "nothing created";
}

TEST_F(HostFs, NewFilesNeverTakeAnExistingNameAndPrivateOnesAreOwnerOnly) {
  // The mode of a new file depends on the umask, so it is fixed for the checks below: 0666 less
  // 022 gives the 0644 of the shared and the plain file, while the private one has to be 0600. The
  // test's process gets its old mask back after the files are made.
  const mode_t old = umask(022);
  WriteHost("hist.dat", "old");
  chmod(Host("hist.dat").c_str(), 0644);
  ASSERT_EQ(symlink("hist.dat", Host("link.dat").c_str()), 0);
  ASSERT_EQ(symlink("nowhere.dat", Host("dangling.dat").c_str()), 0);
  MakeHostDir("dir.dat");
  // A name is taken whatever stands under it: a file in either spelling, a link to a file, a link
  // that leads nowhere, a folder. The private and the shared form must refuse alike.
  for (const char* taken : {"HIST.DAT", "hist.dat", "LINK.DAT", "DANGLING.DAT", "DIR.DAT"}) {
    EXPECT_EQ(fs_.CreateNew(taken, true), -plat::kErrFileExists) << taken;
    EXPECT_EQ(fs_.CreateNew(taken, false), -plat::kErrFileExists) << taken;
  }
  int h = fs_.CreateNew("NEW.DAT", true);
  ASSERT_GE(h, 0);
  fs_.Close(h);
  h = fs_.CreateNew("SHARED.DAT", false);
  ASSERT_GE(h, 0);
  fs_.Close(h);
  h = fs_.Create("PLAIN.DAT");
  ASSERT_GE(h, 0);
  fs_.Close(h);
  umask(old);
  EXPECT_EQ(ReadHost("hist.dat"), "old");
  EXPECT_FALSE(HostExists("nowhere.dat")) << "a dangling link is not followed";
  struct stat st;
  ASSERT_EQ(stat(Host("hist.dat").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  ASSERT_EQ(stat(Host("NEW.DAT").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat(Host("SHARED.DAT").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  ASSERT_EQ(stat(Host("PLAIN.DAT").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(HostFs, ReadOnlyFilesRefuseEveryChange) {
  WriteHost("ro.txt", "keep");
  ASSERT_EQ(chmod(Host("ro.txt").c_str(), 0444), 0);
  EXPECT_EQ(fs_.Open("RO.TXT", plat::kOpenWrite), -plat::kErrAccessDenied);
  EXPECT_EQ(fs_.Open("RO.TXT", plat::kOpenReadWrite), -plat::kErrAccessDenied);
  EXPECT_EQ(fs_.Create("RO.TXT"), -plat::kErrAccessDenied);
  // On Linux, deleting or replacing a file depends on the permissions of its folder, not on those
  // of the file, so the host would allow this call and the Replace below. The refusal has to come
  // from DosFs itself.
  EXPECT_EQ(fs_.Delete("RO.TXT"), -plat::kErrAccessDenied);
  WriteHost("other.txt", "new");
  EXPECT_EQ(fs_.Replace("OTHER.TXT", "RO.TXT"), -plat::kErrAccessDenied);
  EXPECT_EQ(ReadDos("RO.TXT"), "keep");
}

TEST_F(HostFs, OpenReportsWhatIsMissing) {
  MakeHostDir("work");
  struct Case {
    std::string path;
    uint8_t access;
    int result;
  };
  // In the last row the file is missing as well, yet the result is the invalid access code: the
  // mode, where only 0 to 2 exist, is judged before the path. A wildcard here means a file not
  // found, whereas creating with one reports a path not found.
  const std::vector<Case> cases = {
      {"NOPE.TXT", plat::kOpenRead, -plat::kErrFileNotFound},
      {"\\NOPE\\A.TXT", plat::kOpenRead, -plat::kErrPathNotFound},
      {"\\WORK", plat::kOpenRead, -plat::kErrAccessDenied},
      {"Q:A.TXT", plat::kOpenRead, -plat::kErrInvalidDrive},
      {"A?.TXT", plat::kOpenRead, -plat::kErrFileNotFound},
      {"\\WORK\\X", 3, -hostfs::kErrInvalidAccess},
  };
  for (const Case& c : cases) EXPECT_EQ(fs_.Open(c.path.c_str(), c.access), c.result) << c.path;
}

TEST_F(HostFs, DeleteAndMakeDirectory) {
  WriteHost("a.txt", "A");
  MakeHostDir("work");
  EXPECT_EQ(fs_.Delete("A.TXT"), 0);
  EXPECT_FALSE(HostExists("a.txt"));
  EXPECT_EQ(fs_.Delete("A.TXT"), -plat::kErrFileNotFound);
  EXPECT_EQ(fs_.Delete("\\WORK"), -plat::kErrAccessDenied);
  EXPECT_EQ(fs_.MakeDirectory("\\WORK\\NEW"), 0);
  EXPECT_EQ(fs_.ChangeDirectory("\\WORK\\NEW"), 0);
  EXPECT_EQ(fs_.MakeDirectory("\\WORK"), -plat::kErrAccessDenied);
  EXPECT_EQ(fs_.MakeDirectory("\\NOPE\\NEW"), -plat::kErrPathNotFound);
}

TEST_F(HostFs, RenameMovesWithinADriveAndNeverOverwrites) {
  const std::string d = base_ + "/d";
  ASSERT_EQ(mkdir(d.c_str(), 0777), 0);
  fs_.MapDrive('D', d);
  MakeHostDir("work");
  WriteHost("a.txt", "A");
  WriteHost("b.txt", "B");
  EXPECT_EQ(fs_.Rename("A.TXT", "B.TXT"), -plat::kErrAccessDenied);
  EXPECT_EQ(fs_.Rename("A.TXT", "b.TXT"), -plat::kErrAccessDenied);
  EXPECT_EQ(fs_.Rename("NOPE.TXT", "C.TXT"), -plat::kErrFileNotFound);
  EXPECT_EQ(fs_.Rename("A.TXT", "\\NOPE\\C.TXT"), -plat::kErrPathNotFound);
  // Both drives lie in the same host file system, where a rename would work. The refusal follows
  // the DOS drives, not the host's devices.
  EXPECT_EQ(fs_.Rename("A.TXT", "D:\\A.TXT"), -hostfs::kErrNotSameDevice);
  EXPECT_EQ(ReadHost("a.txt"), "A");
  EXPECT_EQ(ReadHost("b.txt"), "B");
  EXPECT_EQ(fs_.Rename("A.TXT", "\\WORK\\C.TXT"), 0);
  EXPECT_FALSE(HostExists("a.txt"));
  EXPECT_EQ(ReadHost("work/C.TXT"), "A");
}

TEST_F(HostFs, ReplacePutsOneFileInThePlaceOfAnother) {
  WriteHost("hist.tmp", "new");
  WriteHost("hist.dat", "old");
  // The target keeps its host spelling: the new content is found under hist.dat, although the call
  // names HIST.DAT. Replace differs from Rename in exactly this, that an existing target is
  // allowed.
  EXPECT_EQ(fs_.Replace("HIST.TMP", "HIST.DAT"), 0);
  EXPECT_EQ(ReadHost("hist.dat"), "new");
  EXPECT_FALSE(HostExists("hist.tmp"));
  EXPECT_EQ(fs_.Replace("HIST.TMP", "HIST.DAT"), -plat::kErrFileNotFound);
  EXPECT_EQ(ReadHost("hist.dat"), "new");
  WriteHost("x.tmp", "x");
  EXPECT_EQ(fs_.Replace("X.TMP", "FRESH.DAT"), 0) << "the target need not exist";
  EXPECT_EQ(ReadHost("FRESH.DAT"), "x");
}

// ---- Handles ----------------------------------------------------------------

TEST_F(HostFs, ReadWriteSeekAndTruncate) {
  const int h = fs_.Create("F.TXT");
  ASSERT_EQ(h, 5) << "the first file handle after the five standard ones";
  EXPECT_EQ(fs_.Write(h, "hello world", 11), 11);
  EXPECT_EQ(fs_.Seek(h, 0, plat::kSeekStart), 0);
  char buffer[16] = {};
  EXPECT_EQ(fs_.Read(h, buffer, 5), 5);
  EXPECT_EQ(std::string(buffer, 5), "hello");
  EXPECT_EQ(fs_.Seek(h, 1, plat::kSeekCurrent), 6);
  EXPECT_EQ(fs_.Read(h, buffer, 16), 5);
  EXPECT_EQ(std::string(buffer, 5), "world");
  EXPECT_EQ(fs_.Read(h, buffer, 16), 0) << "end of file";
  // The file has 11 bytes, so 6 before the end is position 5. The empty write then cuts the file
  // there, which is why only "hello" is left at the end. The two refused seeks after it change
  // nothing in the file.
  EXPECT_EQ(fs_.Seek(h, -6, plat::kSeekEnd), 5);
  EXPECT_EQ(fs_.Write(h, "", 0), 0) << "a write of nothing sets the end of file here";
  EXPECT_EQ(fs_.Seek(h, -1, plat::kSeekStart), -plat::kErrFunction);
  EXPECT_EQ(fs_.Seek(h, 0, 3), -plat::kErrFunction);
  EXPECT_EQ(fs_.Close(h), 0);
  EXPECT_EQ(ReadHost("F.TXT"), "hello");
}

// A file's stamp changes when another program writes it or puts another
// file in its place, and stays while nothing happens.
TEST_F(HostFs, StampsShowAChangedOrReplacedFile) {
  WriteHost("a.txt", "first");
  const int h = fs_.Open("A.TXT", plat::kOpenRead);
  ASSERT_GE(h, 0);
  EXPECT_TRUE(fs_.HandleIsFile(h));
  plat::FileStamp opened, again, byName;
  ASSERT_EQ(fs_.StampOfHandle(h, &opened), 0);
  ASSERT_EQ(fs_.StampOfPath("a.txt", &byName), 0);
  EXPECT_EQ(opened.size, 5);
  EXPECT_TRUE(opened == byName);
  ASSERT_EQ(fs_.StampOfHandle(h, &again), 0);
  EXPECT_TRUE(opened == again) << "nothing happened";
  // The time is set a minute ahead so that it surely differs from the first stamp, even if both
  // writes fall into one tick of the host's clock.
  const timespec later[2] = {{time(nullptr) + 60, 0}, {time(nullptr) + 60, 0}};
  { std::ofstream(Host("a.txt"), std::ios::binary | std::ios::app) << "!"; }
  ASSERT_EQ(utimensat(AT_FDCWD, Host("a.txt").c_str(), later, 0), 0);
  ASSERT_EQ(fs_.StampOfHandle(h, &again), 0);
  EXPECT_EQ(again.size, 6);
  EXPECT_TRUE(opened != again);
  // The new file has the same five bytes as the first one had, so its size gives nothing away.
  // What must differ is the identity of the file, compared here with the stamp taken from the
  // handle at the start.
  WriteHost("b.txt", "first");
  ASSERT_EQ(rename(Host("b.txt").c_str(), Host("a.txt").c_str()), 0);
  ASSERT_EQ(fs_.StampOfPath("A.TXT", &byName), 0);
  EXPECT_NE(byName.file, opened.file) << "another file under the name";
  plat::FileStamp none;
  EXPECT_EQ(fs_.StampOfPath("NONE.TXT", &none), -plat::kErrFileNotFound);
  // A name that is something other than a file is refused as DOS refuses
  // to open a folder.
  MakeHostDir("dir");
  EXPECT_EQ(fs_.StampOfPath("DIR", &none), -plat::kErrAccessDenied);
  // Opening a pipe for reading normally waits until someone writes to it, so the stamp has to be
  // refused without such an open, or the test would hang here.
  ASSERT_EQ(mkfifo(Host("fifo").c_str(), 0644), 0);
  EXPECT_EQ(fs_.StampOfPath("FIFO", &none), -plat::kErrAccessDenied);
  EXPECT_EQ(fs_.StampOfHandle(99, &none), -plat::kErrBadHandle);
  fs_.Close(h);
  EXPECT_FALSE(fs_.HandleIsFile(h)) << "closed";
  EXPECT_FALSE(fs_.HandleIsFile(1)) << "standard output is a device";
}

TEST_F(HostFs, HandlesAreCheckedAndLimited) {
  WriteHost("f.txt", "data");
  char buffer[4];
  // 0, 1 and 4 are among the five standard handles, which do not count as files here. 19 is the
  // last number of the table but not open, and -1, 20 and 99 lie outside it.
  for (int bad : {-1, 0, 1, 4, 19, 20, 99}) {
    EXPECT_EQ(fs_.Read(bad, buffer, 4), -plat::kErrBadHandle) << bad;
    EXPECT_EQ(fs_.Write(bad, buffer, 4), -plat::kErrBadHandle) << bad;
    EXPECT_EQ(fs_.Close(bad), -plat::kErrBadHandle) << bad;
    EXPECT_EQ(fs_.Seek(bad, 0, plat::kSeekStart), -plat::kErrBadHandle) << bad;
  }
  std::vector<int> open;
  // The table has 20 handles and the five standard ones are taken, so 15 opens use up numbers 5 to
  // 19 and the next one fails. Opening the same file repeatedly takes a new handle each time.
  for (int i = 0; i < 15; ++i) open.push_back(fs_.Open("F.TXT", plat::kOpenRead));
  EXPECT_EQ(open.front(), 5);
  EXPECT_EQ(open.back(), 19);
  EXPECT_EQ(fs_.Open("F.TXT", plat::kOpenRead), -plat::kErrTooManyFiles);
  EXPECT_EQ(fs_.Create("G.TXT"), -plat::kErrTooManyFiles);
  EXPECT_EQ(fs_.Close(open[3]), 0);
  EXPECT_EQ(fs_.Close(open[3]), -plat::kErrBadHandle) << "closed twice";
  EXPECT_EQ(fs_.Open("F.TXT", plat::kOpenRead), open[3]) << "the freed handle is reused";
}

TEST_F(HostFs, AccessModesAreEnforcedPerHandle) {
  WriteHost("f.txt", "data");
  char buffer[4];
  // The two handles on the same file have positions of their own: after w has written two bytes, r
  // still reads from the start. It sees "DA" before w is closed, so the write may not be held back
  // in a buffer.
  const int r = fs_.Open("F.TXT", plat::kOpenRead);
  const int w = fs_.Open("F.TXT", plat::kOpenWrite);
  EXPECT_EQ(fs_.Write(r, "x", 1), -plat::kErrAccessDenied);
  EXPECT_EQ(fs_.Read(w, buffer, 4), -plat::kErrAccessDenied);
  EXPECT_EQ(fs_.Write(w, "DA", 2), 2);
  EXPECT_EQ(fs_.Read(r, buffer, 4), 4);
  EXPECT_EQ(std::string(buffer, 4), "DAta");
}

// ---- Faults -----------------------------------------------------------------

TEST_F(HostFs, DiskFullGivesShortWritesCountedOverAllFiles) {
  // The ten bytes are used up as 6 + 4: the second write stores only four of its six bytes and
  // reports that count. From then on writes to both files give 0. As in DOS, a full disk is a
  // short count and not an error code, so callers have to compare counts.
  fs_.faults.diskFullAfterBytes = 10;
  const int a = fs_.Create("A.TXT");
  EXPECT_EQ(fs_.Write(a, "123456", 6), 6);
  EXPECT_EQ(fs_.Write(a, "789012", 6), 4);
  EXPECT_EQ(fs_.Write(a, "x", 1), 0);
  const int b = fs_.Create("B.TXT");
  EXPECT_EQ(fs_.Write(b, "y", 1), 0);
  EXPECT_EQ(fs_.Close(a), 0);
  EXPECT_EQ(fs_.Close(b), 0);
  EXPECT_EQ(ReadHost("A.TXT"), "1234567890");
  EXPECT_EQ(ReadHost("B.TXT"), "");
}

TEST_F(HostFs, WriteErrorFailsTheWriteThatCrossesTheLimit) {
  // 6 + 6 would be 12, past the limit of 8, so the whole second write fails and stores and counts
  // nothing. The two bytes after it bring the total to exactly 8, which is still allowed; one more
  // fails again.
  fs_.faults.writeErrorAfterBytes = 8;
  const int a = fs_.Create("A.TXT");
  EXPECT_EQ(fs_.Write(a, "123456", 6), 6);
  EXPECT_EQ(fs_.Write(a, "789012", 6), -plat::kErrWriteFault);
  EXPECT_EQ(fs_.Write(a, "78", 2), 2);
  EXPECT_EQ(fs_.Write(a, "9", 1), -plat::kErrWriteFault);
  fs_.Close(a);
  EXPECT_EQ(ReadHost("A.TXT"), "12345678");
}

// Counted over every file and over the bytes read, not those asked for.
TEST_F(HostFs, ReadErrorFailsTheReadThatCrossesTheLimit) {
  WriteHost("a.txt", "0123456789");
  WriteHost("b.txt", "abc");
  // Four bytes come from A.TXT and three from B.TXT, though four were asked for, so the total is
  // 7. Reading two more would make 9 and fails; reading one makes exactly 8 and succeeds.
  fs_.faults.readErrorAfterBytes = 8;
  char buffer[16];
  const int a = fs_.Open("A.TXT", plat::kOpenRead);
  const int b = fs_.Open("B.TXT", plat::kOpenRead);
  EXPECT_EQ(fs_.Read(a, buffer, 4), 4);
  EXPECT_EQ(fs_.Read(b, buffer, 4), 3);
  EXPECT_EQ(fs_.Read(b, buffer, 1), 0) << "at its end: 7 bytes read so far";
  EXPECT_EQ(fs_.Read(a, buffer, 2), -plat::kErrReadFault);
  EXPECT_EQ(fs_.Read(a, buffer, 1), 1);
  EXPECT_EQ(buffer[0], '4') << "the failed read moved nothing";
  EXPECT_EQ(fs_.Read(a, buffer, 1), -plat::kErrReadFault);
  fs_.Close(a);
  fs_.Close(b);
}

TEST_F(HostFs, ReadCreateCloseAndRenameFaults) {
  WriteHost("a.txt", "A");
  WriteHost("b.txt", "B");
  hostfs::FaultPlan plan;
  plan.readError = true;
  plan.createRefused = true;
  plan.closeError = true;
  plan.renameError = true;
  fs_.faults = plan;
  char buffer[4];
  const int r = fs_.Open("A.TXT", plat::kOpenRead);
  ASSERT_GE(r, 0) << "opening is not creating";
  EXPECT_EQ(fs_.Read(r, buffer, 4), -plat::kErrReadFault);
  EXPECT_EQ(fs_.Close(r), 0) << "closing a file not written to succeeds";
  EXPECT_EQ(fs_.Create("NEW.TXT"), -plat::kErrAccessDenied);
  EXPECT_EQ(fs_.CreateNew("NEW.TXT", true), -plat::kErrAccessDenied);
  EXPECT_FALSE(HostExists("NEW.TXT"));
  EXPECT_EQ(fs_.Rename("A.TXT", "C.TXT"), -plat::kErrAccessDenied);
  EXPECT_EQ(fs_.Replace("A.TXT", "B.TXT"), -plat::kErrAccessDenied);
  EXPECT_EQ(ReadHost("a.txt"), "A");
  EXPECT_EQ(ReadHost("b.txt"), "B");
  // Opening an existing file for writing is not held back by createRefused. One byte is written
  // first, because the close error only strikes a handle that has been written to, as the close of
  // r above shows.
  const int w = fs_.Open("A.TXT", plat::kOpenWrite);
  EXPECT_EQ(fs_.Write(w, "Z", 1), 1);
  EXPECT_EQ(fs_.Close(w), -plat::kErrWriteFault);
  EXPECT_EQ(fs_.Close(w), -plat::kErrBadHandle) << "the handle is gone even so";
}

// The full name of a file, for a program that rewrites it through a scratch
// file beside it: a link of the user's own is followed to where it leads
// (to a file still to be made, spelt as the link spells it); a link of
// another user's is not (root only can make one here).
TEST_F(HostFs, TrueNamesFollowTheUsersOwnLinks) {
  MakeHostDir("work");
  WriteHost("a.txt", "A");
  WriteHost("work/b.txt", "B");
  WriteHost("work/long name.txt", "L");
  ASSERT_EQ(symlink("work/b.txt", Host("link.txt").c_str()), 0);
  ASSERT_EQ(symlink("work/made.txt", Host("new.txt").c_str()), 0);
  ASSERT_EQ(symlink("work/b.txt", Host("other.txt").c_str()), 0);
  // Only root can give a link away. Otherwise it stays the user's own link and is followed, so the
  // last row below expects a different name depending on this flag.
  const bool otherOwner = geteuid() == 0 && lchown(Host("other.txt").c_str(), 65534, 65534) == 0;
  struct Case {
    std::string path, full;
  };
  // Whatever exists is given by its DOS name, so "long name.txt" comes back as LONGNA~1.TXT. A
  // file still to be made has no such name yet and keeps the spelling of the request or of the
  // link.
  const std::vector<Case> cases = {
      {"A.TXT", "C:\\A.TXT"},
      {"work\\..\\a.txt", "C:\\A.TXT"},
      {"C:\\WORK\\long name.txt", "C:\\WORK\\LONGNA~1.TXT"},
      {"LINK.TXT", "C:\\WORK\\B.TXT"},
      {"new.txt", "C:\\WORK\\made.txt"},  // a link that leads nowhere yet
      {"NOTYET.TXT", "C:\\NOTYET.TXT"},
      {"OTHER.TXT", otherOwner ? "C:\\OTHER.TXT" : "C:\\WORK\\B.TXT"},
  };
  for (const Case& k : cases) {
    char out[128] = {};
    EXPECT_EQ(fs_.TrueName(k.path.c_str(), out, sizeof out), 0) << k.path;
    EXPECT_EQ(std::string(out), k.full) << k.path;
  }
  char small[8];
  // C:\WORK\B.TXT needs 13 bytes and a final zero. A buffer that is too small gives an error
  // rather than a cut name, which could be the name of another file.
  EXPECT_EQ(fs_.TrueName("WORK\\B.TXT", small, sizeof small), -plat::kErrPathNotFound);
  char out[128];
  EXPECT_EQ(fs_.TrueName("NOPE\\A.TXT", out, sizeof out), -plat::kErrPathNotFound);
}

// Only a file that FileCreateNewPrivate could have made under exactly that
// name goes: owner-only, the user's, not a link, spelt as asked.
TEST_F(HostFs, DeletePrivateRemovesOnlyAPrivateFileOfThatVeryName) {
  struct Case {
    const char* name;
    std::string host;  // made in the folder, then deleted as "SCRATCH.$$T"
    int mode;          // 0: a folder; -1: a link to "a.txt"
    bool deleted;
  };
  // Each refused row differs from the first in one point only, so that each condition is tested by
  // itself.
  const std::vector<Case> cases = {
      {"a scratch file of the user's", "SCRATCH.$$T", 0600, true},
      {"another mode", "SCRATCH.$$T", 0644, false},
      {"another spelling", "scratch.$$t", 0600, false},
      {"a link", "SCRATCH.$$T", -1, false},
      {"a folder", "SCRATCH.$$T", 0, false},
  };
  for (const Case& k : cases) {
    WriteHost("a.txt", "A");
    // The link's target is made owner-only as well, so the link cannot be refused for the target's
    // mode: being a link has to be reason enough.
    chmod(Host("a.txt").c_str(), 0600);
    if (k.mode == 0) {
      MakeHostDir(k.host);
    } else if (k.mode < 0) {
      ASSERT_EQ(symlink("a.txt", Host(k.host).c_str()), 0);
    } else {
      WriteHost(k.host, "x");
      chmod(Host(k.host).c_str(), static_cast<mode_t>(k.mode));
    }
    EXPECT_EQ(fs_.DeletePrivate("SCRATCH.$$T") == 0, k.deleted) << k.name;
    // For the link this check follows through to a.txt, which is why the content of a.txt is
    // compared separately below. What is left is then removed, since the next case makes an entry
    // of the same DOS name.
    EXPECT_EQ(HostExists(k.host), !k.deleted) << k.name;
    EXPECT_EQ(ReadHost("a.txt"), "A") << k.name;
    (void)!system(("rm -rf '" + Host(k.host) + "'").c_str());
  }
}

}  // namespace
