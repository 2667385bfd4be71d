#!/usr/bin/env python3
"""Start-up, peak memory and idle CPU of kelmoor against a bare Qt 6 Widgets program.

Builds the bare program (one empty 640 x 477 window that quits from a 0 ms timer, or stays idle),
then measures, in paired runs that alternate the two programs:

  start-up  wall time from spawn to exit of kelmoor on a game whose j1 section is *DONE, on the
            offscreen platform and on a private Xvfb server;
  memory    peak resident size of kelmoor on the demo, left idle, and of the bare program idle,
            both windows 640 x 477 (kelmoor at factor 1); and kelmoor's at the largest factor;
  idle CPU  CPU time of kelmoor on the demo, left idle (the 55 ms sound repeat timer running),
            beside its floor on this machine: the bare program with an empty 55 ms timer, plus a
            bare SDL_mixer program that plays the demo's theme as kelmoor's sound component does
            (same device format, Timidity, the theme played again as it ends).

Prints the median of the paired ratios. Usage: bench/startup_idle.py [--build DIR] [--pairs N]
[--idle-seconds S]. Needs g++, pkg-config, Qt 6 development files and Xvfb (the Makefile's
packages).
"""
import argparse
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

BARE = r"""
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <cstring>
int main(int argc, char** argv) {
  // --idle: stays open; --tick: stays open with an empty 55 ms timer running.
  const bool tick = argc > 1 && std::strcmp(argv[1], "--tick") == 0;
  const bool idle = tick || (argc > 1 && std::strcmp(argv[1], "--idle") == 0);
  QApplication app(argc, argv);
  QWidget w;
  w.setFixedSize(640, 477);
  w.show();
  QTimer repeat;
  repeat.setTimerType(Qt::PreciseTimer);
  QObject::connect(&repeat, &QTimer::timeout, [] {});
  if (tick) repeat.start(55);
  if (!idle) QTimer::singleShot(0, &app, &QCoreApplication::quit);
  return app.exec();
}
"""

# The theme played the way kelmoor's sound component plays it, and nothing else.
MIXER = r"""
#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>
#include <unistd.h>
int main(int argc, char** argv) {
  if (argc < 2) return 2;
  SDL_SetHint("SDL_MIXER_DISABLE_FLUIDSYNTH", "1");
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (!SDL_getenv("TIMIDITY_CFG")) Mix_SetTimidityCfg("/etc/timidity/freepats.cfg");
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return 1;
  Mix_Init(MIX_INIT_MID);
  if (Mix_OpenAudioDevice(44100, AUDIO_S16SYS, 2, 1024, nullptr, 0) != 0) return 1;
  Mix_AllocateChannels(16);
  Mix_Music* theme = Mix_LoadMUS(argv[1]);
  if (!theme) return 1;
  // Looped by the mixer itself: no wake-ups of this thread (the bare program's timer stands for
  // those of kelmoor's repeat timer).
  if (Mix_PlayMusic(theme, -1) != 0) return 1;
  for (;;) pause();
}
"""


def build_program(work, name, source, package):
    """Compiles `source` against the pkg-config package into WORK/NAME."""
    src = os.path.join(work, name + ".cpp")
    exe = os.path.join(work, name)
    with open(src, "w") as f:
        f.write(source)
    flags = subprocess.check_output(["pkg-config", "--cflags", "--libs", package], text=True).split()
    subprocess.check_call(["g++", "-std=c++17", "-O2", "-fPIC", src, "-o", exe] + flags)
    return exe


def make_done_game(work, kelc):
    d = os.path.join(work, "done")
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, "story.src"), "w") as f:
        f.write("j1:\n*DONE\n")
    subprocess.check_call([kelc, "build", "story.src", "-o", "KMWIN.dat"], cwd=d,
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return d


class Xvfb:
    """A private X server on a display number it chooses itself."""

    def __enter__(self):
        r, w = os.pipe()
        self.proc = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                                     pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(w)
        with os.fdopen(r) as f:
            self.display = ":" + f.readline().strip()
        return self

    def __exit__(self, *exc):
        self.proc.terminate()
        self.proc.wait()


def timed_run(cmd, env, cwd=None):
    t0 = time.perf_counter()
    subprocess.run(cmd, env=env, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    return time.perf_counter() - t0


def startup_ratios(bare, kelmoor, game, env, pairs):
    ratios = []
    for i in range(pairs + 1):
        a = timed_run([bare], env)
        b = timed_run([kelmoor, game], env)
        if i > 0:  # the first pair warms the caches
            ratios.append(b / a)
    return ratios


def cpu_and_wakeups(pid):
    """CPU seconds of all threads, and their context switches by thread name."""
    total, switches = 0, {}
    for task in os.listdir(f"/proc/{pid}/task"):
        d = f"/proc/{pid}/task/{task}"
        try:
            with open(d + "/schedstat") as f:
                total += int(f.read().split()[0])
            with open(d + "/comm") as f:
                name = "ui" if task == str(pid) else f.read().strip()
            with open(d + "/status") as f:
                n = sum(int(l.split()[1]) for l in f if l.startswith(("voluntary_ctxt", "nonvoluntary_ctxt")))
        except FileNotFoundError:  # the thread ended meanwhile
            continue
        switches[name] = switches.get(name, 0) + n
    return total / 1e9, switches


def peak_kb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def idle_run(cmd, env, cwd, seconds):
    """Starts cmd, lets it settle, then returns (CPU share of one core while idle, peak KB,
    wake-ups a second by thread name: "ui" for the main thread)."""
    p = subprocess.Popen(cmd, env=env, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        time.sleep(2.0)
        (c0, w0), t0 = cpu_and_wakeups(p.pid), time.perf_counter()
        time.sleep(seconds)
        (c1, w1), t1 = cpu_and_wakeups(p.pid), time.perf_counter()
        wakeups = {n: (w1[n] - w0.get(n, 0)) / (t1 - t0) for n in w1 if w1[n] > w0.get(n, 0)}
        return (c1 - c0) / (t1 - t0), peak_kb(p.pid), wakeups
    finally:
        p.send_signal(signal.SIGTERM)
        try:
            p.wait(5)
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait()


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", default=os.path.join(here, "..", "build"))
    ap.add_argument("--pairs", type=int, default=11)
    ap.add_argument("--idle-seconds", type=float, default=10.0)
    opt = ap.parse_args()
    build = os.path.abspath(opt.build)
    kelmoor, kelc, demo = (os.path.join(build, n) for n in ("kelmoor", "kelc", "game"))
    for path in (kelmoor, kelc, os.path.join(demo, "KMWIN.dat")):
        if not os.path.exists(path):
            sys.exit(f"missing {path}: build the project first (make build)")
    work = tempfile.mkdtemp(prefix="km_startup_")
    try:
        bare = build_program(work, "bare", BARE, "Qt6Widgets")
        mixer = build_program(work, "mixer", MIXER, "SDL2_mixer")
        done = make_done_game(work, kelc)
        # kelmoor reads its settings from a folder of its own: its window opens at factor 1, the
        # size of the bare program's window, whatever factor the user last chose. A second,
        # empty folder lets it take the largest factor the screen holds.
        same_size, largest = (os.path.join(work, n) for n in ("settings", "settings-largest"))
        os.makedirs(os.path.join(same_size, "Kelmoor"))
        os.makedirs(largest)
        with open(os.path.join(same_size, "Kelmoor", "kelmoor.conf"), "w") as f:
            f.write("[window]\nscale=1\n")
        base = dict(os.environ, SDL_AUDIODRIVER=os.environ.get("SDL_AUDIODRIVER", "dummy"), XDG_CONFIG_HOME=same_size)
        off = dict(base, QT_QPA_PLATFORM="offscreen")
        med = statistics.median
        r_off = startup_ratios(bare, kelmoor, done, off, opt.pairs)
        print(f"start-up, offscreen platform   {med(r_off):.2f} x bare  (pairs {len(r_off)}, "
              f"range {min(r_off):.2f}-{max(r_off):.2f})")
        with Xvfb() as x:
            xenv = dict(base, QT_QPA_PLATFORM="xcb", DISPLAY=x.display)
            xenv.pop("WAYLAND_DISPLAY", None)
            r_x = startup_ratios(bare, kelmoor, done, xenv, opt.pairs)
            print(f"start-up, X server (Xvfb)      {med(r_x):.2f} x bare  (pairs {len(r_x)}, "
                  f"range {min(r_x):.2f}-{max(r_x):.2f})")
            cpu, mem, mem_largest, bare_mem, floor_tick, floor_theme = [], [], [], [], [], []
            wake, wake_tick, wake_theme = [], [], []
            for _ in range(3):
                c, m, w = idle_run([kelmoor, demo], xenv, demo, opt.idle_seconds)
                _, ml, _ = idle_run([kelmoor, demo], dict(xenv, XDG_CONFIG_HOME=largest), demo, 1.0)
                _, bm, _ = idle_run([bare, "--idle"], xenv, None, 1.0)
                ct, _, wt = idle_run([bare, "--tick"], xenv, None, opt.idle_seconds)
                cm, _, wm = idle_run([mixer, os.path.join(demo, "THEME.mid")], base, None, opt.idle_seconds)
                wake.append(w)
                wake_tick.append(wt)
                wake_theme.append(wm)
                cpu.append(c)
                mem.append(m)
                mem_largest.append(ml)
                bare_mem.append(bm)
                floor_tick.append(ct)
                floor_theme.append(cm)
            print(f"peak memory, demo left idle    {med(mem) / 1024:.1f} MB, bare {med(bare_mem) / 1024:.1f} MB: "
                  f"+{(med(mem) - med(bare_mem)) / 1024:.1f} MB  (the same window size; at the largest "
                  f"factor the screen holds {med(mem_largest) / 1024:.1f} MB)")
            print(f"idle CPU, demo left idle       {100 * med(cpu):.2f} % of a core  "
                  f"(runs {', '.join(f'{100 * c:.2f}' for c in cpu)})")
            print(f"idle CPU floor                 {100 * (med(floor_tick) + med(floor_theme)):.2f} % of a core: "
                  f"bare with a 55 ms timer {100 * med(floor_tick):.2f} %, the theme on SDL_mixer "
                  f"{100 * med(floor_theme):.2f} %")
            # Nearly all of the idle time is the cost of waking up: the threads' wake-ups a second.
            def rates(runs):
                names = sorted({n for r in runs for n in r}, key=lambda n: (n != "ui", n))
                return ", ".join(f"{n} {med([r.get(n, 0) for r in runs]):.1f}" for n in names)
            print(f"wake-ups a second (audio driver {base['SDL_AUDIODRIVER']})  kelmoor: {rates(wake)}; "
                  f"bare with the timer: {rates(wake_tick)}; the theme on SDL_mixer: {rates(wake_theme)}")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
