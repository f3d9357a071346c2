#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "console/files.h"
#include "console/place-posix.h"
#include "console/process.h"
#include "pc/codepage.h"

namespace Console {
namespace {

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto fold = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

std::string Join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir == "/") return "/" + name;
  return dir + "/" + name;
}

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// The entry of `dir` that `name` means: exact, else the first in byte order
// of those that match ignoring case; empty when none does.
std::string FindEntry(const std::string& dir, const std::string& name) {
  if (Exists(Join(dir, name))) return name;
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return {};
  std::string best;
  while (dirent* entry = readdir(d)) {
    std::string_view candidate = entry->d_name;
    if (SameIgnoringCase(candidate, name) && (best.empty() || candidate < best))
      best = std::string(candidate);
  }
  closedir(d);
  return best;
}

// DOS writes a name without extension as "FOO.": the full stop that a
// component may stand without. Never the one that would leave "." or "..".
bool HasNoExtensionStop(std::string_view name) {
  return name.size() > 1 && name.back() == '.' && name != "...";
}

// The entry of `dir` that the component `name` means (FindEntry), as written
// or without its no-extension full stop; empty when none does.
std::string Lookup(const std::string& dir, const std::string& name) {
  std::string found = FindEntry(dir, name);
  if (found.empty() && HasNoExtensionStop(name))
    found = FindEntry(dir, name.substr(0, name.size() - 1));
  return found;
}

// The components of `word` between its separators, empty ones left out.
std::vector<std::string_view> Components(std::string_view word) {
  std::vector<std::string_view> parts;
  while (!word.empty()) {
    size_t end = 0;
    while (end < word.size() && !IsSeparator(word[end])) ++end;
    if (end > 0) parts.push_back(word.substr(0, end));
    word.remove_prefix(end < word.size() ? end + 1 : end);
  }
  return parts;
}

// The length of `part`'s stem (before its last full stop) when `component`
// is that stem, ignoring case, with a full stop and an extension of no
// full stop behind it; 0 when it is not ("prog" or "prog.pas" as
// "PROG.QRF").
size_t StemWithNewExtension(std::string_view component, std::string_view part) {
  const std::string_view stem = part.substr(0, std::min(part.rfind('.'), part.size()));
  if (stem.empty() || component.size() <= stem.size() || component[stem.size()] != '.' ||
      component.find('.', stem.size() + 1) != std::string_view::npos ||
      !SameIgnoringCase(component.substr(0, stem.size()), stem))
    return 0;
  return stem.size();
}

// True when `component` is spelled as a component of a word that entered
// the PC unchanged (ignoring the case of ASCII letters), or as such a
// component's stem with a new extension (StemWithNewExtension): name
// composition upper-cases ASCII letters and gives a name its default
// extension, "é" becoming "é.PAS".
bool FromUnconvertedWord(std::string_view component) {
  for (std::string_view word : UnconvertedArguments())
    for (std::string_view part : Components(word))
      if (SameIgnoringCase(component, part) || StemWithNewExtension(component, part) != 0)
        return true;
  return false;
}

std::vector<std::string>& Typed() {
  static std::vector<std::string> names;
  return names;
}

bool HasLowerCaseLetter(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}
bool HasUpperCaseLetter(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

// The spellings the user typed for `component`: each component of a typed
// name that is `component` ignoring case, or its stem when `component` is
// that stem with an extension added (in small letters behind a stem typed
// in small letters: "prog" as "prog.pas").
std::vector<std::string> TypedSpellings(std::string_view component) {
  std::vector<std::string> spellings;
  for (std::string_view word : Typed()) {
    for (std::string_view part : Components(word)) {
      if (part == component) continue;
      if (SameIgnoringCase(component, part)) {
        spellings.emplace_back(part);
        continue;
      }
      const size_t stemLength = StemWithNewExtension(component, part);
      if (stemLength == 0) continue;
      const std::string_view stem = part.substr(0, stemLength);
      std::string spelling(stem);
      spelling.append(component.substr(stemLength));
      if (HasLowerCaseLetter(stem) && !HasUpperCaseLetter(stem))
        for (size_t i = stemLength; i < spelling.size(); ++i)
          if (spelling[i] >= 'A' && spelling[i] <= 'Z')
            spelling[i] = static_cast<char>(spelling[i] + 32);
      spellings.push_back(std::move(spelling));
    }
  }
  return spellings;
}

// The first of the typed spellings of `component` that names an entry of
// `dir` exactly (in either host form, or without its no-extension full
// stop); empty when none does.
std::string TypedEntry(const std::string& dir, std::string_view component) {
  for (const std::string& spelling : TypedSpellings(component)) {
    for (const std::string& form : {Pc::PcToUtf8(spelling), spelling}) {
      if (Exists(Join(dir, form))) return form;
      if (HasNoExtensionStop(form) && Exists(Join(dir, form.substr(0, form.size() - 1))))
        return form.substr(0, form.size() - 1);
    }
  }
  return {};
}

}  // namespace

void NoteTypedName(std::string_view typed) {
  Typed().emplace_back(typed);
}

void ForgetTypedNames() {
  Typed().clear();
}

std::string HostPathOf(std::string_view dosName) {
  std::string path = !dosName.empty() && IsSeparator(dosName[0]) ? "/" : "";
  for (const std::string_view component : Components(dosName)) {
    if (component == "." || component == "..") {
      path = Join(path, std::string(component));
      continue;
    }
    // The component's two host forms: converted from the code page, and the
    // bytes as they stand. Where they differ, both are looked up, the one
    // the component most likely came in as first.
    const std::string converted = Pc::PcToUtf8(component);
    const std::string bytes(component);
    const bool bytesFirst = converted != bytes && FromUnconvertedWord(component);
    const std::string& preferred = bytesFirst ? bytes : converted;
    const std::string& other = bytesFirst ? converted : bytes;
    // As typed first, then as it stands (upper-cased), then ignoring case.
    std::string found = TypedEntry(path, component);
    if (found.empty()) found = Lookup(path, preferred);
    if (found.empty() && other != preferred) found = Lookup(path, other);
    if (found.empty()) {
      found = preferred;
      if (HasNoExtensionStop(found)) found.pop_back();
    }
    path = Join(path, found);
  }
  return path.empty() ? "." : path;
}

bool SameFile(std::string_view dosNameA, std::string_view dosNameB) {
  struct stat a, b;
  if (stat(HostPathOf(dosNameA).c_str(), &a) != 0) return false;
  if (stat(HostPathOf(dosNameB).c_str(), &b) != 0) return false;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

uint16_t StatusOfErrno(int error) {
  switch (error) {
    case 0:
      return IoOk;
    case ENOENT:
      return IoFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
      return IoPathNotFound;
    case EMFILE:
    case ENFILE:
      return IoTooManyFiles;
    default:
      return IoAccessDenied;
  }
}

std::string HostReason(int error) {
  switch (error) {
    case ReasonSourceChanged:
      return SourceChangedText;
    case ReasonListingChanged:
      return ListingChangedText;
    case ReasonListingCut:
      return ListingCutText;
    default:
      return std::strerror(error);
  }
}

namespace {

uint16_t Fail(FileRec& f, int error) {
  f.HostError = error;
  if (f.Handle >= 0) close(f.Handle);
  f.Handle = -1;
  return StatusOfErrno(error);
}

uint16_t OpenExisting(FileRec& f, std::string_view name, int flags) {
  f = FileRec{};
  f.Name = std::string(name);
  f.HostPath = HostPathOf(name);
  f.Handle = open(f.HostPath.c_str(), flags | O_CLOEXEC);
  if (f.Handle < 0) return Fail(f, errno);
  struct stat st;
  if (fstat(f.Handle, &st) != 0) return Fail(f, errno);
  if (S_ISDIR(st.st_mode)) return Fail(f, EISDIR);
  // No write permission bit is the DOS read-only attribute, for root too.
  if ((flags & O_ACCMODE) == O_RDWR && (st.st_mode & 0222) == 0) return Fail(f, EACCES);
  return IoOk;
}

}  // namespace

uint16_t TryOpen(FileRec& f, std::string_view name) {
  f = FileRec{};
  f.Name = std::string(name);
  f.HostPath = HostPathOf(name);
  const ListingPlace place = LocateListing(f.HostPath);
  if (place.Error) return Fail(f, place.Error);
  if (place.What == ListingPlace::NoFile) return Fail(f, ENOENT);
  f.Identity = IdentityOf(place.File);
  if (place.What == ListingPlace::Regular) {
    // No write permission bit is the DOS read-only attribute, for root too.
    if ((place.File.st_mode & 0222) == 0) return Fail(f, EACCES);
    if (faccessat(place.Folder.Get(), place.Entry.c_str(), R_OK | W_OK, AT_EACCESS) != 0)
      return Fail(f, errno);
    return IoOk;
  }
  // Written in place: only the kernel's permission is asked, nothing is
  // opened (an open has side effects on some devices; opened and closed, a
  // FIFO would end the wait of its reader).
  const int wanted = S_ISFIFO(place.File.st_mode) ? R_OK | W_OK : W_OK;
  if (faccessat(place.NamedFolder.Get(), place.NamedEntry.c_str(), wanted, AT_EACCESS) != 0)
    return Fail(f, errno);
  return IoOk;
}

uint16_t TryOpenRead(FileRec& f, std::string_view name) {
  f = FileRec{};
  f.Name = std::string(name);
  f.HostPath = HostPathOf(name);
  struct stat st;
  if (stat(f.HostPath.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) {
    // Opened and closed, a FIFO would lose its writer's first data, or its
    // only writer, before the run opens it to read.
    if (faccessat(AT_FDCWD, f.HostPath.c_str(), R_OK, AT_EACCESS) != 0) return Fail(f, errno);
    return IoOk;
  }
  return OpenExisting(f, name, O_RDONLY);
}

uint16_t TryCreate(FileRec& f, std::string_view name) {
  f = FileRec{};
  f.Name = std::string(name);
  f.HostPath = HostPathOf(name);
  f.Handle = open(f.HostPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (f.Handle < 0) return Fail(f, errno);
  f.Created = true;
  return IoOk;
}

uint16_t ProbeCreate(std::string_view name) {
  const ListingPlace place = LocateListing(HostPathOf(name));
  if (place.Error) return StatusOfErrno(place.Error);
  if (place.What != ListingPlace::NoFile) return StatusOfErrno(EEXIST);
  const long nameMax = fpathconf(place.Folder.Get(), _PC_NAME_MAX);
  if (place.Entry.size() > static_cast<size_t>(nameMax > 0 ? nameMax : 255))
    return StatusOfErrno(ENAMETOOLONG);
  // A nameless file: made and gone again without anyone seeing it.
  const int made = openat(place.Folder.Get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (made >= 0) {
    close(made);
    return IoOk;
  }
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return StatusOfErrno(errno);
  // No nameless files here: the kernel's answer to whether the folder takes
  // a new entry.
  if (faccessat(place.Folder.Get(), ".", W_OK | X_OK, AT_EACCESS) != 0) return StatusOfErrno(errno);
  return IoOk;
}

uint16_t CloseFile(FileRec& f) {
  if (f.Handle < 0) return IoNotOpen;
  const int result = close(f.Handle);
  f.Handle = -1;
  return result == 0 ? IoOk : Fail(f, errno);
}

uint16_t DeleteFile(FileRec& f) {
  if (!f.Created) return IoAccessDenied;
  if (f.Handle >= 0) CloseFile(f);
  f.Created = false;
  return unlink(f.HostPath.c_str()) == 0 ? IoOk : Fail(f, errno);
}

}  // namespace Console
