# Debian packages that the build and the tests need; sourced by run-tests, run and .ci/run.
SONVALTRIX_PACKAGES=(
  cmake ninja-build g++ pkg-config binutils
  libmpg123-dev googletest libgtest-dev libgmock-dev libbenchmark-dev
  mpg123 lame twolame sox ffmpeg
  python3 python3-mutagen python3-numpy
  locales-all
  libimage-exiftool-perl eyed3 id3v2
  clang libclang-rt-14-dev
  strace time
  nginx
)

# The package manager's output goes here, one section per step; it is shown only when a step fails.
SONVALTRIX_INSTALL_LOG=${SONVALTRIX_INSTALL_LOG:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build/install.log}

# run_step LABEL COMMAND...: runs one set-up step with its output kept in the install log and
# prints a single line saying what ran and how long it took.
run_step() {
  local label=$1 start=$SECONDS rc=0 offset
  shift
  mkdir -p "$(dirname "$SONVALTRIX_INSTALL_LOG")"
  printf '== %s: %s\n' "$label" "$*" >>"$SONVALTRIX_INSTALL_LOG"
  offset=$(($(wc -c <"$SONVALTRIX_INSTALL_LOG") + 1))
  printf '%s ... ' "$label" >&2
  "$@" </dev/null >>"$SONVALTRIX_INSTALL_LOG" 2>&1 || rc=$?
  if [ $rc -eq 0 ]; then
    printf 'done (%d s)\n' $((SECONDS - start)) >&2
    return 0
  fi
  printf 'failed (%d s, exit status %d); its output:\n' $((SECONDS - start)) $rc >&2
  tail -c +"$offset" "$SONVALTRIX_INSTALL_LOG" >&2
  printf '(kept in %s)\n' "$SONVALTRIX_INSTALL_LOG" >&2
  return $rc
}

# install_step LABEL PACKAGE...: installs Debian packages as one step.
install_step() {
  local label=$1
  shift
  run_step "$label: $*" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -q --no-install-recommends "$@"
}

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
  # Packages such as nginx must not start system services: the tests start their own on loopback.
  local policy=/usr/sbin/policy-rc.d added_policy=
  if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\nexit 101\n' >"$policy" && chmod +x "$policy" && added_policy=1
  fi
  local rc=0
  run_step "Updating the package lists" env DEBIAN_FRONTEND=noninteractive apt-get update -q &&
    install_step "Installing ${#missing[@]} Debian packages" "${missing[@]}" || rc=$?
  [ -n "$added_policy" ] && rm -f "$policy"
  return $rc
}
