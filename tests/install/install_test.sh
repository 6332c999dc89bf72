#!/usr/bin/env bash
# Installs a build into a temporary prefix, then builds and runs a small C host against it twice: through
# pkg-config and through find_package. Usage: install_test.sh <build dir> <source dir>
set -euo pipefail
build=$1
source=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
libdir=$(dirname "$(find "$prefix" -name 'libqvrestore.so' | head -1)")
soname=$(objdump -p "$libdir/libqvrestore.so" | awk '/SONAME/ {print $2}')
[[ $soname == libqvrestore.so.* ]] || { echo "unversioned soname: $soname"; exit 1; }

export PKG_CONFIG_PATH="$libdir/pkgconfig"
# shellcheck disable=SC2046
cc -o "$prefix/consumer_pc" "$source/tests/install/consumer.c" $(pkg-config --cflags --libs qvrestore)
LD_LIBRARY_PATH="$libdir" "$prefix/consumer_pc"

cmake -S "$source/tests/install/cmake_consumer" -B "$prefix/cmake_build" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$prefix/cmake_build" >/dev/null
LD_LIBRARY_PATH="$libdir" "$prefix/cmake_build/consumer"
echo "install test: pkg-config and find_package consumers ran ($soname)"
