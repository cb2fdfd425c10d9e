// What the two homes that run a program's code inside a test program share
// (the simulated machine, in a process it forks for each run, and the
// fuzzers' home in tests/fuzz/home, in the fuzzer's own): the argument list
// DOS hands a program, and the environment looked up as DOS looks it up.
#pragma once

#include <stdint.h>
#include <string.h>
#include <strings.h>

#include <string>
#include <vector>

namespace sim {

// Argument 0 is the program's name, then its arguments. argv() is valid,
// and null-terminated, while the list lives.
class ArgumentList {
 public:
  ArgumentList(const std::string& programName, const std::vector<std::string>& args) {
    strings_.push_back(programName);
    strings_.insert(strings_.end(), args.begin(), args.end());
    for (std::string& a : strings_) pointers_.push_back(&a[0]);
    pointers_.push_back(nullptr);
  }
  ArgumentList(const ArgumentList&) = delete;
  ArgumentList& operator=(const ArgumentList&) = delete;

  int argc() const { return static_cast<int>(strings_.size()); }
  char** argv() { return pointers_.data(); }

 private:
  std::vector<std::string> strings_;
  std::vector<char*> pointers_;
};

// plat::GetEnv on an environment of name and value pairs (a map or a
// list): the value's length, -1 when there is no such variable, -2 when
// the value and its NUL do not fit in `cap`. DOS keeps names upper-case and
// a program may ask in either case: an exact name first, then the first
// one equal without regard to case.
template <class Environment>
int CopyVariable(const Environment& env, const char* name, char* out, uint16_t cap) {
  const std::string* value = nullptr;
  for (const auto& e : env) {
    if (e.first == name) {
      value = &e.second;
      break;
    }
  }
  for (auto it = env.begin(); value == nullptr && it != env.end(); ++it) {
    if (strcasecmp(it->first.c_str(), name) == 0) value = &it->second;
  }
  if (value == nullptr) return -1;
  if (value->size() + 1 > cap) return -2;
  memcpy(out, value->c_str(), value->size() + 1);
  return static_cast<int>(value->size());
}

}  // namespace sim
