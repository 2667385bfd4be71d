# Sourced by play.sh and test.sh: installs make, CMake and the C++ compiler with apt-get when they
# are missing (as root, or through sudo), so that the make targets can install the rest.
km_missing=""
for km_tool in make cmake g++; do  # each command comes in the package of its name
  command -v "$km_tool" >/dev/null 2>&1 || km_missing="$km_missing $km_tool"
done
if [ -n "$km_missing" ]; then
  if [ "$(id -u)" = 0 ]; then km_sudo=""
  elif command -v sudo >/dev/null 2>&1; then km_sudo="sudo"
  else
    echo "Installing$km_missing needs root: run this as root or install sudo." >&2
    exit 1
  fi
  echo "Installing:$km_missing"
  $km_sudo apt-get update -qq
  # shellcheck disable=SC2086
  DEBIAN_FRONTEND=noninteractive $km_sudo apt-get install -y -qq $km_missing
fi
