// A host folder as DOS lists it: every entry with the name DOS shows for it,
// in host name order, and the lookups of a DOS name in it.
//
// A listing is read once and kept: the names and aliases of a folder are
// built in one pass (time linear in its entries), and a later lookup in the
// same folder costs one stat of the folder while it stays unchanged.
#pragma once

#include <stdint.h>
#include <sys/types.h>

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace hostfs {

struct FolderEntry {
  std::string host;  // the host name (UTF-8 normally, any bytes but "/" and NUL)
  std::string dos;   // the name DOS shows: the 8.3 name upper-cased, or an alias
};

class FolderListing {
 public:
  // Builds the listing of these host names (without "." and "..").
  explicit FolderListing(std::vector<std::string> hostNames);
  // The indexes hold views of the entries' names, so a listing stays where
  // it was built.
  FolderListing(const FolderListing&) = delete;
  FolderListing& operator=(const FolderListing&) = delete;

  const std::vector<FolderEntry>& entries() const { return entries_; }

  // The entry a DOS name component means: the one whose host name it is
  // exactly (after the conversion to UTF-8), or else the one whose DOS name
  // it is (the component upper-cased), or else the one whose host name it
  // is without regard to ASCII case (a long name typed in full), first in
  // host order. nullptr when there is none.
  const FolderEntry* Find(const std::string& component) const;
  // The entry with exactly this host name, or nullptr.
  const FolderEntry* FindHost(const std::string& hostName) const;

 private:
  std::vector<FolderEntry> entries_;  // in host name order
  // The entries by DOS name (DOS names are unique in a folder).
  std::unordered_map<std::string_view, uint32_t> byDos_;
  // Host names without regard to ASCII case, to the first such entry in host
  // order; made when a lookup first needs it, as most lookups are by DOS
  // name.
  struct FoldedHash {
    size_t operator()(std::string_view s) const;
  };
  struct FoldedEqual {
    bool operator()(std::string_view a, std::string_view b) const;
  };
  mutable std::unordered_map<std::string_view, size_t, FoldedHash, FoldedEqual> byFoldedHost_;
};

// The listing of the folder `path` relative to the directory descriptor
// `base` (AT_FDCWD, or an absolute path, for host paths), from the cache
// when the folder is unchanged since it was read. nullptr when the folder
// cannot be read. The pointer stays valid until the next call.
const FolderListing* ListFolder(int base, const std::string& path);

// The entry for a DOS name component in that folder, looking at the disk
// first for the cases that need no listing. False when there is none.
bool FindInFolder(int base, const std::string& folder, const std::string& component,
                  FolderEntry* found);

// The name DOS shows for the entry `hostName` of that folder (an entry the
// caller has seen there); empty when a listing shows the folder does not
// hold it, or cannot be read.
std::string DosNameIn(int base, const std::string& folder, const std::string& hostName);

// Folder reads since the program started (not the ones served from the
// cache): for tests and benchmarks of the cache.
long FolderReads();

}  // namespace hostfs
