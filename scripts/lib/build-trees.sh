# Configures (once) and builds the build trees under $ORVANE_BUILD: native,
# win32 and win64, and fuzz (the portable core's fuzz targets, built by clang
# with its fuzzer and sanitizers); and gathers the installable files in dist/:
# each Windows tree's in dist/win32 and dist/win64, the native orvane.so in
# dist/frei0r-1.
orvane_configure_tree() {   # name [extra cmake args...]
  local name=$1; shift
  local dir="$ORVANE_BUILD/$name"
  [ -f "$dir/build.ninja" ] && return 0
  local args=(-G Ninja -S "$_orvane_root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo)
  case $name in
    win32) args+=(-DCMAKE_TOOLCHAIN_FILE="$_orvane_root/cmake/toolchain-win32.cmake") ;;
    win64) args+=(-DCMAKE_TOOLCHAIN_FILE="$_orvane_root/cmake/toolchain-win64.cmake") ;;
    native) args+=(-DORVANE_SANITIZE=address,undefined) ;;
    fuzz) args+=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DORVANE_SANITIZE=address,undefined) ;;
  esac
  cmake "${args[@]}" "$@" >/dev/null
}

orvane_build_trees() {
  local t
  for t in native win32 win64; do
    echo "== building $t"
    orvane_configure_tree "$t" || return 1
    cmake --build "$ORVANE_BUILD/$t" || return 1
  done
  echo "== building fuzz"
  orvane_configure_tree fuzz || return 1
  cmake --build "$ORVANE_BUILD/fuzz" --target orvane_fuzz_targets || return 1
  for t in win32 win64; do
    cmake --install "$ORVANE_BUILD/$t" --prefix "$_orvane_root/dist/$t" >/dev/null || return 1
  done
  cmake --install "$ORVANE_BUILD/native" --prefix "$_orvane_root/dist" >/dev/null || return 1
}

# orvane_build_dist: only the installable files (the two Windows trees' dist
# target and the native orvane.so: no tests), gathered in dist/. Build output
# goes to stdout; callers that want it quiet redirect it.
orvane_build_dist() {
  local t
  for t in win32 win64; do
    echo "== building dist/$t"
    orvane_configure_tree "$t" || return 1
    cmake --build "$ORVANE_BUILD/$t" --target dist || return 1
    cmake --install "$ORVANE_BUILD/$t" --prefix "$_orvane_root/dist/$t" >/dev/null || return 1
  done
  echo "== building dist/frei0r-1"
  orvane_configure_tree native || return 1
  cmake --build "$ORVANE_BUILD/native" --target orvane_frei0r || return 1
  cmake --install "$ORVANE_BUILD/native" --prefix "$_orvane_root/dist" --component orvane_frei0r >/dev/null || return 1
}
