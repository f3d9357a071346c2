// The plain stream form of the console.
#include "console/display.h"
#include "pc/codepage.h"

namespace Console {
namespace {

class PlainDisplay final : public Display {
 public:
  explicit PlainDisplay(void (*write)(std::string_view)) : write_(write) {}

  void Chars(std::string_view pcText) override { pending_ += Pc::PcToHost(pcText); }
  void CarriageReturn() override { pending_ += '\r'; }
  void LineFeed(bool) override { pending_ += '\n'; }
  void Backspace() override { pending_ += '\b'; }
  void ClearToEol() override {}
  void Bell() override {}
  bool SoundsBell() const override { return false; }
  void Sync() override {}
  void Flush() override {
    if (pending_.empty()) return;
    write_(pending_);
    pending_.clear();
  }
  void Restore() override {}
  void Resume() override {}

 private:
  void (*write_)(std::string_view);
  std::string pending_;
};

}  // namespace

std::unique_ptr<Display> NewPlainDisplay(void (*write)(std::string_view bytes)) {
  return std::make_unique<PlainDisplay>(write);
}

}  // namespace Console
