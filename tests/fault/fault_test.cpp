// Whole runs of the program under the faults a user can meet, one table of
// cases: what the run ends with, what it shows and what it keeps. Whatever
// happens, no source and no earlier listing is lost or half-written, a
// failure is reported with its reason and a status that is not 0, and no
// temporary listing is left behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "console/files.h"
#include "console/positioned.h"
#include "console/process.h"
#include "console/textfile.h"
#include "support/child_run.h"
#include "support/plain_listing.h"
#include "support/run_qrf.h"

namespace {

using QrfTest::ChildOptions;
using QrfTest::ChildRun;
using QrfTest::ListDir;
using QrfTest::ReadFile;
using QrfTest::ScratchDir;
using QrfTest::WriteFile;

using Names = std::vector<std::string>;

const std::string Demo = "program Demo;\r\nbegin end.\r\n";
const std::string DemoListing =
    "     1 program Demo;\r\n     2 begin end.\r\n\r\n\r\n --- Cross Reference listing\r\n\r\n"
    " Demo 1\r\n\r\n --- Produced by QRF v.1.0 Ivo Quenbar\r\n";
const std::string Earlier = "earlier listing";

// Mounted on "disk" in the run's folder for a case that asks for it.
constexpr const char* NoFileSystem = nullptr;

struct Case {
  const char* name;
  const char* fileSystem;  // tmpfs options for "disk", or NoFileSystem
  // Prepares the run's folder; the empty text, or why the case cannot run on
  // this machine.
  std::function<std::string(const ScratchDir&)> setUp;
  std::vector<std::string> args;
  ChildOptions options;  // its folder is the scratch folder
  std::string keys;      // typed at once; then the input ends
  // While the run goes on (the input still open); may be empty.
  std::function<void(ChildRun&, const ScratchDir&)> during;
  int status;           // the exit status, 128 + a signal that ended the run
  std::string console;  // a text the console shows
  // What the folder holds afterwards.
  std::function<void(const ScratchDir&)> kept;
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

// The listing of a source whose lines are `lines` and whose one identifier
// that is not reserved stands on its last line: `entry` is its report line.
std::string ListingOf(const std::vector<std::string>& lines, const std::string& entry) {
  std::string listing;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string number = std::to_string(i + 1);
    listing.append(number.size() < 6 ? 6 - number.size() : 0, ' ');
    listing.append(number).append(" ").append(lines[i]).append("\r\n");
  }
  listing.append("\r\n\r\n --- Cross Reference listing\r\n\r\n");
  listing.append(entry).append("\r\n\r\n --- Produced by QRF v.1.0 Ivo Quenbar\r\n");
  return listing;
}

// A source of `count` lines "1;" and a last line "last", and its listing.
std::string CountedLines(int count) {
  std::string source;
  for (int i = 0; i < count; ++i) source += "1;\r\n";
  return source + "last";
}
std::string CountedListing(int count) {
  std::vector<std::string> lines(count, "1;");
  lines.push_back("last");
  return ListingOf(lines, " last " + std::to_string(count + 1));
}

std::string ManyIdentifiers(int lines) {
  std::string source;
  for (int i = 0; i < lines; ++i)
    source.append("Value").append(std::to_string(i % 97)).append(" := x;\n");
  return source;
}

// Nothing changed: the earlier listing `name` as it was, and nothing beside
// it in its folder but `others`.
std::function<void(const ScratchDir&)> EarlierKept(const std::string& name, const Names& others) {
  return [name, others](const ScratchDir& dir) {
    EXPECT_EQ(ReadFile(dir / name), Earlier);
    const size_t slash = name.rfind('/');
    const std::string folder =
        slash == std::string::npos ? dir.Path() : dir / name.substr(0, slash);
    Names expected = others;
    expected.push_back(name.substr(slash == std::string::npos ? 0 : slash + 1));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ListDir(folder), expected);
  };
}

// The folder holds exactly `names`.
std::function<void(const ScratchDir&)> Holds(const Names& names) {
  return [names](const ScratchDir& dir) { EXPECT_EQ(ListDir(dir.Path()), names); };
}

// The listing `name` is `listing` and the folder holds it beside `others`.
std::function<void(const ScratchDir&)> Listed(const std::string& name,
                                              const std::function<std::string()>& listing,
                                              const Names& others) {
  return [=](const ScratchDir& dir) {
    EXPECT_TRUE(ReadFile(dir / name) == listing()) << name << " is not the listing expected";
    Names expected = others;
    expected.push_back(name);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ListDir(dir.Path()), expected);
  };
}

std::string DemoSource(const ScratchDir& dir) {
  WriteFile(dir / "demo.pas", Demo);
  return {};
}

std::string DemoAndEarlier(const ScratchDir& dir) {
  WriteFile(dir / "DEMO.QRF", Earlier);
  return DemoSource(dir);
}

// The complete listing of demo.pas and nothing else.
void DemoListed(const ScratchDir& dir) {
  EXPECT_EQ(ReadFile(dir / "DEMO.QRF"), DemoListing);
  EXPECT_EQ(ListDir(dir.Path()), (Names{"DEMO.QRF", "demo.pas"}));
}

// For a run as an ordinary user (as itself when the test is one, else as
// OrdinaryUser): the folder and the source open to everyone, a folder "ro"
// that the run may not write, holding `earlier` as a listing OUT.QRF that
// everyone may write when it is given. The empty text, or why the run
// could write there all the same (a capability, a file system that ignores
// modes).
std::string ReadOnlyFolder(const ScratchDir& dir, const std::string* earlier = nullptr) {
  chmod(dir.Path().c_str(), 0755);
  DemoSource(dir);
  chmod((dir / "demo.pas").c_str(), 0644);
  mkdir((dir / "ro").c_str(), 0755);
  if (earlier) {
    WriteFile(dir / "ro/OUT.QRF", *earlier);
    chmod((dir / "ro/OUT.QRF").c_str(), 0666);
  }
  chmod((dir / "ro").c_str(), 0555);
  if (geteuid() != 0 && access((dir / "ro").c_str(), W_OK) == 0)
    return "a folder of mode 0555 stays writable for this user";
  return {};
}

const std::string LongLine = "{" + std::string(10 << 20, 'x') + "} last";
const std::string LongIdentifier = std::string(1 << 20, 'a') + " := 1;";

// Writes `source` into the FIFO demo.pas once the run opens it to read.
void WriteIntoFifo(const ScratchDir& dir, const std::string& source) {
  signal(SIGPIPE, SIG_IGN);
  int fd = -1;
  for (int waited = 0; fd < 0 && waited < ChildRun::Patience; ++waited) {
    fd = open((dir / "demo.pas").c_str(), O_WRONLY | O_NONBLOCK);  // ENXIO: no reader yet
    if (fd < 0) usleep(1000);
  }
  ASSERT_GE(fd, 0) << "the run never opened its source";
  fcntl(fd, F_SETFL, 0);
  std::string_view rest = source;
  while (!rest.empty()) {
    const ssize_t n = write(fd, rest.data(), rest.size());
    if (n <= 0) break;
    rest.remove_prefix(static_cast<size_t>(n));
  }
  close(fd);
  EXPECT_TRUE(rest.empty()) << "the run stopped reading its source";
}

// Breaks the run once its temporary listing has grown past a megabyte.
void BreakWhenAMegabyteIsWritten(ChildRun& run, const ScratchDir& dir) {
  ASSERT_TRUE(QrfTest::WaitForTemporaryListing(dir.Path()));
  struct stat st {};
  for (int waited = 0; waited < ChildRun::Patience; ++waited) {
    const auto temporary = QrfTest::TemporaryListings(dir.Path());
    if (!temporary.empty() && stat(temporary[0].c_str(), &st) == 0 && st.st_size > (1 << 20)) break;
    usleep(1000);
  }
  QrfTest::EndBySignal(run.Pid(), SIGINT);
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool UnderAddressSanitizer = true;  // or the thread sanitizer
#else
constexpr bool UnderAddressSanitizer = false;
#endif

// clang-format off
const Case Cases[] = {
    // Closed standard streams: the run's files never take their numbers.
    {"ClosedOutput", NoFileSystem, DemoSource, {"demo"}, {.closed = {1}}, "", {}, 0, "", DemoListed},
    {"ClosedInputAndOutput", NoFileSystem, DemoSource, {"demo"}, {.closed = {0, 1}}, "", {}, 0, "",
     DemoListed},
    {"AllStandardStreamsClosed", NoFileSystem, DemoSource, {"demo"}, {.closed = {0, 1, 2}}, "", {},
     0, "", DemoListed},
    {"ClosedErrorStream", NoFileSystem, DemoSource, {"demo"}, {.closed = {2}}, "", {}, 0,
     "QRF Completed.", DemoListed},
    // Keyboard input that ends before the prompt's answer: the run ends as
    // by Ctrl-Break.
    {"InputEndsAtThePrompt", NoFileSystem, DemoAndEarlier, {"demo"}, {}, "", {}, 255,
     "Overwrite ? [Y,n,Esc] : ^C\r\n", EarlierKept("DEMO.QRF", {"demo.pas"})},
    {"ClosedInputAtThePrompt", NoFileSystem, DemoAndEarlier, {"demo"}, {.closed = {0}}, "", {}, 255,
     "Overwrite ? [Y,n,Esc] : ^C\r\n", EarlierKept("DEMO.QRF", {"demo.pas"})},

    // Writes that fail: a file-size limit (SIGXFSZ at its default), a full
    // disk, no inode left for the temporary listing.
    {"FileSizeLimit", NoFileSystem,
     [](const ScratchDir& dir) {
       WriteFile(dir / "big.pas", ManyIdentifiers(20000));
       WriteFile(dir / "OUT.QRF", Earlier);
       return std::string();
     },
     {"big", "out"}, {.fileSizeLimit = 100000}, "y", {}, 252,
     "QRF Error : Write error on \"OUT.QRF\": File too large.\r\nQRF Aborted.\r\n",
     EarlierKept("OUT.QRF", {"big.pas"})},
    {"FullDisk", "size=64k",
     [](const ScratchDir& dir) {
       WriteFile(dir / "big.pas", ManyIdentifiers(20000));
       WriteFile(dir / "disk/OUT.QRF", Earlier);
       return std::string();
     },
     {"big", "disk/out"}, {}, "y", {}, 252,
     "QRF Error : Write error on \"DISK/OUT.QRF\": No space left on device.\r\nQRF Aborted.\r\n",
     EarlierKept("disk/OUT.QRF", {})},
    {"NoInodeLeft", "size=1m,nr_inodes=3",
     [](const ScratchDir& dir) {
       DemoSource(dir);
       WriteFile(dir / "disk/OUT.QRF", Earlier);
       // The root and the earlier listing hold two inodes, this file the third.
       WriteFile(dir / "disk/full", "");
       return QrfTest::FileExists(dir / "disk/full") ? std::string() : "nr_inodes not as expected";
     },
     {"demo", "disk/out"}, {}, "y", {}, 252,
     "QRF Error : Write error on \"DISK/OUT.QRF\": No space left on device.\r\nQRF Aborted.\r\n",
     EarlierKept("disk/OUT.QRF", {"full"})},

    // Memory exhausted: a run-time error, the earlier listing kept.
    {"MemoryExhausted", NoFileSystem,
     [](const ScratchDir& dir) {
       if (UnderAddressSanitizer) return std::string("an address-space limit starves the sanitizer");
       std::string source;
       for (int i = 0; i < 1500000; ++i) source.append("v").append(std::to_string(i)).append("\n");
       WriteFile(dir / "many.pas", source);
       WriteFile(dir / "MANY.QRF", Earlier);
       return std::string();
     },
     {"many"}, {.addressSpaceLimit = 96L << 20}, "y", {}, 203, "\r\nRuntime error 203 at ",
     EarlierKept("MANY.QRF", {"many.pas"})},
    // A run in threads that cannot get its threads' memory (an arena and a
    // stack for each, their tables) is a run in one thread: the same
    // listing, in the 30 MB that one thread needs.
    {"ThreadsWithoutTheirMemoryListInOne", NoFileSystem,
     [](const ScratchDir& dir) {
       if (UnderAddressSanitizer) return std::string("an address-space limit starves the sanitizer");
       WriteFile(dir / "many.pas", ManyIdentifiers(700000));
       return std::string();
     },
     {"many"}, {.addressSpaceLimit = 256L << 20}, "", {}, 0,
     "Processed: 700000 Lines (11667 Pages)\r\nQRF Completed.",
     Listed("MANY.QRF", [] { return QrfTest::ListPlainly(ManyIdentifiers(700000)).text; },
            {"many.pas"})},

    // Sources that are not plain files.
    {"DirectoryAsTheSource", NoFileSystem,
     [](const ScratchDir& dir) {
       mkdir((dir / "demo.pas").c_str(), 0755);
       return std::string();
     },
     {"demo"}, {}, "", {}, 254, "QRF Error : File \"DEMO.PAS\" not found.\r\nQRF Aborted.\r\n",
     Holds({"demo.pas"})},
    {"SymbolicLinkLoopAsTheSource", NoFileSystem,
     [](const ScratchDir& dir) {
       symlink("loop.pas", (dir / "loop.pas").c_str());
       return std::string();
     },
     {"loop"}, {}, "", {}, 254, "QRF Error : File \"LOOP.PAS\" not found.\r\nQRF Aborted.\r\n",
     Holds({"loop.pas"})},
    {"FifoWithAWriter", NoFileSystem,
     [](const ScratchDir& dir) {
       mkfifo((dir / "demo.pas").c_str(), 0644);
       return std::string();
     },
     {"demo"}, {}, "",
     [](ChildRun&, const ScratchDir& dir) { WriteIntoFifo(dir, CountedLines(100000)); }, 0,
     "Processed: 100001 Lines (1667 Pages)\r\n",
     Listed("DEMO.QRF", [] { return CountedListing(100000); }, {"demo.pas"})},
    // Byte 26 ends a source: a random one ends within its first kilobytes.
    {"DevUrandomAsTheSource", NoFileSystem, [](const ScratchDir&) { return std::string(); },
     {"/dev/urandom.", "out"}, {}, "", {}, 0, "QRF Completed.\r\n",
     [](const ScratchDir& dir) {
       EXPECT_TRUE(ReadFile(dir / "OUT.QRF").ends_with("\r\n --- Produced by QRF v.1.0 Ivo Quenbar\r\n"));
       EXPECT_EQ(ListDir(dir.Path()), Names{"OUT.QRF"});
     }},
    // An endless line still ends with Ctrl-Break.
    {"EndlessLineBroken", NoFileSystem, [](const ScratchDir&) { return std::string(); },
     {"/dev/zero.", "out"}, {}, "", BreakWhenAMegabyteIsWritten, 255, "^C\r\n", Holds({})},

    // A listing folder that the user may not write, as an ordinary user:
    // refused at once, or when the earlier listing there is writable, when
    // the temporary listing cannot be made beside it.
    {"ReadOnlyListingFolder", NoFileSystem, [](const ScratchDir& dir) { return ReadOnlyFolder(dir); },
     {"demo", "ro/out"}, {.user = QrfTest::AnOrdinaryUser()}, "\x1b", {}, 253,
     "Can't open \"RO/OUT.QRF\" for output (Bad path or File is ReadOnly).\r\n",
     [](const ScratchDir& dir) { EXPECT_EQ(ListDir(dir / "ro"), Names{}); }},
    {"ReadOnlyListingFolderWithAWritableListing", NoFileSystem,
     [](const ScratchDir& dir) { return ReadOnlyFolder(dir, &Earlier); }, {"demo", "ro/out"},
     {.user = QrfTest::AnOrdinaryUser()}, "y", {}, 252,
     "QRF Error : Write error on \"RO/OUT.QRF\": Permission denied.\r\nQRF Aborted.\r\n",
     EarlierKept("ro/OUT.QRF", {})},

    // Listings that are not regular files: a device or a pipe is written in
    // place and stays what it is; a folder, a block device or a socket is
    // refused at the negotiation and never replaced.
    {"ListingIsACharacterDevice", NoFileSystem,
     [](const ScratchDir& dir) {
       if (geteuid() != 0) return std::string("needs root to make a device node");
       mknod((dir / "NUL").c_str(), S_IFCHR | 0666, makedev(1, 3));  // what /dev/null is
       return DemoSource(dir);
     },
     {"demo", "nul."}, {}, "y", {}, 0, "exists, Overwrite ? [Y,n,Esc] : Yes\r\n",
     [](const ScratchDir& dir) {
       struct stat st {};
       EXPECT_EQ(stat((dir / "NUL").c_str(), &st), 0);
       EXPECT_TRUE(S_ISCHR(st.st_mode));
       EXPECT_EQ(ListDir(dir.Path()), (Names{"NUL", "demo.pas"}));
     }},
    {"ListingIsAPipeWithAReader", NoFileSystem,
     [](const ScratchDir& dir) {
       mkfifo((dir / "OUT.QRF").c_str(), 0666);
       return DemoSource(dir);
     },
     {"demo", "out"}, {}, "y",
     [](ChildRun&, const ScratchDir& dir) {
       EXPECT_EQ(ReadFile(dir / "OUT.QRF"), DemoListing);  // the reader: the whole listing
     },
     0, "exists, Overwrite ? [Y,n,Esc] : Yes\r\n",
     [](const ScratchDir& dir) {
       struct stat st {};
       EXPECT_EQ(stat((dir / "OUT.QRF").c_str(), &st), 0);
       EXPECT_TRUE(S_ISFIFO(st.st_mode));
     }},
    {"ListingIsABlockDevice", NoFileSystem,
     [](const ScratchDir& dir) {
       if (geteuid() != 0) return std::string("needs root to make a device node");
       mknod((dir / "BLK").c_str(), S_IFBLK | 0666, makedev(7, 0));  // a loop device
       return DemoSource(dir);
     },
     {"demo", "blk."}, {}, "\x1b", {}, 253,
     "Can't open \"BLK.\" for output (Bad path or File is ReadOnly).\r\n",
     [](const ScratchDir& dir) {
       struct stat st {};
       EXPECT_EQ(stat((dir / "BLK").c_str(), &st), 0);
       EXPECT_TRUE(S_ISBLK(st.st_mode));
     }},
    {"ListingIsASocket", NoFileSystem,
     [](const ScratchDir& dir) {
       const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
       sockaddr_un address{};
       address.sun_family = AF_UNIX;
       const std::string path = dir / "SOCK";
       if (path.size() >= sizeof address.sun_path) return std::string("folder name too long");
       std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
       EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0)
           << std::strerror(errno);
       close(fd);
       return DemoSource(dir);
     },
     {"demo", "sock."}, {}, "\x1b", {}, 253,
     "Can't open \"SOCK.\" for output (Bad path or File is ReadOnly).\r\n",
     [](const ScratchDir& dir) {
       struct stat st {};
       EXPECT_EQ(stat((dir / "SOCK").c_str(), &st), 0);
       EXPECT_TRUE(S_ISSOCK(st.st_mode));
     }},
    {"ListingIsAFolder", NoFileSystem,
     [](const ScratchDir& dir) {
       mkdir((dir / "OUT.QRF").c_str(), 0755);
       return DemoSource(dir);
     },
     {"demo", "out"}, {}, "\x1b", {}, 253,
     "Can't open \"OUT.QRF\" for output (Bad path or File is ReadOnly).\r\n",
     Holds({"OUT.QRF", "demo.pas"})},
    // The longest names the file system takes: the temporary listing fits too.
    {"ListingNameOf251Characters", NoFileSystem, DemoSource,
     {"demo", std::string(247, 'L') + ".QRF"}, {}, "", {}, 0, "QRF Completed.\r\n",
     Listed(std::string(247, 'L') + ".QRF", [] { return DemoListing; }, {"demo.pas"})},
    // An endless line whose listing cannot be written: the run ends at once.
    {"EndlessLineWithAFailingWrite", NoFileSystem, DemoSource,
     {"/dev/zero.", "out"}, {.fileSizeLimit = 1 << 16}, "", {}, 252,
     "QRF Error : Write error on \"OUT.QRF\": File too large.\r\n", Holds({"demo.pas"})},

    // Ends that no handler sees: SIGKILL (as a hard CPU-time limit sends it)
    // leaves nothing, as the temporary listing has no name until complete.
    {"KilledWhileListing", NoFileSystem, DemoSource, {"/dev/zero.", "out"}, {}, "",
     [](ChildRun& run, const ScratchDir& dir) {
       ASSERT_TRUE(QrfTest::WaitForTemporaryListing(dir.Path()));
       kill(run.Pid(), SIGKILL);
     },
     128 + SIGKILL, "", Holds({"demo.pas"})},
    // The listing made read-only while the question waits is not replaced.
    {"ListingMadeReadOnlyAtTheQuestion", NoFileSystem, DemoAndEarlier, {"demo"}, {}, "",
     [](ChildRun& run, const ScratchDir& dir) {
       ASSERT_TRUE(run.WaitForOutput("Overwrite ? [Y,n,Esc] : "));
       chmod((dir / "DEMO.QRF").c_str(), 0444);
       run.Type("y");
     },
     252, "QRF Error : Write error on \"DEMO.QRF\": Permission denied.\r\nQRF Aborted.\r\n",
     EarlierKept("DEMO.QRF", {"demo.pas"})},
    // Root replacing a user's listing: the user keeps it, without the
    // set-user-ID bit and without the write bits for others of the file
    // the user had.
    {"RootReplacesAUsersListing", NoFileSystem,
     [](const ScratchDir& dir) {
       if (geteuid() != 0) return std::string("needs root to replace another user's file");
       DemoAndEarlier(dir);
       chown((dir / "DEMO.QRF").c_str(), QrfTest::OrdinaryUser, QrfTest::OrdinaryUser);
       chmod((dir / "DEMO.QRF").c_str(), 04666);
       return std::string();
     },
     {"demo"}, {}, "y", {}, 0, "QRF Completed.\r\n",
     [](const ScratchDir& dir) {
       DemoListed(dir);
       struct stat st {};
       ASSERT_EQ(stat((dir / "DEMO.QRF").c_str(), &st), 0);
       EXPECT_EQ(st.st_uid, static_cast<uid_t>(QrfTest::OrdinaryUser));
       EXPECT_EQ(st.st_gid, static_cast<gid_t>(QrfTest::OrdinaryUser));
       EXPECT_EQ(st.st_mode & 07777, 0644u);
     }},
    // A descriptor of the run as the listing: standard output, here a pipe,
    // is written in place.
    {"StandardOutputAsTheListing", NoFileSystem, DemoSource, {"demo", "/dev/stdout."}, {}, "y", {},
     0, DemoListing, Holds({"demo.pas"})},
    // The temporary listing that replaces a file others may write is
    // private while it is written; complete, it gets the file's mode.
    {"TemporaryListingIsPrivate", NoFileSystem,
     [](const ScratchDir& dir) {
       mkfifo((dir / "demo.pas").c_str(), 0644);
       WriteFile(dir / "DEMO.QRF", Earlier);
       chmod((dir / "DEMO.QRF").c_str(), 0666);
       return std::string();
     },
     {"demo"}, {}, "y",
     [](ChildRun&, const ScratchDir& dir) {
       const int writer = open((dir / "demo.pas").c_str(), O_WRONLY);
       ASSERT_GE(writer, 0);
       EXPECT_TRUE(QrfTest::WaitForTemporaryListing(dir.Path()));
       for (const std::string& temporary : QrfTest::TemporaryListings(dir.Path())) {
         struct stat st {};
         EXPECT_EQ(stat(temporary.c_str(), &st), 0);
         EXPECT_EQ(st.st_mode & 07777, 0600u) << temporary;
       }
       EXPECT_EQ(write(writer, Demo.data(), Demo.size()), static_cast<ssize_t>(Demo.size()));
       close(writer);
     },
     0, "QRF Completed.\r\n",
     [](const ScratchDir& dir) {
       DemoListed(dir);
       struct stat st {};
       ASSERT_EQ(stat((dir / "DEMO.QRF").c_str(), &st), 0);
       EXPECT_EQ(st.st_mode & 07777, 0666u);
     }},

    // A source name longer than the host takes is said to be so, not missing.
    {"SourceNameBeyondTheLimit", NoFileSystem, [](const ScratchDir&) { return std::string(); },
     {std::string(300, 'a')}, {}, "", {}, 252,
     ".PAS\": File name too long.\r\nQRF Aborted.\r\n", Holds({})},

    // Sizes beyond every buffer and every 16-bit count (a line of 10 MB and
    // an identifier of 1 MB, kept small so the suite stays fast).
    {"LineOf10MB", NoFileSystem,
     [](const ScratchDir& dir) {
       WriteFile(dir / "long.pas", LongLine);
       return std::string();
     },
     {"long"}, {}, "", {}, 0, "Processed: 1 Lines (1 Pages)\r\n",
     Listed("LONG.QRF", [] { return ListingOf({LongLine}, " last 1"); }, {"long.pas"})},
    {"IdentifierOf1MB", NoFileSystem,
     [](const ScratchDir& dir) {
       WriteFile(dir / "long.pas", LongIdentifier);
       return std::string();
     },
     {"long"}, {}, "", {}, 0, "Processed: 1 Lines (1 Pages)\r\n",
     Listed("LONG.QRF", [] { return ListingOf({LongIdentifier}, " " + std::string(20, 'a') + " 1"); },
            {"long.pas"})},
    {"MoreThan65535Lines", NoFileSystem,
     [](const ScratchDir& dir) {
       WriteFile(dir / "many.pas", CountedLines(70000));
       return std::string();
     },
     {"many"}, {}, "", {}, 0, "Processed: 70001 Lines (1167 Pages)\r\n",
     Listed("MANY.QRF", [] { return CountedListing(70000); }, {"many.pas"})},
};
// clang-format on

class Fault : public testing::TestWithParam<Case> {};

TEST_P(Fault, EndsAsItShouldAndKeepsWhatItShould) {
  const Case& c = GetParam();
  ScratchDir dir;
  std::unique_ptr<QrfTest::SmallFileSystem> disk;
  if (c.fileSystem) {
    disk = std::make_unique<QrfTest::SmallFileSystem>(dir / "disk", c.fileSystem);
    if (!disk->Mounted()) GTEST_SKIP() << disk->Why();
  }
  const std::string unavailable = c.setUp(dir);
  if (!unavailable.empty()) GTEST_SKIP() << unavailable;
  ChildOptions options = c.options;
  options.directory = dir.Path();
  ChildRun run(c.args, options);
  run.Type(c.keys);
  if (c.during) c.during(run, dir);
  run.EndInput();
  EXPECT_EQ(QrfTest::ExitCode(run.Wait()), c.status) << run.Output();
  EXPECT_NE(run.Output().find(c.console), std::string::npos) << run.Output();
  c.kept(dir);
  EXPECT_EQ(QrfTest::TemporaryFiles(dir.Path()), Names{});
}

INSTANTIATE_TEST_SUITE_P(Cases, Fault, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace

namespace {

// Standard output appended to a file (a shell's ">>") as the listing: the
// listing goes behind the file's earlier lines, the file stays itself.
TEST(OwnDescriptor, StandardOutputAppendedToAFileKeepsItsEarlierLines) {
  ScratchDir dir;
  WriteFile(dir / "demo.pas", Demo);
  WriteFile(dir / "build.log", "earlier lines\n");
  struct stat before {
  }, after{};
  ASSERT_EQ(stat((dir / "build.log").c_str(), &before), 0);
  const std::string command = "cd '" + dir.Path() + "' && printf y | '" + QrfTest::BinaryPath() +
                              "' demo /dev/stdout. >> build.log";
  EXPECT_EQ(std::system(command.c_str()), 0);
  ASSERT_EQ(stat((dir / "build.log").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  const std::string log = ReadFile(dir / "build.log");
  EXPECT_TRUE(log.starts_with("earlier lines\n")) << log;
  EXPECT_NE(log.find(DemoListing), std::string::npos) << log;
  EXPECT_EQ(ListDir(dir.Path()), (Names{"build.log", "demo.pas"}));
}

// The run in threads writes its listing through memory mappings, after a
// check that the file system has room. Should another process take that
// room meanwhile, the first page without room raises a bus error: the run
// reports it as the failed write it is and removes the temporary listing.
TEST(MappedListing, AFileSystemThatFillsMeanwhileIsAWriteError) {
  ScratchDir dir;
  QrfTest::SmallFileSystem disk(dir / "disk", "size=64k");
  if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
  EXPECT_EXIT(
      {
        Console::InstallProcessHandlers();
        Console::TextFile listing;
        if (Console::TextCreate(listing, dir / "disk/OUT.QRF") != 0) std::exit(1);
        constexpr size_t size = 1 << 20;  // far more than the file system holds
        if (Console::TextSetSize(listing, size) != 0) std::exit(2);
        Console::TextWindow window;
        if (Console::TextMapWindow(listing, 0, size, window) != 0) std::exit(3);
        std::memset(window.Data, 'x', size);
        std::exit(4);  // not reached: the bus error ends the run
      },
      testing::ExitedWithCode(252), "");
  EXPECT_EQ(ListDir(dir / "disk"), Names{});
}

// Runs `body` in a child whose standard output is a pipe: its exit status
// (as waitpid gives it) and what it wrote there.
std::pair<int, std::string> InChild(const std::function<void()>& body) {
  int out[2];
  if (pipe(out) != 0) return {-1, ""};
  const pid_t child = fork();
  if (child == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    body();
    _exit(0);
  }
  close(out[1]);
  std::string written;
  char buffer[4096];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) written.append(buffer, n);
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return {status, written};
}

// In a child (InChild): a mapped listing of `size` bytes at `name`, the
// process's handlers installed; then `body` with the listing and its window.
std::pair<int, std::string> WithMappedListing(
    const std::string& name, size_t size,
    const std::function<void(Console::TextFile&, Console::TextWindow&)>& body) {
  return InChild([&] {
    Console::InstallProcessHandlers();
    Console::TextFile listing;
    Console::TextWindow window;
    if (Console::TextCreate(listing, name) != 0) _exit(1);
    if (Console::TextSetSize(listing, size) != 0) _exit(2);
    if (Console::TextMapWindow(listing, 0, size, window) != 0) _exit(3);
    body(listing, window);
  });
}

// The file system fills under the pages of several threads at once: the
// failed write is reported once.
TEST(MappedListing, AWriteThatFailsInEveryThreadIsReportedOnce) {
  ScratchDir dir;
  QrfTest::SmallFileSystem disk(dir / "disk", "size=64k");
  if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
  constexpr size_t share = 1 << 20;
  constexpr int threads = 8;
  const auto [status, written] = WithMappedListing(
      dir / "disk/OUT.QRF", threads * share, [&](Console::TextFile&, Console::TextWindow& window) {
        std::vector<std::thread> crew;
        crew.reserve(threads);
        for (int t = 0; t < threads; ++t)
          crew.emplace_back([&, t] { std::memset(window.Data + t * share, 'x', share); });
        for (auto& thread : crew) thread.join();
        _exit(4);  // not reached: the bus error ends the run
      });
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 252) << status;
  EXPECT_EQ(written, "QRF Error : Write error on \"" + dir / "disk/OUT.QRF" +
                         "\": No space left on device.\r\nQRF Aborted.\r\n");
  EXPECT_EQ(ListDir(dir / "disk"), Names{});
}

// Another process cuts the mapped listing short: the bus error says so, and
// a cut found before the report or before the rename fails the listing.
TEST(MappedListing, AListingCutShortMeanwhileIsAWriteErrorWithItsReason) {
  ScratchDir dir;
  const auto [status, written] = WithMappedListing(
      dir / "OUT.QRF", 1 << 20, [](Console::TextFile& listing, Console::TextWindow& window) {
        if (ftruncate(listing.Backend->Descriptor(), 0) != 0) _exit(5);
        std::memset(window.Data, 'x', 1 << 20);
        _exit(4);  // not reached: the bus error ends the run
      });
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 252) << status;
  EXPECT_EQ(written, "QRF Error : Write error on \"" + dir / "OUT.QRF" +
                         "\": another process cut it short.\r\nQRF Aborted.\r\n");
  for (const bool sizedAgain : {false, true}) {
    WriteFile(dir / "OUT.QRF", Earlier);
    Console::TextFile listing;
    ASSERT_EQ(Console::TextCreate(listing, dir / "OUT.QRF"), 0);
    ASSERT_EQ(Console::TextSetSize(listing, 1 << 16), 0);
    ASSERT_EQ(ftruncate(listing.Backend->Descriptor(), 100), 0);
    if (sizedAgain) {
      EXPECT_EQ(Console::TextSetSize(listing, 1 << 17), Console::ReasonListingCut);
    }
    EXPECT_EQ(Console::TextClose(listing), Console::IoWriteError);
    EXPECT_EQ(listing.HostError, Console::ReasonListingCut);
    EXPECT_EQ(ReadFile(dir / "OUT.QRF"), Earlier);
  }
}

// A bus error that another process sends while the listing is mapped ends
// the run by the signal, as any fatal signal does.
TEST(MappedListing, ABusErrorSentByAnotherProcessEndsTheRunByTheSignal) {
  ScratchDir dir;
  const auto [status, written] =
      WithMappedListing(dir / "OUT.QRF", 1 << 16, [](Console::TextFile&, Console::TextWindow&) {
        kill(getpid(), SIGBUS);
        _exit(4);
      });
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGBUS) << status << ": " << written;
  EXPECT_EQ(ListDir(dir.Path()), Names{});
}

// A source that another process cuts short while the run in threads reads
// it: the run says so. Round after round until a cut lands within the run
// (one that lands before it starts is only a shorter source).
TEST(ThreadedRun, ASourceThatChangesWhileItIsReadIsSaidToHaveChanged) {
  ScratchDir dir;
  std::string source;
  for (int i = 0; source.size() < (40u << 20); ++i)
    source.append("Value").append(std::to_string(i % 1000)).append(" := Other + 1;\r\n");
  int caught = 0;
  for (int round = 0; round < 20 && caught == 0; ++round) {
    WriteFile(dir / "big.pas", source);
    unlink((dir / "BIG.QRF").c_str());
    ChildRun run({"big"}, {.directory = dir.Path()});
    run.EndInput();
    ASSERT_TRUE(QrfTest::WaitForTemporaryListing(dir.Path()));
    ASSERT_EQ(truncate((dir / "big.pas").c_str(), static_cast<off_t>(source.size() / 3)), 0);
    const int status = QrfTest::ExitCode(run.Wait());
    if (status == 0) continue;
    EXPECT_EQ(status, 252);
    EXPECT_NE(run.Output().find("QRF Error : Read error on \"BIG.PAS\": the source changed while "
                                "it was read.\r\nQRF Aborted.\r\n"),
              std::string::npos)
        << run.Output();
    EXPECT_EQ(ListDir(dir.Path()), Names{"big.pas"});
    ++caught;
  }
  EXPECT_EQ(caught, 1) << "no cut landed within a run";
}

// Elsewhere the threads write their parts of the listing with positioned
// writes: a file system that has no room for them is a write error with
// the host's reason, never a short write taken for a whole one.
TEST(PositionedListing, AFileSystemWithoutRoomIsAWriteError) {
  ScratchDir dir;
  QrfTest::SmallFileSystem disk(dir / "disk", "size=64k");
  if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
  Console::TextFile listing;
  ASSERT_EQ(Console::TextCreate(listing, dir / "disk/OUT.QRF"), 0);
  constexpr size_t size = 1 << 20;  // far more than the file system holds
  ASSERT_EQ(Console::TextSetSize(listing, size), 0);
  const std::string bytes(size, 'x');
  EXPECT_EQ(
      Console::TextWriteAt(listing, 0, reinterpret_cast<const unsigned char*>(bytes.data()), size),
      ENOSPC);
}

// A run in two threads whose listing the file system has no room for: the
// room is found short once the chunks are surveyed, some of the listing
// already written; the run in one thread takes over and its write fails. A
// write error with the host's reason, the earlier listing kept and nothing
// left beside it.
TEST(PositionedListing, ARunWithoutRoomForItsListingKeepsTheEarlierOne) {
  ScratchDir dir;
  // Well over the 4 MiB from which threads share a source.
  if (!QrfTest::WriteRealPascal(dir / "real.pas", 1200)) GTEST_SKIP() << "no Free Pascal sources";
  struct stat source {};
  ASSERT_EQ(stat((dir / "real.pas").c_str(), &source), 0);
  if (source.st_size < (13 << 20)) GTEST_SKIP() << "the Free Pascal sources are too small";
  QrfTest::SmallFileSystem disk(dir / "disk",
                                "size=" + std::to_string(source.st_size) + ",mode=755");
  if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
  WriteFile(dir / "disk/REAL.QRF", "earlier");
  // Two processors for the run (it inherits the mask), as on a small machine.
  cpu_set_t all, two;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  CPU_ZERO(&two);
  for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu)
    if (CPU_ISSET(cpu, &all)) CPU_SET(cpu, &two), ++taken;
  ASSERT_EQ(sched_setaffinity(0, sizeof two, &two), 0);
  const auto run =
      QrfTest::RunQrf({"real.pas", "disk/real"}, {.directory = dir.Path(), .input = "y"});
  sched_setaffinity(0, sizeof all, &all);
  EXPECT_EQ(run.status, 252) << run.output;
  EXPECT_TRUE(QrfTest::Holds(run.output, "No space left on device.")) << run.output;
  EXPECT_EQ(ListDir(dir / "disk"), Names{"REAL.QRF"});
  EXPECT_EQ(ReadFile(dir / "disk/REAL.QRF"), "earlier");
}

}  // namespace
