# Where things are: the source root, the build root (ORVANE_BUILD, default
# build/ in the source tree), and how a Linux path reads on Wine's Z: drive.
# Sourced by every script; safe to source twice.
_orvane_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
: "${ORVANE_BUILD:=$_orvane_root/build}"
export ORVANE_BUILD

# orvane_windows_path PATH: PATH as a Windows program under Wine sees it.
orvane_windows_path() {
  local p
  p=$(realpath -m "$1")
  echo "Z:${p//\//\\}"
}
