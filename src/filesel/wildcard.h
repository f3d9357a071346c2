// Wildcard file specifications: a name whose last part holds "*" or "?"
// stands for the files of its folder that match it as on the PC. The name
// and the extension (behind the last full stop) are matched apart, letters
// without regard to case; "?" stands for one character, or for none at the
// end of its part; "*" for the rest of its part, so that what follows it
// there is of no account ("A*B.PAS" is "A*.PAS"). The default extension is
// composed as for one name: "*" is "*.PAS", "*." the files without one,
// "*.*" all. Hidden files (a name beginning with a full stop) never match,
// as files with the PC's hidden attribute do not; nor do folders. Either
// is reached by its plain name, or with --each through the shell.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Qrf {

// True when the file name `name` (no folder) matches `pattern` (no folder,
// its extension composed).
bool WildcardMatches(std::string_view pattern, std::string_view name);

// The wildcard name as composed: folder, pattern and extension, upper-cased
// ("src/*" is "SRC/*.PAS"): the name a "not found" names.
std::string ComposedSpecification(const std::string& spec);

// The files `spec` stands for, as source names (folder, name and extension,
// upper-cased, a name without extension ending in a full stop), in
// ascending byte order, each once; none when nothing matches or the folder
// cannot be read.
std::vector<std::string> ExpandWildcard(const std::string& spec);

}  // namespace Qrf
