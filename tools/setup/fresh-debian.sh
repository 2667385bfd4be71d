#!/bin/sh
# Checks the README's two commands on a truly fresh Debian: builds a minimal bookworm root
# (debootstrap --variant=minbase: no make, no git, no sudo), copies the checked-in files into it
# and runs ./play.sh (it builds, and the demo must then keep playing on Qt's offscreen platform)
# and ./test.sh there; last, the .deb of make package is installed there and must play its demo. Run by hand, as root; it downloads from the Debian mirror and takes a while.
#
#   tools/setup/fresh-debian.sh [WORKDIR] [MAKE ARGUMENTS...]   (default WORKDIR: /tmp/km-fresh)
#
# WORKDIR/root is made afresh on each run. Example: tools/setup/fresh-debian.sh /tmp/km-fresh JOBS=4
set -eu

src=$(cd "$(dirname "$0")/../.." && pwd)
work=${1:-/tmp/km-fresh}
[ $# -gt 0 ] && shift
root=$work/root
mirror=${KM_DEBIAN_MIRROR:-http://deb.debian.org/debian}

[ "$(id -u)" = 0 ] || { echo "fresh-debian.sh: run as root (debootstrap and chroot need it)" >&2; exit 1; }
if ! command -v debootstrap >/dev/null 2>&1; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq debootstrap
fi

unmount() {
  for m in dev/pts dev/shm dev proc sys; do
    mountpoint -q "$root/$m" 2>/dev/null && umount -l "$root/$m"
  done
  return 0
}
trap unmount EXIT INT TERM

unmount
if grep -q " $root/" /proc/mounts; then
  echo "fresh-debian.sh: something is still mounted under $root; not removing it" >&2
  exit 1
fi
rm -rf "$root"
mkdir -p "$work"
echo "== debootstrap --variant=minbase bookworm into $root"
debootstrap --variant=minbase bookworm "$root" "$mirror" >"$work/debootstrap.log" 2>&1 ||
  { tail -20 "$work/debootstrap.log"; exit 1; }
for tool in make git sudo; do
  if chroot "$root" sh -c "command -v $tool" >/dev/null 2>&1; then
    echo "fresh-debian.sh: the minimal root unexpectedly has $tool" >&2
    exit 1
  fi
done

mount -t proc proc "$root/proc"
mount -t sysfs sys "$root/sys"
mount --bind /dev "$root/dev"
mount --bind /dev/pts "$root/dev/pts"
mount -t tmpfs shm "$root/dev/shm"
cp /etc/resolv.conf "$root/etc/resolv.conf"

# The checked-in files only, what a clone holds (from an exported tree: all but build folders).
mkdir -p "$root/src/kelmoor"
if git -C "$src" rev-parse --git-dir >/dev/null 2>&1; then
  (cd "$src" && git ls-files -z | xargs -0 tar -cf -) | tar -xf - -C "$root/src/kelmoor"
else
  (cd "$src" && tar -cf - --exclude='./build*' .) | tar -xf - -C "$root/src/kelmoor"
fi

# A clean environment in the root; the words are split on purpose.
clean_env="HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8"
# shellcheck disable=SC2086
run() { chroot "$root" /usr/bin/env -i $clean_env "$@"; }

# kelmoor started from the fresh root, if one runs.
game_in_root() {
  for p in /proc/[0-9]*; do
    [ "$(cat "$p/comm" 2>/dev/null)" = kelmoor ] && [ "$(readlink "$p/root" 2>/dev/null)" = "$root" ] && return 0
  done
  return 1
}

echo "== ./play.sh $* (builds, then the demo must keep playing on the offscreen platform)"
# shellcheck disable=SC2086
setsid chroot "$root" /usr/bin/env -i $clean_env QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy sh -c "cd /src/kelmoor && ./play.sh $*" \
  >"$work/play.log" 2>&1 &
play=$!
while kill -0 "$play" 2>/dev/null && ! game_in_root; do sleep 2; done
sleep 5
if ! game_in_root; then
  tail -30 "$work/play.log"
  echo "fresh-debian.sh: ./play.sh did not keep the demo playing (log: $work/play.log)" >&2
  exit 1
fi
kill -TERM "-$play" 2>/dev/null || true
wait "$play" 2>/dev/null || true
echo "   the demo played until stopped"

echo "== ./test.sh $*"
if ! run sh -c "cd /src/kelmoor && ./test.sh $*" >"$work/test.log" 2>&1; then
  tail -40 "$work/test.log"
  echo "fresh-debian.sh: ./test.sh failed (log: $work/test.log)" >&2
  exit 1
fi
grep -E "tests passed|tests failed" "$work/test.log"

echo "== make package, then the .deb installed with apt-get plays its demo from /usr"
if ! run sh -c "cd /src/kelmoor && make package $* && apt-get install -y -qq ./build/kelmoor_*.deb &&
    cd /tmp && QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy timeout 5 kelmoor; [ \$? = 124 ]" \
    >"$work/package.log" 2>&1; then
  tail -30 "$work/package.log"
  echo "fresh-debian.sh: the package did not install and play (log: $work/package.log)" >&2
  exit 1
fi
echo "fresh-debian.sh: both commands work on a minimal bookworm root"
