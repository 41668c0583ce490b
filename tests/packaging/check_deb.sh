#!/usr/bin/env bash
# Builds the Debian package with CPack into a scratch folder and checks its control fields
# and file list. Skipped where dpkg-deb is missing.
source "$(dirname "$0")/common.sh"
command -v dpkg-deb >/dev/null || skip "dpkg-deb is not installed"
(cd "$build" && cpack -G DEB -B "$scratch" >"$scratch/cpack.log" 2>&1) ||
  { cat "$scratch/cpack.log"; fail "cpack -G DEB failed"; finish; }
debs=("$scratch"/dravik_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { fail "cpack made no dravik_*.deb"; finish; }
deb=${debs[0]}
field() { dpkg-deb --field "$deb" "$1"; }

[ "$(field Package)" = dravik ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', expected $version"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture is '$(field Architecture)'"
depends=$(field Depends)
wanted=(libc6 libstdc++6)
[ "$gui" = ON ] && wanted+=(libqt6widgets6)
for package in "${wanted[@]}"; do
  [[ ", $depends," == *", $package "* || ", $depends," == *", $package,"* ]] ||
    fail "Depends lacks $package: $depends"
done
[[ $depends != *ringpack* ]] || fail "Depends names the package's own codec library: $depends"

# No maintainer scripts: the caches are refreshed by the triggers of the packages that own
# them, and a package without a postrm is gone completely after "apt-get remove".
scripts=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -E '(pre|post)(inst|rm)$')
[ -z "$scripts" ] || fail "the package has maintainer scripts: $scripts"

# Same tree as cmake --install, all under /usr, owned by root.
listing=$(dpkg-deb --contents "$deb")
outside=$(awk '{print $6}' <<<"$listing" | grep -v '^\./usr/' | grep -v '^\./$')
[ -z "$outside" ] || fail "package files outside /usr: $outside"
owners=$(awk '$2 != "root/root" {print $6}' <<<"$listing")
[ -z "$owners" ] || fail "package files not owned by root: $owners"
for path in ./usr/bin/dravik-cli ./usr/lib/dravik/dravik-cli ./usr/lib/dravik/libringpack.so \
            ./usr/lib/dravik/langs/english.jazyk ./usr/share/mime/packages/dravik.xml \
            ./usr/share/man/man1/dravik-cli.1.gz; do
  grep -q " $path\( ->.*\)\?\$" <<<"$listing" || fail "package lacks $path"
done
if [ "$gui" = ON ]; then
  for path in ./usr/bin/dravik ./usr/lib/dravik/dravik ./usr/share/applications/dravik.desktop; do
    grep -q " $path\( ->.*\)\?\$" <<<"$listing" || fail "package lacks $path"
  done
fi
grep -q ' \./usr/bin/dravik-cli -> \.\./lib/dravik/dravik-cli$' <<<"$listing" ||
  fail "/usr/bin/dravik-cli is not a relative link into /usr/lib/dravik"

# Debian's description lines stay under 80 characters; the changelog's newest entry is this
# version; the copyright file is machine-readable and names the maker.
while IFS= read -r line; do
  [ ${#line} -le 80 ] || fail "description line of ${#line} characters: $line"
done < <(field Description)
tree=$scratch/tree
dpkg-deb --extract "$deb" "$tree"
doc=$tree/usr/share/doc/dravik
if [ -f "$doc/changelog.gz" ]; then
  top=$(gzip -dc "$doc/changelog.gz" | head -n 1)
  [[ $top == "dravik ($version) "* ]] || fail "the changelog starts with '$top', not version $version"
else
  fail "package lacks /usr/share/doc/dravik/changelog.gz"
fi
if [ -f "$doc/copyright" ]; then
  head -n 1 "$doc/copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' ||
    fail "the copyright file is not in the machine-readable format"
  grep -q '^Copyright: .*Morlenta$' "$doc/copyright" || fail "the copyright file does not name Morlenta"
else
  fail "package lacks /usr/share/doc/dravik/copyright"
fi
# And Debian's own checker finds no error and no warning, where it is installed.
if command -v lintian >/dev/null; then
  complaints=$(lintian "$deb" 2>&1 | grep -E '^[EW]: ')
  [ -z "$complaints" ] || fail "lintian: $complaints"
fi
finish
