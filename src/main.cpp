// QRF: a cross-reference lister for Turbo Pascal 5.5 sources.
#include "console/con.h"
#include "console/process.h"
#include "dosinfo/dos.h"
#include "engine/cmdline.h"
#include "engine/driver.h"
#include "filesel/sources.h"
#include "keyinput/getinp.h"
#include "keyinput/system.h"
#include "mouse/mouse.h"
#include "screen/crt.h"

int main(int argc, char** argv) {
  // Before anything opens a file: a closed standard stream must not lend its
  // number to the listing.
  Console::OpenStandardStreams();
  Console::SetArguments(argc, argv);
  Console::InstallProcessHandlers();
  // The options, before the console starts: help, version and a wrong
  // command line end the run here, having opened nothing.
  Qrf::TakeCommandLine();
  // The console is the PC's screen and keyboard: it is there before the
  // library modules start, and its terminal decides the video adapter.
  Console::StartConsole();

  // The library modules start in this order, each completely before the next.
  QWsystem::StartUp();
  QWcrt::StartUp();
  QWdos::StartUp();
  QWmouse::StartUp();
  QWgetinp::StartUp();

  Qrf::WriteBanner();
  if (Qrf::NameCount() == 0) Qrf::Abort(Qrf::AbortNoArguments, "");
  Qrf::ListSources();
}
