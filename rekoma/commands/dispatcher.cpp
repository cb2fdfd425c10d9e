#include "commands/dispatcher.h"

#include "commands/aliases.h"
#include "commands/help.h"
#include "commands/history_file.h"
#include "format.h"
#include "input/console.h"
#include "input/history.h"
#include "input/line_editor.h"
#include "input/prompt.h"
#include "input/text.h"
#include "options.h"
#include "platform.h"

namespace rekoma {

namespace {

char TrimmedLine[kLineBytes];
bool inMultiCommand = false;
char multiCommandWork[kLineBytes];

constexpr char kCannotHandOver[] =
    "この行には子プロセスに渡せない文字があるため実行しません\n"
    "not run: the line holds characters that cannot be handed to the command";

// What goes before the text in the interpreter's command tail.
constexpr char kTailPrefix[] = " /C ";
constexpr int kTailPrefixLength = sizeof kTailPrefix - 1;

// The line without leading and trailing spaces, zero-filled behind.
void TrimInto(char* out, const char* line) {
  for (int i = 0; i < kLineBytes; ++i) out[i] = 0;
  CopyText(out, kLineBytes, SkipSpaces(line));
  int end = TextLength(out);
  while (end > 0 && out[end - 1] == ' ') --end;
  out[end] = 0;
}

bool IsBlank(const char* text) { return *SkipSpaces(text) == 0; }

// "LO" and "lo" and their mixtures, as the first two bytes.
bool HasLogoutPrefix(const char* text) {
  return (text[0] == 'L' || text[0] == 'l') && (text[1] == 'O' || text[1] == 'o');
}

// Is the trimmed line a logout? "LO" alone is one into the current
// directory (`directory` null). A longer line that begins with LO is one
// only when the rest, after its spaces, names a directory that exists (a
// drive alone counts): then `directory` points at it. Anything else is a
// command of its own, so that locale, LOADHIGH, LOGIN or losetup run.
bool IsLogout(const char* line, const char** directory) {
  if (!HasLogoutPrefix(line)) return false;
  const char* rest = SkipSpaces(line + 2);
  *directory = nullptr;
  if (*rest == 0) return true;
  if (!IsExistingDirectory(rest)) return false;
  *directory = rest;
  return true;
}

void EndQuit() {
  plat::PutLine("コマンド履歴をファイルに保存せずに終了しました");
  SetCursorShape(true);
  plat::Exit(0);
}

void ListAliasTable() {
  if (AliasTableEmpty()) {
    plat::PutLine("別名定義はされていません。");
  } else {
    plat::PutLine("現在の別名定義は次の通りです。");
    ListAliases();
  }
}

// Shows one piece of a multi-command line as if typed at the prompt that
// is current now, then handles it. True when the user broke it.
bool ShowAndDispatchPiece(const char* piece) {
  SetText(piece);
  plat::Print(esc::kEraseLine);
  plat::Print(esc::kToColumnOne);
  BuildPrompt();
  plat::Print("%s", Prompt);
  WriteShown(piece);
  plat::Print("\n");
  return DispatchCommand();
}

}  // namespace

int LongestCommandText() { return plat::kMaxCommandTail - kTailPrefixLength; }

bool RunCommand(const char* text) {
  const int length = TextLength(text);
  if (length > LongestCommandText()) return false;
  char interpreter[128];
  if (plat::GetEnv("COMSPEC", interpreter, sizeof interpreter) < 0) return false;
  char tail[plat::kMaxCommandTail + 1];
  for (int i = 0; i < kTailPrefixLength; ++i) tail[i] = kTailPrefix[i];
  for (int i = 0; i <= length; ++i) tail[kTailPrefixLength + i] = text[i];
  // A command that would reach the interpreter with bytes left out (on
  // Linux: characters the locale has no form for) is not what the line
  // shows: it is not run.
  if (!plat::ExecTakesText(tail)) {
    plat::Print(kCannotHandOver);
    return false;
  }
  // Neither a failure to start nor the exit code is shown; only a break
  // matters, to the pieces of a line that would follow.
  bool broken = false;
  plat::Exec(interpreter, tail, &broken);
  return broken;
}

bool DispatchCommand() {
  plat::Print("\n");
  if (IsBlank(EditLine.text)) {
    ResetLine();
    return false;
  }
  TrimInto(TrimmedLine, EditLine.text);

  if (TextLength(TrimmedLine) == 2 && TrimmedLine[0] == '@' && TrimmedLine[1] == '@') {
    ListAliasTable();
    ResetLine();
    return false;  // never stored
  }
  if (EqualIgnoringCase(TrimmedLine, "QUIT")) EndQuit();
  bool broken = false;
  const char* logoutDirectory = nullptr;
  if (IsLogout(TrimmedLine, &logoutDirectory)) {
    Logout(logoutDirectory);
  } else if (EqualIgnoringCase(TrimmedLine, "HIST")) {
    ShowHelp();
  } else if (Options.aliasesEnabled && TrimmedLine[0] == '@') {
    broken = RunAlias(TrimmedLine);
    BuildPrompt();
  } else {
    broken = RunCommand(EditLine.text);
    BuildPrompt();
  }

  if (!inMultiCommand) AddEntry(EditLine.text);
  plat::Print("\n");
  ResetLine();
  return broken;
}

void DispatchMultiCommand() {
  AddEntry(EditLine.text);
  inMultiCommand = true;
  CopyText(multiCommandWork, kLineBytes, EditLine.text);
  char* pieceStart = multiCommandWork;
  // A piece the user broke ends the line: "make ; make install" must not
  // install after a build that was stopped.
  for (char* p = multiCommandWork;; ++p) {
    if (*p == ';') {
      *p = 0;
      if (ShowAndDispatchPiece(pieceStart)) break;
      pieceStart = p + 1;
    } else if (*p == 0) {
      ShowAndDispatchPiece(pieceStart);
      break;
    }
  }
  inMultiCommand = false;
}

}  // namespace rekoma
