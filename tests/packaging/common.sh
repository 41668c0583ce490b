# Shared by the packaging checks: arguments, a scratch folder, and failure collection.
#   check_*.sh BUILD_DIR SOURCE_DIR VERSION GUI(ON|OFF)
set -uo pipefail
build=$1 source=$2 version=$3 gui=$4
scratch=$(mktemp -d "${TMPDIR:-/tmp}/dravik-packaging-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
finish() { [ "$failures" -eq 0 ] && echo "all checks passed"; [ "$failures" -eq 0 ]; exit $?; }
skip() { echo "SKIP: $*"; exit 77; }
