# Debian packages the build, the tests and the demo need. Installs only what
# is missing, so a machine that has everything starts at once.
orvane_packages=(
  cmake ninja-build g++ googletest libbenchmark-dev python3
  g++-mingw-w64-i686 g++-mingw-w64-x86-64
  wine wine64 wine32:i386
  gstreamer1.0-plugins-good gstreamer1.0-plugins-good:i386
  gstreamer1.0-plugins-bad gstreamer1.0-plugins-bad:i386
  gstreamer1.0-libav gstreamer1.0-libav:i386
  clang libclang-rt-14-dev
  ffmpeg frei0r-plugins gnuplot-nox xvfb xauth imagemagick fonts-dejavu-core xdotool
  nsis dpkg-dev lintian frei0r-plugins-dev gstreamer1.0-tools melt
  e2fsprogs  # chattr: a folder even root cannot write to, for the front end's tests
)

orvane_install_packages() {
  local missing=() p
  for p in "${orvane_packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "== installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    "${sudo[@]}" dpkg --add-architecture i386
  fi
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
