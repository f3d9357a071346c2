#include "filesel/select.h"

#include <cerrno>
#include <string>

#include "console/con.h"
#include "console/files.h"
#include "console/keyboard.h"
#include "console/process.h"
#include "engine/cmdline.h"
#include "engine/driver.h"
#include "engine/runstate.h"
#include "filesel/compose.h"
#include "keyinput/getinp.h"

namespace Qrf {
namespace {

using Console::ConEndLine;
using Console::ConWrite;

}  // namespace

bool FileExists(std::string_view name, Console::FileIdentity* identity) {
  Console::FileRec f;
  const bool opened = Console::TryOpen(f, name) == Console::IoOk;
  Console::CloseFile(f);
  if (identity) *identity = f.Identity;
  return opened;
}

bool FileReadable(std::string_view name, int* error) {
  Console::FileRec f;
  const bool opened = Console::TryOpenRead(f, name) == Console::IoOk;
  Console::CloseFile(f);
  if (error) *error = opened ? 0 : f.HostError;
  return opened;
}

bool CanCreate(std::string_view name) {
  return Console::ProbeCreate(name) == Console::IoOk;
}

void AskOutputName() {
  ConWrite("Output Name: ");
  QWgetinp::KeySet allowed;
  for (int c = 33; c <= 127; ++c) allowed.set(c);
  allowed &= ~QWgetinp::FileNameBadChars;
  // On this host the slash separates directories, so a name may hold it.
  allowed.set('/');
  ListingName = QWgetinp::EditLine(Console::CursorColumn(), Console::CursorRow(), 65, 1,
                                   OfferedName, allowed);
  Console::NoteTypedName(ListingName);
  // A log gets the name accepted on the prompt's line (the terminal shows it
  // in the field); Esc's report stands on a line of its own there.
  if (QWgetinp::EditLastKey == QWgetinp::KeyEscape) {
    Console::ConPlainLineEnd("");
    Abort(AbortUserBreak, "");
  }
  Console::ConPlainLineEnd(ListingName);
  ConWrite('\r');
  Console::ConClearToEol();
}

void SelectFiles() {
  SettleFiles(NameText(1), NameCount() == 1 ? std::nullopt : std::optional(NameText(2)), false);
}

bool SettleFiles(const std::string& sourceArg, const std::optional<std::string>& listingArg,
                 bool oneOfMany) {
  std::string sourceExt = SourceDefaultExt;
  std::string listingExt = ListingDefaultExt;
  // Looked up as typed first: another user's PROG.PAS is not "prog".
  Console::ForgetTypedNames();
  Console::NoteTypedName(sourceArg);
  if (listingArg) Console::NoteTypedName(*listingArg);
  SourceName = sourceArg;
  ComposeName(SourceName, sourceExt);
  ListingName = listingArg ? *listingArg : SourceName;
  SourceName += sourceExt;
  // A source that can be read is listed, read-only or not. One of many that
  // is missing is reported and the others are still listed.
  int error = 0;
  const bool readable = FileReadable(SourceName, &error);
  if (!readable && error == ENAMETOOLONG) {
    // A name longer than the host takes is no missing file.
    ReportFailure(AbortIoFailure, "Read error on \"", SourceName,
                  "\": " + Console::HostReason(error) + ".");
    if (!oneOfMany) Finish(AbortIoFailure, "Aborted.");
    return false;
  }
  if (!readable) {
    if (!oneOfMany) Abort(AbortSourceMissing, SourceName);
    ReportFailure(AbortSourceMissing, "File \"", SourceName, "\" not found.");
    return false;
  }

  Console::FileIdentity asked;
  for (bool done = false; !done;) {
    ComposeName(ListingName, listingExt);
    ListingName += listingExt;
    OfferedName = ListingName;
    if (Console::SameFile(ListingName, SourceName)) {
      // Overwriting it would replace the source with its own listing.
      Console::ConWriteNamed("Output file \"", ListingName, "\" is the source file.");
      ConEndLine();
      // As after "Can't open", a new name without extension keeps this one's.
      AskOutputName();
    } else if (FileExists(ListingName, &asked)) {
      // The question takes its key from the moment it is asked: Ctrl-C
      // typed during its tone is the key 3 (Escape), not a break. The key
      // reader ends the key wait.
      if (!Options().yes) Console::SetKeyWait(true);
      Console::ConWriteNamed("Output file \"", ListingName, "\" exists, Overwrite ? [Y,n,Esc] : ");
      // With --yes the question is answered at once and written as if the
      // user had answered it; there is no one to ring for.
      uint8_t key = 'Y';
      if (!Options().yes) {
        Beep();
        // PgDn and Ctrl-C (both 3), Enter, Esc, J, N, Y.
        const QWgetinp::KeySet answers = QWgetinp::KeySetOf(
            {QWgetinp::KeyPgDn, QWgetinp::KeyEnter, QWgetinp::KeyEscape, 'J', 'N', 'Y'});
        key = QWgetinp::GetKey(Console::CursorColumn(), Console::CursorRow(), answers, true);
      }
      switch (key) {
        case 'N':
          ConWrite("No");
          ConEndLine();
          AskOutputName();
          if (ListingName.empty()) ListingName = OfferedName;
          listingExt = ListingDefaultExt;
          break;
        case QWgetinp::KeyEscape:
        case QWgetinp::KeyPgDn:  // Ctrl-C too
          ConWrite("Escape");
          ConEndLine();
          Abort(AbortUserBreak, "");
        default:
          ConWrite("Yes");
          ConEndLine();
          // The listing replaces this file and no other.
          ListingExpected = {Console::ListingExpectation::ThisFile, asked, {}};
          done = true;
      }
    } else if (CanCreate(ListingName)) {
      // The listing is new: it replaces nothing that appears meanwhile.
      ListingExpected = {Console::ListingExpectation::NoFile, {}, {}};
      done = true;
    } else {
      Console::ConWriteNamed("Can't open \"", ListingName,
                             "\" for output (Bad path or File is ReadOnly).");
      ConEndLine();
      // A new name typed without extension keeps the refused one's.
      AskOutputName();
    }
  }
  Console::ConWriteNamed("Source file : ", SourceName);
  ConEndLine();
  Console::ConWriteNamed("Output file : ", ListingName);
  ConEndLine();
  return true;
}

}  // namespace Qrf
