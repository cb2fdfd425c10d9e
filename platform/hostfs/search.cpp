// DOS directory searches (4Eh, 4Fh) over host folders: the folder's listing
// matched against a pattern as DOS matches 8.3 names, each match with the
// attributes, time stamp and size DOS would show.
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>

#include "dosfs.h"
#include "names.h"

namespace hostfs {

using plat::FindData;
using plat::kErrNoMoreFiles;
using plat::kErrPathNotFound;

namespace {

// DOS's date and time words for a host time, in local time; DOS dates run
// from 1980 to 2107.
void StampOf(time_t t, FindData* d) {
  tm local{};
  localtime_r(&t, &local);
  int year = local.tm_year + 1900;
  if (year < 1980) {
    d->date = (1 << 5) | 1;  // 1980-01-01 00:00:00
    d->time = 0;
    return;
  }
  if (year > 2107) year = 2107;
  d->date = static_cast<uint16_t>(((year - 1980) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
  const int second = local.tm_sec > 59 ? 59 : local.tm_sec;
  d->time = static_cast<uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (second / 2));
}

// The record of one entry, or false when DOS would not list it.
bool Describe(const struct stat& st, const std::string& dosName, bool hidden, FindData* d) {
  if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) return false;
  if (dosName.size() > 12) return false;
  memset(d, 0, sizeof *d);
  d->attribute = S_ISDIR(st.st_mode) ? plat::kAttrDirectory : plat::kAttrArchive;
  if (hidden) d->attribute |= plat::kAttrHidden;
  if ((st.st_mode & 0222) == 0) d->attribute |= plat::kAttrReadOnly;
  StampOf(st.st_mtime, d);
  if (S_ISREG(st.st_mode)) {
    // DOS keeps 32 bits of size; the programs take it as signed.
    d->size = st.st_size > 0x7FFFFFFF ? 0x7FFFFFFFu : static_cast<uint32_t>(st.st_size);
  }
  memcpy(d->name, dosName.data(), dosName.size());
  return true;
}

// Where the last component of a DOS path starts (after the drive and the
// last separator, never at the second byte of a two-byte character).
size_t LastComponentAt(const std::string& path) {
  size_t start = path.size() >= 2 && path[1] == ':' ? 2 : 0;
  for (size_t i = start; i < path.size();) {
    const size_t n = names::CharLength(path, i);
    if (n == 1 && (path[i] == '\\' || path[i] == '/')) start = i + 1;
    i += n;
  }
  return start;
}

}  // namespace

int DosFs::FindFirst(const char* pattern, uint8_t attributes, FindData* data) {
  const std::string path = pattern == nullptr ? std::string() : std::string(pattern);
  const size_t last = LastComponentAt(path);
  std::string folder = path.substr(0, last);
  const std::string wanted = path.substr(last);
  if (folder.empty() || folder.back() == ':') folder += ".";
  Walk w;
  const int r = WalkPath(folder.c_str(), false, &w);
  if (r < 0) return r == -plat::kErrFileNotFound ? -kErrPathNotFound : r;
  if (!w.isDir) return -kErrPathNotFound;
  if (wanted.empty()) return -kErrNoMoreFiles;

  Search& s = searches_[lastSerial_ % kSearches];
  s = Search();
  s.serial = ++lastSerial_;
  const std::string fcb = names::FcbForm(wanted);
  const bool folders = (attributes & plat::kAttrDirectory) != 0;
  const bool hiddenToo = (attributes & (plat::kAttrHidden | plat::kAttrSystem)) != 0;
  FindData d;
  struct stat st;
  // A folder other than the root holds "." and ".." first, as on a DOS disk.
  if (folders && !w.atRoot) {
    for (const char* dots : {".", ".."}) {
      const std::string at = w.rel == "." ? std::string(dots) : w.rel + "/" + dots;
      if (names::FcbMatches(fcb, names::FcbForm(dots)) &&
          fstatat(w.base, at.c_str(), &st, 0) == 0 && Describe(st, dots, false, &d)) {
        s.found.push_back(d);
      }
    }
  }
  if (const FolderListing* listing = ListFolder(w.base, w.rel)) {
    for (const FolderEntry& e : listing->entries()) {
      if (!names::FcbMatches(fcb, names::FcbForm(e.dos))) continue;
      const std::string at = w.rel == "." ? e.host : w.rel + "/" + e.host;
      if (fstatat(w.base, at.c_str(), &st, 0) != 0) continue;
      const bool hidden = e.host[0] == '.';
      if ((S_ISDIR(st.st_mode) && !folders) || (hidden && !hiddenToo)) continue;
      if (Describe(st, e.dos, hidden, &d)) s.found.push_back(d);
    }
  }
  memset(data, 0, sizeof *data);
  data->reserved[0] = static_cast<uint8_t>((s.serial - 1) % kSearches);
  memcpy(&data->reserved[1], &s.serial, sizeof s.serial);
  return FindNext(data);
}

int DosFs::FindNext(FindData* data) {
  uint32_t serial = 0;
  memcpy(&serial, &data->reserved[1], sizeof serial);
  const uint8_t slot = data->reserved[0];
  if (slot >= kSearches || serial == 0 || searches_[slot].serial != serial) return -kErrNoMoreFiles;
  Search& s = searches_[slot];
  if (s.next >= s.found.size()) {
    s = Search();  // the search is over; its slot is free again
    return -kErrNoMoreFiles;
  }
  const FindData& d = s.found[s.next++];
  memcpy(reinterpret_cast<uint8_t*>(data) + sizeof data->reserved,
         reinterpret_cast<const uint8_t*>(&d) + sizeof d.reserved, sizeof d - sizeof d.reserved);
  return 0;
}

}  // namespace hostfs
