/*
 * Drives a run from the command line's names to its closing line. A single source goes straight
 * through selection and listing; otherwise each specification is expanded if it holds a wildcard,
 * and its sources are settled and listed in turn. SettleFiles has to come before ListFiles for
 * each source, since it fixes the names in shared run state.
 */
#include "filesel/sources.h"

#include <string>
#include <vector>

#include "engine/cmdline.h"
#include "engine/driver.h"
#include "engine/job.h"
#include "engine/runstate.h"
#include "filesel/compose.h"
#include "filesel/select.h"
#include "filesel/wildcard.h"

namespace Qrf {
namespace {

// The listing of `source` (a composed name) in `folder`: the folder with a
// separator behind it, then the source's base name.
std::string ListingInFolder(const std::string& folder, const std::string& source) {
  // ComposeName splits the extension off into ext, which is dropped here so that SettleFiles can
  // add the listing's default: "out" and "src/demo.pas" give "out/DEMO", later "OUT/DEMO.QRF".
  std::string base = source, ext = SourceDefaultExt;
  ComposeName(base, ext);
  const size_t separator = base.find_last_of("\\/");
  if (separator != std::string::npos) base.erase(0, separator + 1);
  std::string listing = folder;
  if (!listing.empty() && listing.back() != '/' && listing.back() != '\\') listing += '/';
  return listing + base;
}

}  // namespace

void ListSources() {
  const RunOptions& options = Options();
  if (!ManySources(options)) {
    SelectFiles();
    ListFiles();
    Finish(0, "Completed.");
  }
  const std::string folder = ListingFolder(options);
  // Without --each only the first name is taken as a source.
  const std::vector<std::string> specs =
      options.each ? options.names : std::vector<std::string>{options.names[0]};
  bool listed = false;
  for (const std::string& spec : specs) {
    std::vector<std::string> sources = {spec};
    if (HoldsWildcard(spec)) {
      sources = ExpandWildcard(spec);
      if (sources.empty()) {
        // As a plain name that is not there.
        ReportFailure(AbortSourceMissing, "File \"", ComposedSpecification(spec), "\" not found.");
        continue;
      }
    }
    for (const std::string& source : sources) {
      // No folder means no listing name, which puts the listing beside its source.
      const std::optional<std::string> listing =
          folder.empty() ? std::nullopt : std::optional(ListingInFolder(folder, source));
      if (!SettleFiles(source, listing, true)) continue;
      ListFiles();
      listed = true;
    }
  }
  // One listing made is enough for "Completed.", even when other sources failed.
  Finish(0, listed ? "Completed." : "Aborted.");
}

}  // namespace Qrf
