#!/bin/sh
# Builds Kelmoor and runs its tests (plain and sanitizer builds), installing whatever is missing
# first. Arguments go to make (for example JOBS=2).
set -e
cd "$(dirname "$0")"
. tools/setup/make-tools.sh
exec make test "$@"
