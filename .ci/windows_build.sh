# Cross-builds the Windows DLL, the host program and the tests into build-win/, then runs the suite
# under Wine. Sourced by run-tests --windows after .ci/packages.sh and .ci/windows_packages.sh.

# libmpg123 for Windows from its patched Debian source in $1, the default CPU choice: its float
# output matches the Linux build's bit for bit.
build_windows_mpg123() {
  local deps=$1
  rm -rf "$deps/mpg123-build" && mkdir -p "$deps/mpg123-build" || return 1
  (cd "$deps/mpg123-build" &&
    "$deps/mpg123-src/configure" --host=x86_64-w64-mingw32 CC=x86_64-w64-mingw32-gcc-posix \
      --enable-static --disable-shared --prefix="$deps/prefix" &&
    make -j"$(nproc)" src/libmpg123/libmpg123.la) || return 1
  mkdir -p "$deps/prefix/lib" "$deps/prefix/include" &&
    cp "$deps/mpg123-build/src/libmpg123/mpg123.h" "$deps/mpg123-src/src/libmpg123/fmt123.h" "$deps/prefix/include/" &&
    cp "$deps/mpg123-build/src/libmpg123/.libs/libmpg123.a" "$deps/prefix/lib/"
}

build_windows_gtest() {
  local deps=$1
  cmake -S /usr/src/googletest -B "$deps/gtest-build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/.ci/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$deps/prefix" &&
    cmake --build "$deps/gtest-build" && cmake --install "$deps/gtest-build"
}

# libmpg123 and GoogleTest, built once into $1/deps and reused; one line a step, the output in
# the install log.
build_windows_deps() {
  local deps=$1/deps
  if [ ! -f "$deps/prefix/lib/libmpg123.a" ]; then
    run_step "Fetching the libmpg123 source" fetch_mpg123_source "$deps" &&
      run_step "Building libmpg123 for Windows" build_windows_mpg123 "$deps" || return 1
  fi
  if [ ! -f "$deps/prefix/lib/cmake/GTest/GTestConfig.cmake" ]; then
    run_step "Building GoogleTest for Windows" build_windows_gtest "$deps" || return 1
  fi
}

# A Wine prefix of its own, created afresh for each run, with one wineserver kept up meanwhile
# (a program then starts in a tenth of a second instead of three). No Mono or Gecko installer.
start_wine() {
  export WINEPREFIX=$1/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LANG=C.UTF-8
  wineserver -k 2>/dev/null || true
  rm -rf "$WINEPREFIX" && mkdir -p "$WINEPREFIX"
  wineserver -p
  trap 'wineserver -k 2>/dev/null || true' EXIT
  wineboot -i >/dev/null 2>&1
  # Numbers as the Linux suite's empty store formats them: Wine's en-US groups digits with ".".
  wine reg add 'HKCU\Control Panel\International' /v sThousand /t REG_SZ /d '' /f >/dev/null 2>&1
}

run_windows_suite() {
  local build=$root/build-win
  mkdir -p "$build"
  build_windows_deps "$build"
  start_wine "$build"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/.ci/mingw-w64-x86_64.cmake" \
    -DMPG123_PREFIX="$build/deps/prefix" -DGTest_DIR="$build/deps/prefix/lib/cmake/GTest" >/dev/null
  cmake --build "$build"
  # Under a heavy load Wine now and then fails to start a test program (it dies at once with no
  # output); a second start of that test alone tells such a glitch from a failing test.
  ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --repeat until-pass:2
  wineserver -k
  trap - EXIT
}
