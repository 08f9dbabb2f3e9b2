# Debian packages that the build and the tests need; sourced by run-tests, run and .ci/run.
SONVALTRIX_PACKAGES=(
  cmake ninja-build g++ pkg-config binutils
  libmpg123-dev googletest libgtest-dev libgmock-dev
  mpg123 lame twolame sox ffmpeg
  python3 python3-mutagen python3-numpy
  locales-all
  libimage-exiftool-perl eyed3 id3v2
  clang libclang-rt-14-dev
  strace
  nginx
)

# Installs what is missing as root; anyone else gets the command to run.
ensure_packages() {
  local missing=() p
  for p in "${SONVALTRIX_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages. Install them with:" >&2
    echo "  sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
  echo "Installing: ${missing[*]}" >&2
  # Packages such as nginx must not start system services: the tests start their own on loopback.
  local policy=/usr/sbin/policy-rc.d added_policy=
  if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\nexit 101\n' >"$policy" && chmod +x "$policy" && added_policy=1
  fi
  local rc=0
  DEBIAN_FRONTEND=noninteractive apt-get update -qq </dev/null >&2 &&
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null >&2 || rc=$?
  [ -n "$added_policy" ] && rm -f "$policy"
  return $rc
}
