// tovani on the files people have: a file it may read but not write is
// shown, marked, and never patched; a name that is no file says so; and the
// write-back asks before it writes into a file another program changed,
// replaced, deleted or made read-only since it was opened, writing then
// only the bytes entered, or the whole file to a name that leads nowhere,
// or nothing into a file it may not write.
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tovani_fixture.h"

namespace tovani_test {
namespace {

const std::string kOpen = "a.bin" + kCr;
const std::string kData = NumberedBlocks(2, 40);  // 552 bytes
const std::string kReadOnly = "READ ONLY FILE";
const std::string kChanged = "FILE CHANGED SINCE OPENED!  W:WRITE ANYWAY  D:DROP PATCHES";

TEST(TovaniFiles, AReadOnlyFileIsShownMarkedAndNeverPatched) {
  Folder f;
  f.Write("A.BIN", kData);
  chmod((f.path() + "/A.BIN").c_str(), 0444);
  // Shown, with the mark after the mode indicator.
  sim::Result r = sim::Run(f.Setup(kOpen));
  EXPECT_EQ(r.screen.Row(3).substr(0, 10), "00   01 01") << r.screen.Dump();
  EXPECT_EQ(r.screen.Row(1).substr(70), "漢字 R/O");
  // P says so on row 25 until a key, and the dump goes on.
  r = sim::Run(f.Setup(kOpen + "p"));
  EXPECT_EQ(r.screen.Row(25), kReadOnly) << r.screen.Dump();
  r = sim::Run(f.Setup(kOpen + "px" + kDown));
  EXPECT_EQ(r.screen.Row(25), "");
  EXPECT_EQ(r.screen.Row(3).substr(0, 10), "00   02 02") << "x was taken by the message";
  // E says so too, and leaves the file; nothing is written.
  r = sim::Run(f.Setup(kOpen + "e"));
  EXPECT_EQ(r.screen.Row(25), kReadOnly);
  r = sim::Run(f.Setup(kOpen + "ex"));
  EXPECT_NE(r.screen.Row(5).find("ワイルド文字"), std::string::npos) << "back at the selection\n"
                                                                     << r.screen.Dump();
  EXPECT_EQ(f.Read("A.BIN"), kData);
  // Colour settings redraw row 1 with the mark.
  r = sim::Run(f.Setup(kOpen + "kc" + kCr));
  EXPECT_EQ(r.screen.Row(1).substr(70), "漢字 R/O");
}

TEST(TovaniFiles, NamesThatAreNoFiles) {
  Folder f;
  f.MakeFolder("DIR");
  ASSERT_EQ(mkfifo((f.path() + "/PIPE").c_str(), 0644), 0);
  for (const std::string name : {"dir", "pipe"}) {
    const sim::Result r = sim::Run(f.Setup(name + kCr));
    EXPECT_EQ(r.failure, "keys exhausted") << name;
    EXPECT_EQ(r.screen.Row(2), "NOT A FILE") << name << "\n" << r.screen.Dump();
  }
}

// A file opened, a patch of two bytes kept (41 42 at 10h of block 1), then
// `change` done by another program, then E as the command loop does it
// (with `keys` at the question and after it). The report: how the
// write-back ended, and the blocks still stored.
struct Changed {
  Folder folder;
  Reported result;
  Changed(const std::function<void(const std::string&)>& change, const std::string& keys,
          const hostfs::FaultPlan& faults = {}) {
    folder.Write("A.BIN", kData);
    const std::string path = folder.path() + "/A.BIN";
    sim::Setup s = folder.Setup(kRight + kRight + kRight + kRight + kRight + kRight + kRight +
                                kRight + kRight + kRight + kRight + kRight + kRight + kRight +
                                kRight + kRight + "4142" + kEsc + kEsc + "y" + keys);
    s.faults = faults;
    result = RunReported(s, [&change, &path] {
      using namespace tovani;
      CurrentFileState& f = CurrentFile;
      f.handle = plat::FileOpen("A.BIN", plat::kOpenReadWrite);
      for (int i = 0; i < 6; ++i) f.FullPath[i] = "A.BIN"[i];
      for (int i = 0; i < 6; ++i) f.name[i] = "A.BIN"[i];
      plat::StampOfHandle(f.handle, &f.stamp);
      EmptyPatchStore();
      LoadBlock(f.handle, 1, f.buffer);
      PatchCommand(f.handle, f.buffer, 1);
      change(path);
      const WriteBack w = WriteBackPatches();
      if (f.handle >= 0) plat::FileClose(f.handle);
      Report(w == WriteBack::kWritten   ? "written"
             : w == WriteBack::kDropped ? "dropped"
                                        : "kept " + std::to_string(PatchStore.count));
    });
  }
  std::string File() const { return folder.Read("A.BIN"); }
  // The message row 25 showed until a key.
  bool Said(const std::string& message) const {
    return result.console.find(message) != std::string::npos;
  }
};

std::string With(std::string data, size_t offset, const std::string& bytes) {
  return data.replace(offset, bytes.size(), bytes);
}

void ChangeByte(const std::string& path) {
  FILE* other = fopen(path.c_str(), "r+b");
  fseek(other, 0x30, SEEK_SET);
  fputc('X', other);
  fclose(other);
}

void Append(const std::string& path) {
  FILE* other = fopen(path.c_str(), "ab");
  fputs("appended", other);
  fclose(other);
}

// As editors and rsync save: a new file renamed over the name.
void Replace(const std::string& path) {
  const std::string fresh = path + ".new";
  FILE* other = fopen(fresh.c_str(), "wb");
  fputs(std::string(600, 'N').c_str(), other);
  fclose(other);
  rename(fresh.c_str(), path.c_str());
}

void Delete(const std::string& path) {
  chmod(path.c_str(), 0640);
  unlink(path.c_str());
}

void MakeReadOnly(const std::string& path) { chmod(path.c_str(), 0444); }

// A file of another program, not to be written, put in the place of the
// name.
void ReplaceByReadOnly(const std::string& path) {
  Replace(path);
  chmod(path.c_str(), 0444);
}

TEST(TovaniFiles, TheWriteBackAsksWhenAnotherProgramChangedTheFile) {
  const std::string patched = With(kData, 0x10, "AB");
  const std::string cannot = "CANNOT WRITE A.BIN  NOT WRITTEN (KEPT): 1";
  // Unchanged: no question, the patch is written.
  {
    const Changed c([](const std::string&) {}, "");
    EXPECT_EQ(c.File(), patched);
    EXPECT_FALSE(c.Said(kChanged));
    EXPECT_EQ(c.result.report, "written");
  }
  const struct {
    const char* what;
    void (*change)(const std::string&);
    std::string dropped, written;  // the file after D, after W
    std::string message;           // what W says on row 25 ("": nothing, it writes)
  } cases[] = {
      {"a byte changed", ChangeByte, With(kData, 0x30, "X"), With(patched, 0x30, "X"), ""},
      {"bytes appended", Append, kData + "appended", patched + "appended", ""},
      {"the file replaced", Replace, std::string(600, 'N'), With(std::string(600, 'N'), 0x10, "AB"),
       ""},
      {"the file deleted", Delete, "<missing>", patched, ""},
      {"made read-only", MakeReadOnly, kData, kData, cannot},
      {"replaced by a read-only file", ReplaceByReadOnly, std::string(600, 'N'),
       std::string(600, 'N'), cannot},
  };
  for (const auto& k : cases) {
    // Any other key: a beep and the question again; D drops the patch.
    const Changed dropped(k.change, "xd");
    EXPECT_TRUE(dropped.Said(kChanged)) << k.what;
    EXPECT_EQ(dropped.result.screen.Bells(), 1) << k.what;
    EXPECT_EQ(dropped.result.screen.Row(25), "") << k.what << ": the question is gone";
    EXPECT_EQ(dropped.result.report, "dropped") << k.what;
    EXPECT_EQ(dropped.File(), k.dropped) << k.what;
    // W writes the two bytes entered, into the file the name leads to, or
    // the whole file to the name that leads nowhere; or says that it cannot
    // and keeps the patch.
    const Changed written(k.change, "wx");
    EXPECT_EQ(written.File(), k.written) << k.what;
    if (k.message.empty()) {
      EXPECT_EQ(written.result.report, "written") << k.what << "\n"
                                                  << Visible(written.result.console);
    } else {
      EXPECT_TRUE(written.Said(k.message)) << k.what << "\n" << Visible(written.result.console);
      EXPECT_EQ(written.result.report, "kept 1") << k.what;
    }
    // Without W or D nothing is written.
    const Changed waiting(k.change, "");
    EXPECT_EQ(waiting.result.result.failure, "keys exhausted") << k.what;
    EXPECT_EQ(waiting.result.screen.Row(25), kChanged) << k.what;
    EXPECT_EQ(waiting.File(), k.dropped) << k.what;
  }
}

// W onto the name of a deleted file makes a new file as private as the old
// one was, and only when the disk has room for all of it.
TEST(TovaniFiles, TheWholeFileToADeletedName) {
  const std::string patched = With(kData, 0x10, "AB");
  const Changed whole(Delete, "w");
  EXPECT_EQ(whole.File(), patched);
  struct stat st {};
  ASSERT_EQ(stat((whole.folder.path() + "/A.BIN").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  hostfs::FaultPlan full;
  full.diskFullAfterBytes = static_cast<long>(kData.size()) - 1;
  const Changed none(Delete, "wx", full);
  EXPECT_TRUE(none.Said("DISK FULL!  NOT WRITTEN (KEPT): 1")) << Visible(none.result.console);
  EXPECT_EQ(none.result.report, "kept 1");
  EXPECT_EQ(none.File(), "<missing>") << "no part of a copy is left";
  hostfs::FaultPlan broken;
  broken.writeErrorAfterBytes = 300;
  const Changed half(Delete, "wx", broken);
  EXPECT_TRUE(half.Said("WRITE ERROR  NOT WRITTEN (KEPT): 1")) << Visible(half.result.console);
  EXPECT_EQ(half.File(), "<missing>");
}

}  // namespace
}  // namespace tovani_test
