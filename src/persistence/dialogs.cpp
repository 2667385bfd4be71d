// The save dialog `SaveForm` and the open dialog `LoadForm`.
#include "persistence/dialogs.h"

#include <algorithm>
#include <climits>
#include <filesystem>
#include <string_view>

#include "game/game.h"
#include "platform/platform.h"

namespace km {

namespace {

bool IsFolder(FileLayer& files, const std::string& path) {
  return files.Kind(ResolvePath(files, "", path)) == PathKind::Folder;
}

// The folder `arg` names from `dir`, "." and ".." taken away, without a separator at its end.
std::string NormalFolder(const std::string& dir, const std::string& arg) {
  namespace fs = std::filesystem;
  // Joining leaves an empty `arg` at `dir` itself. The clean-up works on the text alone, so from
  // "/games" the argument "../saves/" becomes "/games/../saves/", then "/saves/", and the loop
  // below cuts it to "/saves". A lone "/" is kept by the size test.
  fs::path p = arg.empty() || arg[0] != '/' ? fs::path(dir) / arg : fs::path(arg);
  std::string folder = p.lexically_normal().string();
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

// Whether `arg` is an absolute folder that NormalFolder gives back as it stands: no empty, "."
// or ".." part and no separator at its end.
bool Normal(const std::string& arg) {
  if (arg.empty() || arg[0] != '/') return false;
  if (arg.size() == 1) return true;
  // `at` may equal the size, so a separator at the end yields one last empty part: "/a/" gives
  // "a", then "", and is refused. For the last part `find` returns npos, which `min` turns into
  // the end of the string.
  for (size_t at = 1; at <= arg.size();) {
    const size_t end = std::min(arg.find('/', at), arg.size());
    const std::string_view part(arg.data() + at, end - at);
    if (part.empty() || part == "." || part == "..") return false;
    at = end + 1;
  }
  return true;
}

// The directory list changed: the file list follows it and forgets its choice.
void DirChanged(LoadWindow& l, FileLayer& files) {
  l.Dir1.Refresh(files);
  l.File1.path = l.Dir1.path;
  // The old index counted entries of the previous folder and could name an unrelated file in the
  // new one.
  l.File1.selected = -1;
  l.File1.Refresh(files);
}

// Loads nothing itself: it leaves the full path in entry 1 of the menu's list, where LoadGame
// reads it, and sets the mode word.
void LoadOk(Game& g) {
  LoadWindow& l = *g.LoadForm;
  std::string path = l.Dir1.path;
  // The root already ends in a separator, so "/" and "a" give "/a", not "//a".
  if (path.empty() || path.back() != '/') path += '/';
  path += l.File1.SelectedName();
  g.SetModeWord("load");
  g.Form2.List1.SetEntry(1, path);
  g.readin.SetEnabled(true);
  l.Hide();
}

// Entry 1 of the menu's list is left as it was, unlike in LoadOk.
void LoadCancel(Game& g) {
  g.readin.SetEnabled(true);
  g.LoadForm->Hide();
  g.SetModeWord("cancel");
}

}  // namespace

// Handlers are appended, so a second call would add a second set. They hold `g` by reference, and
// it must outlive the windows.
void WireDialogs(Game& g) {
  SaveWindow& s = g.SaveForm;
  s.clicks.emplace_back("OKButton", [&g] {
    g.SetModeWord("save");
    g.readin.SetEnabled(true);
    g.SaveForm.Hide();
    // The open dialog is built anew, so a drive, folder or file chosen in it earlier is dropped.
    CreateLoadForm(g);
  });
  s.clicks.emplace_back("CancelButton", [&g] {
    g.readin.SetEnabled(true);
    g.SaveForm.Hide();
    g.SetModeWord("cancel");
  });
}

// `g.LoadForm` is empty from the reset until the final move, and references to the former window
// must not be used afterwards.
void CreateLoadForm(Game& g) {
  g.LoadForm.reset();
  auto l = std::make_unique<LoadWindow>(&g.ws);
  FileLayer& files = *g.backend.files;
  const std::string cwd = PathFromDisk(g.folder.Absolute(files));
  l->Drive1.home = cwd;
  l->Drive1.Refresh(files);
  l->Dir1.path = cwd;
  l->Dir1.Refresh(files);
  l->File1.path = cwd;
  l->File1.Refresh(files);
  // The handlers capture `g` and find the window through `g.LoadForm` when they run, since the
  // local `l` is given up below.
  l->clicks.emplace_back("OKButton", [&g] { LoadOk(g); });
  l->clicks.emplace_back("CancelButton", [&g] { LoadCancel(g); });
  l->onDoubleClickFile = [&g] { LoadOk(g); };
  g.LoadForm = std::move(l);
}

void RefreshLoadForm(Game& g) {
  if (!g.LoadForm) return;
  FileLayer& files = *g.backend.files;
  g.LoadForm->Drive1.Refresh(files);
  g.LoadForm->Dir1.Refresh(files);
  g.LoadForm->File1.Refresh(files);
}

// Every check comes before the dispatch, so a refused action changes none of the lists.
std::string DialogAction(Game& g, const std::string& verb, const std::string& window,
                         const std::string& control, const std::string& arg) {
  const std::string target = window + "." + control;
  Window* w = g.FindWindow(window);
  if (!w) return "no window " + window;
  if (w != g.LoadForm.get() || !w->Find(control)) return "no list " + target;
  if (!w->Visible()) return window + " is hidden";
  if (!w->Enabled()) return window + " is disabled";
  LoadWindow& l = *g.LoadForm;
  const bool onFiles = control == "File1", onDirs = control == "Dir1", onDrives = control == "Drive1";
  if (verb == "select" || verb == "dblclick") {
    if (!onFiles) return verb + " needs the file list, not " + target;
    auto it = std::find(l.File1.items.begin(), l.File1.items.end(), arg);
    if (it == l.File1.items.end()) return "no file '" + arg + "' in " + target;
    const int index = static_cast<int>(it - l.File1.items.begin());
    const bool open = verb == "dblclick";
    // The index is captured by value but `l` by reference, so the window must still exist when
    // this runs. The selection is set before the double-click handler because LoadOk takes the
    // file name from it.
    g.ws.Dispatch([&g, &l, index, open] {
      l.File1.selected = index;
      l.File1.Touch();
      if (open && l.onDoubleClickFile) l.onDoubleClickFile();
    });
    return "";
  }
  if (verb == "cd") {
    if (!onDirs) return "cd needs the directory list, not " + target;
    // An argument already in normal form is used as it stands, sparing the path work.
    std::string folder = Normal(arg) ? arg : NormalFolder(l.Dir1.path, arg);
    if (!IsFolder(*g.backend.files, folder)) return "no folder '" + arg + "'";
    g.ws.Dispatch([&g, &l, folder] {
      l.Dir1.path = folder;
      DirChanged(l, *g.backend.files);
    });
    return "";
  }
  if (verb == "drive") {
    if (!onDrives) return "drive needs the drive list, not " + target;
    if (std::find(l.Drive1.drives.begin(), l.Drive1.drives.end(), arg) == l.Drive1.drives.end())
      return "no drive '" + arg + "'";
    g.ws.Dispatch([&g, &l, arg] {
      l.Drive1.drive = arg;
      l.Drive1.Touch();
      // A drive's entry in the list doubles as the path of the folder to show.
      l.Dir1.path = arg;
      DirChanged(l, *g.backend.files);
    });
    return "";
  }
  return "unknown dialog action " + verb;
}

}  // namespace km
