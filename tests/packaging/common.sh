# Shared by the packaging checks: arguments, a scratch folder, and failure collection.
#   check_*.sh BUILD_DIR SOURCE_DIR VERSION GUI(ON|OFF)
set -uo pipefail
build=$1 source=$2 version=$3 gui=$4
scratch=$(mktemp -d "${TMPDIR:-/tmp}/dravik-packaging-XXXXXX")
# cmake --install and cpack record what they installed in the build folder; the checks leave
# that folder as they found it (both tests hold one lock on it, so they do not interleave).
manifest=$build/install_manifest.txt
[ -e "$manifest" ] && cp -p "$manifest" "$scratch/install_manifest.saved"
put_back_manifest() {
  if [ -e "$scratch/install_manifest.saved" ]; then mv -f "$scratch/install_manifest.saved" "$manifest"
  else rm -f "$manifest"; fi
}
trap 'put_back_manifest; rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
finish() { [ "$failures" -eq 0 ] && echo "all checks passed"; [ "$failures" -eq 0 ]; exit $?; }
skip() { echo "SKIP: $*"; exit 77; }
