#!/usr/bin/env bash
# Unpacks Debian's pre-commit, and the Python packages it imports that the
# machine may lack, into DEST without installing them: the hook test runs
# pre-commit from there, and the machine's own Python packages stay as
# they are (an installed pre-commit would add a dozen of them to
# /usr/lib/python3/dist-packages).
#
# Usage: scripts/fetch-pre-commit.sh DEST
set -euo pipefail
dest=$1
[[ -f $dest/.complete ]] && exit 0
packages=(pre-commit python3-cfgv python3-identify python3-importlib-metadata python3-zipp
    python3-more-itertools nodeenv python3-virtualenv python3-distlib python3-filelock
    python3-platformdirs python3-wheel-whl)
rm -rf "$dest"
mkdir -p "$dest/debs" "$dest/root"
download() { (cd "$dest/debs" && apt-get download -qq "${packages[@]}" 2>/dev/null); }
if ! download; then
    # The package lists may be missing or stale.
    sudo_cmd=()
    [[ $(id -u) == 0 ]] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update -qq
    download
fi
for deb in "$dest"/debs/*.deb; do
    dpkg-deb -x "$deb" "$dest/root"
done
touch "$dest/.complete"
