#!/usr/bin/env bash
# Builds the Debian package of the client and zavik-helper with Debian's own
# tools (dpkg-buildpackage and debhelper, debian/): the Depends come from
# the programs' shared libraries, the units' enable/start/stop and the
# group and folders from debhelper's maintainer-script snippets. Then lintian
# checks it (the warnings left are explained in debian/README.packaging).
#   result: build-package/zavik_<version>_amd64.deb
#   ZAVIK_JOBS   parallel build jobs (default: all processors)
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
cd "$repo"
scripts/install-deps.sh gui package

out="$repo/build-package"
src="$out/zavik"
rm -rf "$out"
mkdir -p "$src"
# The package is built from the project's files (committed or not, the
# ignored build folders aside), copied, so the work tree gets no build
# products; dpkg-buildpackage writes the .deb next to the copy.
git ls-files -z --cached --others --exclude-standard |
  while IFS= read -r -d '' f; do [ -e "$f" ] || [ -L "$f" ] && printf '%s\0' "$f"; done |
  xargs -0 cp --parents -d -t "$src"
cd "$src"
# A rebuild reuses ccache's objects where it is installed (same copy path).
command -v ccache >/dev/null && export CMAKE_CXX_COMPILER_LAUNCHER=ccache
DEB_BUILD_OPTIONS="parallel=${ZAVIK_JOBS:-$(nproc)} nocheck" dpkg-buildpackage -b -us -uc
cd "$out"
deb=$(ls zavik_*_amd64.deb)
echo "package: $out/$deb"
dpkg-deb --info "$deb" | sed -n '/Package:/,/Description:/p'
# lintian exits non-zero on an error; its warnings are printed and left to
# debian/README.packaging.
lintian --fail-on error --info "$deb"
echo "lintian: no error"
