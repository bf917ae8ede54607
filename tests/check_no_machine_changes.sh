#!/bin/sh
# No script of the tree changes the machine beyond installing packages: none
# adds a dpkg architecture (the arm64 JRE comes through an apt of its own,
# tests/jvm/levels/prepare_arm64_jdk.sh).
#   check_no_machine_changes.sh <source dir>
set -eu
cd "$1"
if grep -rnE --exclude-dir='build*' --exclude-dir=.git --include='*.sh' --include='*.cmake' \
  --include=CMakeLists.txt --include=run 'dpkg[^#]*--add-[a]rchitecture' .; then
  echo "check_no_machine_changes: the script above adds a dpkg architecture to the machine" >&2
  exit 1
fi
echo "no script adds a dpkg architecture"
