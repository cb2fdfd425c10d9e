// Reading a DOS text file line by line, as the alias and history files are
// read: every CR is dropped, LF ends a line, Ctrl-Z ends the file, and a
// last line without LF still counts.
#pragma once

namespace rekoma {

class TextLineReader {
 public:
  explicit TextLineReader(int handle) : handle_(handle) {}

  // The next line, without its line end, in `line` (cap bytes with the zero
  // byte). A longer line keeps its first cap - 1 bytes, the rest is skipped
  // and `overlong` is set. False at the end of the file or on a read error.
  bool Next(char* line, int cap, bool* overlong);
  bool Failed() const { return failed_; }

 private:
  int handle_;
  char chunk_[128];
  int have_ = 0;
  int position_ = 0;
  bool end_ = false;
  bool failed_ = false;
  // The next byte of the file, or -1 at its end.
  int NextByte();
};

}  // namespace rekoma
