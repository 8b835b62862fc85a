// KINEMA installed as Linux software: `cmake --install` into a scratch prefix
// gives the programs, manual pages that render cleanly, bash completion, a
// valid desktop entry, MIME types that name the films by name and content,
// and a thumbnailer; the installed player reads KINEMA.INI in the user's
// configuration folder; `cpack` makes a Debian package of the same tree.
// Each check is skipped where the program it needs is missing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "film/kinds.h"
#include "film/png_file.h"
#include "support/debian_package.h"
#include "support/films.h"
#include "support/run.h"
#include "support/sjis.h"

namespace kinema {
namespace {

namespace fs = std::filesystem;
using testing::RunResult;
using testing::TempDir;


#define REQUIRE_PROGRAM(variable, name)                                       \
  const std::string variable = testing::FindProgram(name);                                   \
  if (variable.empty()) GTEST_SKIP() << name << " is not installed"

std::string Text(const std::string& path) {
  const testing::Bytes bytes = testing::ReadFile(path);
  return std::string(bytes.begin(), bytes.end());
}

// The value of `key` in a desktop-style file.
std::string Entry(const std::string& text, const std::string& key) {
  std::smatch match;
  const std::regex line("(?:^|\n)" + key + "=([^\n]*)");
  return std::regex_search(text, match, line) ? match[1].str() : "";
}

std::set<std::string> MimeList(const std::string& value) {
  std::set<std::string> types;
  std::stringstream list(value);
  std::string type;
  while (std::getline(list, type, ';')) {
    if (!type.empty()) types.insert(type);
  }
  return types;
}

// The MIME types of the table of kinds, which the installed files must declare.
const std::set<std::string> kFilmTypes = [] {
  std::set<std::string> types;
  for (const film::KindRow& row : film::KindRows()) types.insert(row.mimeType);
  return types;
}();

// The disk images KINEMA names itself (by their extensions alone, below any
// other definition), and those it offers to open (the CD image's type is
// shared-mime-info's).
const std::set<std::string> kImageTypes = {"application/x-pc98-hdi", "application/x-pc98-nhd", "application/x-pc98-fdi",
                                           "application/x-d88-floppy-image", "application/x-pc98-hdm"};

// A short VDT film (three frames, no sound) and the same as VPK.
testing::FilmSpec ShortFilm() {
  testing::FilmSpec spec;
  for (int i = 0; i < 3; ++i) spec.frames.push_back(testing::NumberedPicture(128, 120, i));
  return spec;
}

class Installed : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access(KINEMA_CMAKE, X_OK) != 0) GTEST_SKIP() << KINEMA_CMAKE << " is missing";
    RunResult install = testing::Run(KINEMA_CMAKE, {"--install", KINEMA_BUILD_DIR, "--prefix", prefix()});
    ASSERT_EQ(install.exitCode, 0) << install.out << install.err;
  }
  std::string prefix() const { return dir / "prefix"; }
  std::string In(const std::string& path) const { return prefix() + "/" + path; }

  TempDir dir;
};

TEST_F(Installed, TheTreeHoldsTheProgramsAndTheFilesThatTieThemToTheDesktop) {
  for (const char* program : {"bin/kinema", "bin/kinema-tool"}) {
    EXPECT_EQ(access(In(program).c_str(), X_OK), 0) << program;
  }
  for (const char* file : {"share/man/man1/kinema.1.gz", "share/man/man1/kinema-tool.1.gz",
                           "share/bash-completion/completions/kinema", "share/bash-completion/completions/kinema-tool",
                           "share/applications/kinema.desktop", "share/applications/kinema-images.desktop",
                           "share/mime/packages/kinema.xml",
                           "share/thumbnailers/kinema.thumbnailer", "share/doc/kinema/README.md",
                           "share/doc/kinema/copyright", "share/doc/kinema/changelog.gz"}) {
    EXPECT_TRUE(fs::is_regular_file(In(file))) << file;
  }

  // The desktop entry and the thumbnailer name exactly the types the MIME file declares.
  const std::string mime = Text(In("share/mime/packages/kinema.xml"));
  std::set<std::string> declared;
  const std::regex type(R"(<mime-type type="([^"]+)\")");
  for (auto it = std::sregex_iterator(mime.begin(), mime.end(), type); it != std::sregex_iterator(); ++it) {
    declared.insert((*it)[1].str());
  }
  std::set<std::string> all = kFilmTypes;
  all.insert(kImageTypes.begin(), kImageTypes.end());
  EXPECT_EQ(declared, all);
  for (const std::string& image : kImageTypes) {
    const size_t at = mime.find("<mime-type type=\"" + image + "\">");
    const std::string element = mime.substr(at, mime.find("</mime-type>", at) - at);
    EXPECT_EQ(element.find("<magic"), std::string::npos) << image << ": known by its extension alone";
    EXPECT_NE(element.find("weight=\"20\""), std::string::npos) << image << ": below any other definition";
  }
  // Images are offered, from an entry of their own that the menus do not show.
  const std::string images = Text(In("share/applications/kinema-images.desktop"));
  std::set<std::string> offered = kImageTypes;
  offered.insert("application/x-cd-image");
  EXPECT_EQ(MimeList(Entry(images, "MimeType")), offered);
  EXPECT_EQ(Entry(images, "NoDisplay"), "true");
  EXPECT_EQ(Entry(images, "Exec"), "kinema --desktop %F");  // as the films' entry
  const std::string desktop = Text(In("share/applications/kinema.desktop"));
  const std::string thumbnailer = Text(In("share/thumbnailers/kinema.thumbnailer"));
  EXPECT_EQ(MimeList(Entry(desktop, "MimeType")), kFilmTypes);
  EXPECT_EQ(MimeList(Entry(thumbnailer, "MimeType")), kFilmTypes);
  EXPECT_EQ(Entry(desktop, "Exec"), "kinema --desktop %F");
  EXPECT_EQ(Entry(thumbnailer, "TryExec"), "kinema-tool");
}

TEST_F(Installed, TheCompletionScriptsCompleteTheirOwnCommands) {
  REQUIRE_PROGRAM(bash, "bash");
  for (const char* command : {"kinema", "kinema-tool"}) {
    const std::string script = In("share/bash-completion/completions/") + command;
    RunResult complete = testing::Run(bash, {"-c", "source " + script + " && complete -p " + command});
    EXPECT_EQ(complete.exitCode, 0) << complete.err;
    EXPECT_NE(complete.out.find(std::string(" ") + command + "\n"), std::string::npos) << complete.out;
  }
  const std::string words = "source " + In("share/bash-completion/completions/kinema-tool") +
                            "; COMP_WORDS=(kinema-tool thumbnail --s); COMP_CWORD=2; _kinema_tool 2>/dev/null;"
                            " echo ${COMPREPLY[*]}";
  EXPECT_EQ(testing::Run(bash, {"-c", words}).out, "--size\n");
}

TEST_F(Installed, ManualPagesRenderWithoutWarnings) {
  REQUIRE_PROGRAM(man, "man");
  REQUIRE_PROGRAM(groff, "groff");
  REQUIRE_PROGRAM(gzip, "gzip");
  const std::pair<const char*, std::vector<const char*>> pages[] = {
      {"kinema.1", {"SYNOPSIS", "OPTIONS", "KEYS", "ENVIRONMENT", "FILES", "EXIT STATUS", "EXAMPLES", "KINEMA.INI"}},
      {"kinema-tool.1", {"SYNOPSIS", "COMMANDS", "thumbnail", "EXIT STATUS", "FILES", "EXAMPLES"}},
  };
  for (const auto& [page, sections] : pages) {
    SCOPED_TRACE(page);
    const std::string path = In("share/man/man1/") + page + ".gz";
    RunResult shown = testing::Run(man, {"--warnings", "-l", path}, {{"MANWIDTH", "80"}, {"MANPAGER", "cat"}});
    EXPECT_EQ(shown.exitCode, 0);
    EXPECT_EQ(shown.err, "");
    for (const char* section : sections) EXPECT_NE(shown.out.find(section), std::string::npos) << section;
    EXPECT_EQ(shown.out.find('@'), std::string::npos) << "a placeholder left unfilled";
    const RunResult source = testing::Run(gzip, {"-dc", path});
    ASSERT_EQ(source.exitCode, 0) << source.err;
    const std::string plain = dir / page;
    testing::WriteFile(plain, testing::Bytes(source.out.begin(), source.out.end()));
    RunResult checked = testing::Run(groff, {"-man", "-ww", "-z", plain});
    EXPECT_EQ(checked.exitCode, 0);
    EXPECT_EQ(checked.err, "");
  }
}

// The manual page's exit status lists every code that the player's --help
// lists, and no other.
TEST_F(Installed, TheManualPageAndTheHelpGiveTheSameExitCodes) {
  REQUIRE_PROGRAM(man, "man");
  const RunResult help = testing::Run(In("bin/kinema"), {"--help"});
  ASSERT_EQ(help.exitCode, 0) << help.err;
  const RunResult page = testing::Run(man, {"-l", In("share/man/man1/kinema.1.gz")}, {{"MANWIDTH", "80"}, {"MANPAGER", "cat"}});
  ASSERT_EQ(page.exitCode, 0) << page.err;
  // The codes at the start of the lines of a section: "  255  ..." in the
  // help, "       255    ..." in the rendered page.
  auto codes = [](const std::string& text, const std::string& from, const std::string& to) {
    std::set<std::string> found;
    const size_t start = text.find(from);
    const size_t end = text.find(to, start == std::string::npos ? 0 : start);
    if (start == std::string::npos) return found;
    const std::string section = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    const std::regex code(R"((?:^|\n) +(\d+(?:\+N)?) )");
    for (auto it = std::sregex_iterator(section.begin(), section.end(), code); it != std::sregex_iterator(); ++it) {
      found.insert((*it)[1].str());
    }
    return found;
  };
  const std::set<std::string> fromHelp = codes(help.out, "Exit status:", "\n\n");
  EXPECT_GE(fromHelp.size(), 5u) << help.out;
  EXPECT_EQ(codes(page.out, "EXIT STATUS", "EXAMPLES"), fromHelp);
}

TEST_F(Installed, TheDesktopEntryIsValid) {
  REQUIRE_PROGRAM(validate, "desktop-file-validate");
  RunResult result = testing::Run(validate, {In("share/applications/kinema.desktop")});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out + result.err, "");
}

TEST_F(Installed, FilmsAreKnownByNameInAnyCaseAndByContent) {
  REQUIRE_PROGRAM(update, "update-mime-database");
  REQUIRE_PROGRAM(gio, "gio");
  const std::string share = prefix() + "/share";
  const std::map<std::string, std::string> env = {{"XDG_DATA_DIRS", share + ":/usr/share"},
                                                  {"XDG_DATA_HOME", dir / "no-data-home"}};
  RunResult updated = testing::Run(update, {share + "/mime"}, env);
  ASSERT_EQ(updated.exitCode, 0) << updated.err;

  const testing::Bytes siv = testing::BuildSiv(ShortFilm());
  const testing::Bytes vpk = testing::BuildVpk(ShortFilm());
  testing::FilmSpec sjvSpec = ShortFilm();
  const testing::Bytes sjv = testing::BuildSjv(sjvSpec);
  const testing::Bytes junk = {'n', 'o', ' ', 'f', 'i', 'l', 'm'};
  struct Case {
    const char* name;
    const testing::Bytes* bytes;
    std::set<std::string> want;
  };
  const Case cases[] = {
      // By name, whatever the file holds.
      {"a.vdt", &junk, {"video/x-kinema-vdt"}},
      {"B.V16", &junk, {"video/x-kinema-v16"}},
      {"c.Vpk", &junk, {"video/x-kinema-vpk"}},
      {"D.SVD", &junk, {"video/x-kinema-svd"}},
      {"e.svX", &junk, {"video/x-kinema-svx"}},
      // By content, under a name that says nothing: VDT and V16 (SVD and SVX)
      // share their magic.
      {"film-vpk", &vpk, {"video/x-kinema-vpk"}},
      {"film-siv.bin", &siv, {"video/x-kinema-vdt", "video/x-kinema-v16"}},
      {"film-sjv", &sjv, {"video/x-kinema-svd", "video/x-kinema-svx"}},
  };
  for (const Case& c : cases) {
    testing::WriteFile(dir / c.name, *c.bytes);
    RunResult info = testing::Run(gio, {"info", "-a", "standard::content-type", dir / c.name}, env);
    ASSERT_EQ(info.exitCode, 0) << info.err;
    std::smatch match;
    ASSERT_TRUE(std::regex_search(info.out, match, std::regex("content-type: (\\S+)"))) << info.out;
    EXPECT_TRUE(c.want.count(match[1].str())) << c.name << " is " << match[1].str();
  }
}

TEST_F(Installed, TheThumbnailerEntryMakesAThumbnailOfTheSizeAsked) {
  const std::string film = dir / "MOVIE.VPK";
  testing::WriteFile(film, testing::BuildVpk(ShortFilm()));
  // As the desktop runs it: the size, the film and an output that the caller
  // has already made empty.
  const std::string out = dir / "thumbnail.png";
  testing::WriteText(out, "");
  std::string exec = Entry(Text(In("share/thumbnailers/kinema.thumbnailer")), "Exec");
  std::vector<std::string> args;
  std::stringstream words(exec);
  for (std::string word; words >> word;) {
    args.push_back(word == "%s" ? "128" : word == "%i" ? film : word == "%o" ? out : word);
  }
  ASSERT_GE(args.size(), 2u) << exec;
  ASSERT_EQ(args[0], "kinema-tool") << exec;
  const std::string program = In("bin/kinema-tool");
  args.erase(args.begin());
  RunResult result = testing::Run(program, args);
  ASSERT_EQ(result.exitCode, 0) << exec << "\n" << result.err;
  film::RgbImage image;
  ASSERT_TRUE(film::ReadPng(out, image));
  EXPECT_EQ(image.width, 128);  // 128 x 120 shown 1.25 times as wide: 160 x 120, shrunk to fit 128
  EXPECT_EQ(image.height, 96);
}

// Opened from the desktop, a film is shown in its true shape, widened by
// 1.25 on the square pixels of the 640 x 480 screen, at the largest zoom that
// fits: a 128 x 120 picture 480 x 360 in the middle; a picture too wide to be
// widened is shown as it is, and a film under a name that does not tell its
// kind plays as what it holds.
TEST_F(Installed, TheDesktopEntryShowsAFilmInItsTrueShapeAtTheLargestZoom) {
  testing::WriteFile(dir / "FILM.VDT", testing::BuildSiv(ShortFilm()));
  testing::FilmSpec wide;
  wide.width = 520;
  wide.height = 48;
  wide.frames.assign(2, testing::SolidPicture(520, 48, 0x7FFF));
  testing::WriteFile(dir / "wide.bin", testing::BuildSjv(wide));
  auto desktopRun = [&](const std::string& film, const std::string& captures) {
    std::istringstream exec(Entry(Text(In("share/applications/kinema.desktop")), "Exec"));
    std::vector<std::string> args;
    std::map<std::string, std::string> env = {{"KINEMA_CAPTURE", captures}, {"KINEMA_CLOCK", "fast"},
                                              {"KINEMA_VIDEO", "none"}, {"KINEMA_AUDIO", "none"},
                                              {"KINEMA_KEYS", "100ms:ESC"}};
    std::string program, word;
    exec >> program;
    if (program == "env") {  // env NAME=VALUE... kinema
      while (exec >> program && program.find('=') != std::string::npos) {
        env[program.substr(0, program.find('='))] = program.substr(program.find('=') + 1);
      }
    }
    EXPECT_EQ(program, "kinema");
    while (exec >> word) args.push_back(word == "%F" ? film : word);
    return testing::Run(In("bin/kinema"), args, env, dir.path());
  };
  const std::string captures = dir / "desktop";
  RunResult result = desktopRun(dir / "FILM.VDT", captures);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  film::RgbImage poster;
  ASSERT_TRUE(film::ReadPng(captures + "/screen-000001.png", poster));
  ASSERT_EQ(poster.width, 640);
  ASSERT_EQ(poster.height, 480);
  auto lit = [&](int x, int y) {
    const uint8_t* p = &poster.rgb[3 * (static_cast<size_t>(y) * 640 + x)];
    return p[0] != 0 || p[1] != 0 || p[2] != 0;
  };
  EXPECT_TRUE(lit(80, 60));
  EXPECT_TRUE(lit(559, 419));
  EXPECT_FALSE(lit(79, 60));
  EXPECT_FALSE(lit(80, 59));
  EXPECT_FALSE(lit(560, 419));
  EXPECT_FALSE(lit(559, 420));

  // 520 x 48 as it is, in the middle of the screen.
  RunResult wideRun = desktopRun(dir / "wide.bin", dir / "wide");
  EXPECT_EQ(wideRun.exitCode, 0) << wideRun.err;
  EXPECT_NE(wideRun.err.find("wide.bin: read as an SVD film by its content"), std::string::npos) << wideRun.err;
  ASSERT_TRUE(film::ReadPng(dir / "wide/screen-000001.png", poster));
  EXPECT_TRUE(lit(60, 216));
  EXPECT_TRUE(lit(579, 263));
  EXPECT_FALSE(lit(59, 216));
  EXPECT_FALSE(lit(580, 263));
}

// A film that the installed player plays at once and ends; its screen
// captures show the screen mode that the settings chose.
class InstalledSettings : public Installed {
 protected:
  // The height of the screens captured while `player` plays the film.
  int ScreenHeight(const std::string& player, std::map<std::string, std::string> env) {
    const std::string captures = dir / ("captures-" + std::to_string(++runs_));
    env["KINEMA_CAPTURE"] = captures;
    env["KINEMA_CLOCK"] = "fast";
    RunResult result = testing::Run(player, {"/K", dir / "FILM.VDT"}, env, dir.path());
    EXPECT_EQ(result.exitCode, 0) << result.err;
    film::RgbImage image;
    if (!film::ReadPng(captures + "/screen-000001.png", image)) return 0;
    return image.height;
  }
  void SetUp() override {
    Installed::SetUp();
    if (IsSkipped()) return;
    testing::WriteFile(dir / "FILM.VDT", testing::BuildSiv(ShortFilm()));
    const std::string wide = testing::Sjis("ディスプレイモード=1\n");  // 640 x 480
    for (const char* folder : {"config/kinema", "home/.config/kinema", "prefix/bin"}) {
      fs::create_directories(dir / folder);
      testing::WriteText(dir / (std::string(folder) + "/KINEMA.INI"), wide);
    }
    testing::WriteText(dir / "OTHER.INI", "");
  }
  int runs_ = 0;
};

TEST_F(InstalledSettings, AnInstalledPlayerReadsKinemaIniInTheUsersConfigurationFolder) {
  const std::string installed = In("bin/kinema");
  // No settings file in the user's folders: the 640 x 400 screen, though one lies beside the program.
  EXPECT_EQ(ScreenHeight(installed, {{"HOME", dir / "nobody"}, {"XDG_CONFIG_HOME", ""}}), 400);
  // $XDG_CONFIG_HOME/kinema/KINEMA.INI, else ~/.config/kinema/KINEMA.INI; never the one beside the program.
  EXPECT_EQ(ScreenHeight(installed, {{"HOME", dir / "nobody"}, {"XDG_CONFIG_HOME", dir / "config"}}), 480);
  EXPECT_EQ(ScreenHeight(installed, {{"HOME", dir / "home"}, {"XDG_CONFIG_HOME", ""}}), 480);
  EXPECT_EQ(ScreenHeight(installed, {{"HOME", dir / "home"}, {"XDG_CONFIG_HOME", "relative/dir"}}), 480);
  // KINEMA_INI still wins.
  EXPECT_EQ(ScreenHeight(installed, {{"XDG_CONFIG_HOME", dir / "config"}, {"KINEMA_INI", dir / "OTHER.INI"}}), 400);
  // From the build tree nothing changes: the file beside the program counts, the user's does not.
  EXPECT_EQ(ScreenHeight(KINEMA_BINARY, {{"HOME", dir / "home"}, {"XDG_CONFIG_HOME", dir / "config"}}), 400);
}

TEST_F(Installed, TheDebianPackageHoldsTheTreeAndDependsOnTheLibrariesThatTheProgramsLink) {
  REQUIRE_PROGRAM(dpkgDeb, "dpkg-deb");
  REQUIRE_PROGRAM(shlibdeps, "dpkg-shlibdeps");
  if (access(KINEMA_CPACK, X_OK) != 0) GTEST_SKIP() << KINEMA_CPACK << " is missing";
  const testing::PackedPackage packed = testing::PackThisBuild(dir / "package");
  ASSERT_EQ(packed.pack.exitCode, 0) << packed.pack.out << packed.pack.err;
  ASSERT_FALSE(packed.deb.empty()) << packed.pack.out;
  const std::string& deb = packed.deb;

  // Every file of the installed tree, under /usr.
  RunResult contents = testing::Run(dpkgDeb, {"-c", deb});
  ASSERT_EQ(contents.exitCode, 0) << contents.err;
  for (const auto& entry : fs::recursive_directory_iterator(prefix())) {
    if (!entry.is_regular_file()) continue;
    const std::string file = "./usr/" + fs::relative(entry.path(), prefix()).string();
    EXPECT_NE(contents.out.find(" " + file + "\n"), std::string::npos) << file;
  }
  RunResult unpacked = testing::Run(dpkgDeb, {"-x", deb, dir / "root"});
  ASSERT_EQ(unpacked.exitCode, 0) << unpacked.err;

  RunResult depends = testing::Run(dpkgDeb, {"-f", deb, "Depends"});
  for (const char* library : {"libc6", "libsdl2-2.0-0", "libpng16-16", "libavcodec", "libstdc++6"}) {
    EXPECT_NE(depends.out.find(library), std::string::npos) << library << " in " << depends.out;
  }
  // libsndfile is linked only where a program calls it (an optimised build
  // may drop it as unneeded); where it is linked, the package depends on it.
  std::string needed;
  for (const char* program : {"usr/bin/kinema", "usr/bin/kinema-tool"}) {
    needed += testing::Run("/usr/bin/readelf", {"-d", dir / ("root/" + std::string(program))}).out;
  }
  if (needed.find("libsndfile.so") != std::string::npos) {
    EXPECT_NE(depends.out.find("libsndfile1"), std::string::npos) << depends.out;
  }

  // The packaged tool runs from where the package puts it.
  RunResult help = testing::Run(dir / "root/usr/bin/kinema-tool", {"--help"});
  EXPECT_EQ(help.exitCode, 0) << help.err;
  EXPECT_NE(help.out.find("thumbnail"), std::string::npos);
}

}  // namespace
}  // namespace kinema
