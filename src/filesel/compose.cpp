/*
 * Splits a typed name in place, setting the directory aside first so that its full stops never
 * pass for the start of an extension.
 */
#include "filesel/compose.h"

#include "screen/strings.h"

namespace Qrf {

void ComposeName(std::string& name, std::string& ext) {
  QWcrt::StrUpper(name);
  // The slash separates directories like the backslash.
  const size_t lastSeparator = name.find_last_of("\\/");
  const std::string directory =
      lastSeparator == std::string::npos ? std::string() : name.substr(0, lastSeparator + 1);
  std::string filePart = lastSeparator == std::string::npos ? name : name.substr(lastSeparator + 1);
  // Has to come before ext is overwritten, as it still holds the default here.
  if (filePart.find('.') == std::string::npos) filePart += ext;
  ext.assign(1, '.');
  ext += QWcrt::AfterLast('.', filePart);
  name = directory;
  name += QWcrt::BeforeLast('.', filePart);
}

}  // namespace Qrf
