#!/bin/sh
# Installs the Debian packages the build, the tests and the tools need.
# Idempotent: asks apt only for what is missing, and runs apt-get update at most once.
set -eu

PACKAGES="cmake make g++ ninja-build libfmt-dev libspdlog-dev libtomlplusplus-dev libgtest-dev \
libgmock-dev libbenchmark-dev g++-mingw-w64-x86-64-posix wine64 zip unzip clang \
libclang-rt-14-dev python3 clang-format clang-tidy"

missing=""
for p in $PACKAGES; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done

if [ -z "$missing" ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then SUDO="sudo"; else
    echo "setup: missing packages:$missing (run as root or install sudo)" >&2
    exit 1
  fi
fi

echo "setup: installing$missing" >&2
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $missing >&2
