// build/host/rekoma's current folder on a Linux file system that other
// programs change while it runs: siblings made and removed, the folder
// itself renamed or removed, a start in a folder that is gone, and a
// command interpreter named without a path.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "host_session.h"

namespace host_test {
namespace {

const std::string kRekoma = REKOMA_PROGRAM;
const std::string kHistory = "打鍵履歴.$$$";
const std::string kQuitMessage = "コマンド履歴をファイルに保存せずに終了しました";

bool Exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

// A name no other test uses, for files that must not appear anywhere.
std::string UniqueName(const char* what) {
  return std::string(what) + "-" + std::to_string(getpid()) + "-" + std::to_string(rand());
}

// Removing a sibling renumbers the aliases: the commands still run in the
// folder rekoma is in, never in the sibling that took its old alias.
TEST(RekomaFoldersOnLinux, ASiblingRemovedMidSessionLeavesTheCommandsInTheirFolder) {
  TempFolder dir;
  for (const char* p : {"project-alpha", "project-beta", "project-gamma"}) {
    dir.MakeFolder(p);
    dir.MakeFolder(std::string(p) + "/build");
    dir.Write(std::string(p) + "/build/out.o", "object");
  }
  const std::string beta = dir.path() + "/project-beta";
  const PipeResult p = RunWithPipes(Launch{{kRekoma}, beta, {}},
                                    "rm -rf ../project-alpha\rrm -rf build\rpwd\rQUIT\r");
  EXPECT_EQ(p.status, 0);
  EXPECT_FALSE(Exists(beta + "/build")) << Visible(p.output);
  EXPECT_TRUE(Exists(dir.path() + "/project-gamma/build/out.o")) << "the sibling is untouched";
  EXPECT_NE(p.output.find("\n" + beta + "\n"), std::string::npos) << Visible(p.output);
  EXPECT_NE(p.output.find(dir.dosPath() + "\\PROJEC~2>rm -rf ../project-alpha"), std::string::npos)
      << Visible(p.output);
  EXPECT_NE(p.output.find(dir.dosPath() + "\\PROJEC~1>rm -rf build"), std::string::npos)
      << "the prompt shows the alias the folder has now\n"
      << Visible(p.output);
}

// A new sibling that sorts first takes the alias of the current folder: the
// history still goes into the current folder.
TEST(RekomaFoldersOnLinux, ANewSiblingThatTakesTheAliasLeavesLogoutInItsFolder) {
  TempFolder dir;
  dir.MakeFolder("Long Folder Name");
  const std::string here = dir.path() + "/Long Folder Name";
  const PipeResult p =
      RunWithPipes(Launch{{kRekoma}, here, {}}, "mkdir \"../Long Folder Aaa\"\rpwd\rLO\r");
  EXPECT_EQ(p.status, 0);
  EXPECT_NE(p.output.find("\n" + here + "\n"), std::string::npos) << Visible(p.output);
  EXPECT_NE(p.output.find(dir.dosPath() + "\\LONGFO~2>pwd"), std::string::npos)
      << Visible(p.output);
  EXPECT_TRUE(Exists(here + "/" + kHistory)) << Visible(p.output);
  EXPECT_FALSE(Exists(dir.path() + "/Long Folder Aaa/" + kHistory));
}

// Another program renames the current folder, then removes it: commands run
// in it as it is now, and nothing is ever run in "/" or elsewhere. (";"
// would split a line into commands of their own: "&&" keeps one.)
TEST(RekomaFoldersOnLinux, TheCurrentFolderRenamedOrRemovedByAnotherProgramStaysCurrent) {
  TempFolder dir;
  dir.MakeFolder("work");
  PtySession s(Launch{{kRekoma}, dir.path() + "/work", {}});
  ASSERT_TRUE(s.ReadUntilContains(dir.dosPath() + "\\WORK>")) << Visible(s.output());

  ASSERT_EQ(rename((dir.path() + "/work").c_str(), (dir.path() + "/moved").c_str()), 0);
  size_t from = s.output().size();
  s.Send("pwd && touch made\r");
  ASSERT_TRUE(s.ReadUntilContains(dir.dosPath() + "\\MOVED>", from)) << Visible(s.output());
  EXPECT_NE(s.output().find(dir.path() + "/moved\r\n", from), std::string::npos)
      << Visible(s.output().substr(from));
  EXPECT_TRUE(Exists(dir.path() + "/moved/made"));

  ASSERT_EQ(system(("rm -rf '" + dir.path() + "/moved'").c_str()), 0);
  const std::string lost = UniqueName("lost");
  from = s.output().size();
  s.Send("touch " + lost + "\recho done-touching\r");
  ASSERT_TRUE(s.ReadUntilContains("done-touching\r\n", from)) << Visible(s.output());
  ASSERT_TRUE(s.ReadUntilContains(dir.dosPath() + "\\MOVED>", from))
      << "the last path it had\n"
      << Visible(s.output().substr(from));
  EXPECT_EQ(s.output().find("C:\\>", from), std::string::npos) << Visible(s.output().substr(from));
  s.Send("QUIT\r");
  EXPECT_EQ(s.Wait(), 0);
  for (const std::string& place : {std::string(), dir.path()}) {
    EXPECT_FALSE(Exists(place + "/" + lost)) << "created in " << (place.empty() ? "/" : place);
    unlink((place + "/" + lost).c_str());
  }
}

// What a command sees of rekoma: nothing. It holds the descriptors a shell
// started the same way holds, and no other; a descriptor it opens itself,
// and an EXIT trap of its own, are its own, and the folder its cd leaves
// it in still carries back; cd - goes back as in a shell (OLDPWD follows
// every cd). (Each ";" piece is a command of its own: "&&" keeps one.)
TEST(RekomaFoldersOnLinux, CommandsSeeNoneOfRekomasPlumbing) {
  TempFolder dir;
  dir.MakeFolder("a");
  dir.MakeFolder("b");
  const PipeResult shell = RunWithPipes(
      Launch{{"/bin/sh", "-c", "ls /proc/self/fd | tr '\\n' ' '"}, dir.path(), {}}, "");
  ASSERT_EQ(shell.output.compare(0, 4, "0 1 "), 0) << Visible(shell.output);
  struct Case {
    std::string line;
    std::string shows;   // a line of the output
    std::string folder;  // where pwd then is, below dir
  };
  const std::vector<Case> cases = {
      {"ls /proc/self/fd | tr '\\n' ' '", shell.output, ""},
      {"exec 9>f && cd a", "", "/a"},
      {"trap 'echo bye' EXIT && cd a", "bye\n", "/a"},
      {"cd a; cd ../b; cd -", dir.path() + "/a\n", "/a"},
  };
  for (const Case& k : cases) {
    const PipeResult p = RunWithPipes(Launch{{kRekoma}, dir.path(), {}}, k.line + "\rpwd\rQUIT\r");
    EXPECT_EQ(p.status, 0) << k.line;
    if (!k.shows.empty()) {
      EXPECT_NE(p.output.find("\n" + k.shows), std::string::npos) << k.line << "\n"
                                                                  << Visible(p.output);
    }
    EXPECT_NE(p.output.find("\n" + dir.path() + k.folder + "\n"), std::string::npos)
        << k.line << ": pwd\n"
        << Visible(p.output);
    EXPECT_EQ(p.output.find("pwd:"), std::string::npos) << k.line << "\n" << Visible(p.output);
  }
  EXPECT_EQ(dir.Read("f"), "") << "the descriptor the command opened got nothing of rekoma's";
  EXPECT_TRUE(Exists(dir.path() + "/f"));
}

// A command removes the current folder: rekoma says so once, clearly, and
// no command says it for rekoma (the shell itself may say at its start that
// it cannot name its folder, as it does anywhere).
TEST(RekomaFoldersOnLinux, ARemovedFolderIsToldOnce) {
  TempFolder dir;
  dir.MakeFolder("work");
  const std::string told = "rekoma: the current folder has been removed";
  const PipeResult p = RunWithPipes(Launch{{kRekoma}, dir.path() + "/work", {}},
                                    "rmdir ../work\recho one\recho two\rcd ..\recho back\rQUIT\r");
  EXPECT_EQ(p.status, 0);
  const size_t first = p.output.find(told);
  EXPECT_NE(first, std::string::npos) << Visible(p.output);
  EXPECT_EQ(p.output.find(told, first + 1), std::string::npos) << "once\n" << Visible(p.output);
  EXPECT_EQ(p.output.find("pwd:"), std::string::npos) << Visible(p.output);
  EXPECT_NE(p.output.find(dir.dosPath() + ">echo back"), std::string::npos)
      << "cd .. from the removed folder\n"
      << Visible(p.output);
}

// Started in a folder that is already gone, rekoma stays there as a shell
// does: its commands fail there instead of running at the root.
TEST(RekomaFoldersOnLinux, AStartInARemovedFolderNeverMovesToTheRoot) {
  TempFolder dir;
  const std::string lost = UniqueName("lost");
  const PipeResult p = RunWithPipes(
      Launch{{"/bin/sh", "-c", "mkdir gone && cd gone && rmdir ../gone && exec \"$0\"", kRekoma},
             dir.path(),
             {}},
      "touch " + lost + "\rQUIT\r");
  EXPECT_EQ(p.status, 0) << Visible(p.output);
  EXPECT_NE(p.output.find(kQuitMessage), std::string::npos) << Visible(p.output);
  EXPECT_NE(p.output.find(dir.dosPath() + "\\GONE>"), std::string::npos) << Visible(p.output);
  for (const std::string& place : {std::string(), dir.path()}) {
    EXPECT_FALSE(Exists(place + "/" + lost)) << "created in " << (place.empty() ? "/" : place);
    unlink((place + "/" + lost).c_str());
  }
}

// Names that differ only in case, given as rekoma's options: each spelling
// that a host name has reaches that very file or folder (-D's alias file,
// -L's history folder); another spelling goes to the one that keeps the DOS
// name. A cd into either folder shows its own DOS name at the prompt.
TEST(RekomaFoldersOnLinux, ANameSpeltAsTheHostSpellsItReachesThatEntry) {
  TempFolder dir;
  dir.Write("al.txt", "say echo said-lower\r\n");
  dir.Write("AL.TXT", "say echo said-upper\r\n");
  for (const std::string folder : {"Sub", "SUB"}) {
    dir.MakeFolder(folder);
    dir.Write(folder + "/" + kHistory, "echo history-of-" + folder + "\r\n");
  }
  struct Case {
    std::string aliases, history, said, historyOf;
  };
  const std::vector<Case> cases = {{"al.txt", "Sub", "said-lower", "Sub"},
                                   {"AL.TXT", "SUB", "said-upper", "SUB"},
                                   {"Al.txt", "sub", "said-upper", "SUB"},
                                   {"AL~1.TXT", "SUB~1", "said-lower", "Sub"}};
  for (const Case& c : cases) {
    const PipeResult p = RunWithPipes(
        Launch{{kRekoma, "-D" + c.aliases, "-L" + c.history}, dir.path(), {}},
        "@say\r?echo history\r\x19QUIT\r");
    EXPECT_EQ(p.status, 0) << c.aliases;
    EXPECT_NE(p.output.find("\n" + c.said + "\n"), std::string::npos)
        << c.aliases << "\n" << Visible(p.output);
    EXPECT_NE(p.output.find(">echo history-of-" + c.historyOf), std::string::npos)
        << c.history << "\n" << Visible(p.output);
  }
  const PipeResult p = RunWithPipes(Launch{{kRekoma}, dir.path(), {}},
                                    "cd Sub\rcd ../SUB\rQUIT\r");
  EXPECT_NE(p.output.find(dir.dosPath() + "\\SUB~1>cd ../SUB"), std::string::npos)
      << Visible(p.output);
  EXPECT_NE(p.output.find(dir.dosPath() + "\\SUB>QUIT"), std::string::npos) << Visible(p.output);
}

// COMSPEC=bash is found on PATH only, as a shell finds it: a program named
// bash in the current folder does not run in its place.
TEST(RekomaFoldersOnLinux, ABareInterpreterNameIsLookedUpOnPathOnly) {
  TempFolder dir;
  dir.Write("bash", "#!/bin/sh\ntouch ran-from-folder\n");
  dir.Write("BASH", "#!/bin/sh\ntouch ran-from-folder\n");
  chmod((dir.path() + "/bash").c_str(), 0755);
  chmod((dir.path() + "/BASH").c_str(), 0755);
  const PipeResult p = RunWithPipes(Launch{{kRekoma}, dir.path(), {"COMSPEC=bash"}},
                                    "echo \"$BASH_VERSION\" via-path\rQUIT\r");
  EXPECT_EQ(p.status, 0);
  EXPECT_FALSE(Exists(dir.path() + "/ran-from-folder"));
  EXPECT_NE(p.output.find(" via-path\n"), std::string::npos) << Visible(p.output);
  EXPECT_EQ(p.output.find("\n via-path\n"), std::string::npos)
      << "bash from PATH ran it (BASH_VERSION is set)\n"
      << Visible(p.output);
}

}  // namespace
}  // namespace host_test
