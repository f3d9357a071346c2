#include "filesel/wildcard.h"

#include <algorithm>

#include "console/folders.h"
#include "engine/runstate.h"
#include "filesel/compose.h"
#include "screen/strings.h"

namespace Qrf {
namespace {

char Upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

// One part (name or extension) as the PC matches it.
bool PartMatches(std::string_view pattern, std::string_view part) {
  size_t i = 0;
  for (const char p : pattern) {
    if (p == '*') return true;
    if (p == '?') {
      if (i < part.size()) ++i;
      continue;
    }
    if (i == part.size() || Upper(part[i]) != Upper(p)) return false;
    ++i;
  }
  return i == part.size();
}

// A name's two parts: before and behind its last full stop.
std::pair<std::string_view, std::string_view> Parts(std::string_view name) {
  const size_t stop = name.rfind('.');
  if (stop == std::string_view::npos) return {name, {}};
  return {name.substr(0, stop), name.substr(stop + 1)};
}

struct Specification {
  std::string folder;   // with its last separator, upper-cased
  std::string pattern;  // the file part with its extension
};

Specification Split(const std::string& spec) {
  std::string name = spec, ext = SourceDefaultExt;
  ComposeName(name, ext);
  const size_t separator = name.find_last_of("\\/");
  const size_t fileStart = separator == std::string::npos ? 0 : separator + 1;
  return {name.substr(0, fileStart), name.substr(fileStart) + ext};
}

}  // namespace

bool WildcardMatches(std::string_view pattern, std::string_view name) {
  // A hidden file, as one with the PC's hidden attribute, is never matched.
  if (!name.empty() && name[0] == '.') return false;
  const auto [patternBase, patternExt] = Parts(pattern);
  const auto [base, ext] = Parts(name);
  return PartMatches(patternBase, base) && PartMatches(patternExt, ext);
}

std::string ComposedSpecification(const std::string& spec) {
  const Specification s = Split(spec);
  return s.folder + s.pattern;
}

std::vector<std::string> ExpandWildcard(const std::string& spec) {
  const Specification s = Split(spec);
  std::vector<std::string> entries, sources;
  int error = 0;
  if (!Console::FolderFiles(s.folder, entries, error)) return {};
  for (const std::string& entry : entries) {
    if (!WildcardMatches(s.pattern, entry)) continue;
    std::string source = entry;
    QWcrt::StrUpper(source);
    // A name without extension keeps it: "FOO." is the file FOO.
    if (source.find('.') == std::string::npos) source += '.';
    sources.push_back(s.folder + source);
  }
  std::sort(sources.begin(), sources.end());
  sources.erase(std::unique(sources.begin(), sources.end()), sources.end());
  return sources;
}

}  // namespace Qrf
