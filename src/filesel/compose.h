// File name composition: a name as typed becomes an upper-case directory
// prefix and base name, plus the extension in force.
#pragma once

#include <string>

namespace Qrf {

// `name` (as typed) becomes its directory prefix (up to and including the
// last backslash or slash) and base name without extension, upper-cased
// (a to z only). `ext` (the default, with its full stop) becomes a full stop
// and the typed extension, or stays the default when the file part holds no
// full stop. Only the last full stop of the file part separates the
// extension; a typed extension of any length is kept whole.
void ComposeName(std::string& name, std::string& ext);

}  // namespace Qrf
