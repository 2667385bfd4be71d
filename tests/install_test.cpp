// Installing: a DESTDIR install holds the programs, the demo and the desktop files, and the
// installed kelmoor plays the installed demo; the .deb holds the same tree.
#include "desktop_support.h"

namespace km::test {

namespace {

// Runs a shell command with its output in `log`; true when it succeeds.
bool Shell(const std::string& command, const fs::path& log) {
  return std::system((command + " >" + log.string() + " 2>&1").c_str()) == 0;
}

const char* const kInstalled[] = {
    "usr/bin/kelmoor",
    "usr/bin/kelc",
    "usr/share/kelmoor/demo/KMWIN.dat",
    "usr/share/applications/org.kelmoor.Kelmoor.desktop",
    "usr/share/metainfo/org.kelmoor.Kelmoor.metainfo.xml",
    "usr/share/icons/hicolor/128x128/apps/org.kelmoor.Kelmoor.png",
};

}  // namespace

TEST(Install, DestdirTreePlaysTheInstalledDemo) {
  TempGame stage(""), elsewhere("");
  const fs::path root = stage.Path("root"), log = stage.Path("install.log");
  ASSERT_TRUE(Shell("DESTDIR=" + root.string() + " cmake --install " KM_BINARY_DIR " --prefix /usr", log))
      << ReadText(log);
  for (const char* file : kInstalled) EXPECT_TRUE(fs::is_regular_file(root / file)) << file;
  // Only the game's own files go with the demo, not the build's.
  EXPECT_FALSE(fs::exists(root / "usr/share/kelmoor/demo/CMakeFiles"));
  EXPECT_FALSE(fs::exists(root / "usr/share/kelmoor/demo/artwork.stamp"));

  // Started anywhere without a game folder, the installed program plays the installed demo.
  const pid_t pid = Spawn({(root / "usr/bin/kelmoor").string()}, elsewhere.Dir(), OffscreenEnv(stage.Path("config")),
                          stage.Path("out"), stage.Path("err"));
  EXPECT_EQ(WaitExit(pid, 1000), -1) << "kelmoor ended: " << ReadText(stage.Path("err"));
  Stop(pid);
  EXPECT_EQ(ReadText(stage.Path("err")).find("no game"), std::string::npos) << ReadText(stage.Path("err"));

  if (!OnPath("desktop-file-validate") || !OnPath("appstreamcli")) GTEST_SKIP() << "no desktop validators";
  EXPECT_TRUE(Shell("desktop-file-validate " + (root / kInstalled[3]).string(), log)) << ReadText(log);
  EXPECT_TRUE(Shell("appstreamcli validate --no-net " + (root / kInstalled[4]).string(), log)) << ReadText(log);
}

TEST(Install, DebianPackageHoldsTheProgramsAndTheDemo) {
  if (!OnPath("cpack") || !OnPath("dpkg-deb") || !OnPath("dpkg-shlibdeps")) GTEST_SKIP() << "no Debian tools";
  TempGame stage("");
  const fs::path log = stage.Path("cpack.log");
  ASSERT_TRUE(Shell("cpack -G DEB -B " + stage.Dir().string() + " --config " KM_BINARY_DIR "/CPackConfig.cmake", log))
      << ReadText(log);
  fs::path deb;
  for (const auto& e : fs::directory_iterator(stage.Dir()))
    if (e.path().extension() == ".deb") deb = e.path();
  ASSERT_FALSE(deb.empty()) << ReadText(log);
  ASSERT_TRUE(Shell("dpkg-deb -c " + deb.string(), stage.Path("contents"))) << ReadText(stage.Path("contents"));
  const std::string contents = ReadText(stage.Path("contents"));
  for (const char* file : kInstalled) EXPECT_NE(contents.find(std::string(" ./") + file + "\n"), std::string::npos) << file;
  ASSERT_TRUE(Shell("dpkg-deb -f " + deb.string() + " Depends", stage.Path("depends")));
  EXPECT_NE(ReadText(stage.Path("depends")).find("libqt6widgets6"), std::string::npos) << ReadText(stage.Path("depends"));
}

}  // namespace km::test
