#!/bin/sh
# The Windows ZIP holds the two programs, the licence and the read-me and nothing else; both
# texts have Windows line ends, the licence is LICENSE word for word, and the read-me, which
# quotes Russian texts, starts with a UTF-8 byte order mark and names this version.
set -eu
build_dir=$1
source_dir=$2
version=$3
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cpack -G ZIP --config "$build_dir/CPackConfig.cmake" -B "$out" >/dev/null
zip=$(ls "$out"/zelivar-tagger-*.zip)
mkdir "$out/unpacked"
(cd "$out/unpacked" && cmake -E tar xf "$zip")
listing=$(cd "$out/unpacked" && find . -type f | sort | tr '\n' ' ')
expected="./LICENSE.txt ./README.txt ./zelivar-tagger-cli.exe ./zelivar-tagger.exe "
[ "$listing" = "$expected" ] || { echo "the ZIP holds: $listing" >&2; exit 1; }

for f in LICENSE.txt README.txt; do
  if tr -d '\r' <"$out/unpacked/$f" | cmp -s - "$out/unpacked/$f" ||
     [ "$(tr -cd '\r' <"$out/unpacked/$f" | wc -c)" -ne "$(tr -cd '\n' <"$out/unpacked/$f" | wc -c)" ]; then
    echo "$f: not every line ends in CR LF" >&2; exit 1
  fi
done
tr -d '\r' <"$out/unpacked/LICENSE.txt" | cmp - "$source_dir/LICENSE"
[ "$(head -c 3 "$out/unpacked/README.txt" | od -An -tx1 | tr -d ' ')" = efbbbf ] || {
  echo "README.txt: no UTF-8 byte order mark" >&2; exit 1; }
grep -q "zelivar-tagger $version for Windows" "$out/unpacked/README.txt"
echo "zip: ok"
