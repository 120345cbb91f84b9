#!/usr/bin/env bash
# The dialog at 96, 144 and 192 DPI (100 %, 150 % and 200 % scaling): a Wine prefix of its own,
# beside the build's, whose LogPixels is set before each run of the fit test; the screenshots
# go into OUT_DIR.
#   dialog_dpi.sh WINE_RUN WINE_DIR dialog_dpi_win32_tests.exe OUT_DIR
set -euo pipefail
wine_run=$1 wine_dir=$2-dpi program=$3 out=$4

mkdir -p "$out"
trap '"$wine_run" "$wine_dir" --stop' EXIT
"$wine_run" "$wine_dir" --start
for dpi in 96 144 192; do
    "$wine_run" "$wine_dir" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD \
        /d "$dpi" /f </dev/null >/dev/null 2>&1
    ZT_EXPECT_DPI=$dpi ZT_SHOT_DIR="Z:$out" "$wine_run" "$wine_dir" "$program" </dev/null ||
        { echo "dialog_dpi: the dialog does not fit at $dpi DPI" >&2; exit 1; }
    # A picture anyone can open, where ImageMagick is at hand.
    if convert -version >/dev/null 2>&1; then
        convert "$out/dialog-${dpi}dpi.bmp" "$out/dialog-${dpi}dpi.png" || true
    fi
done
echo "dialog_dpi: the dialog fits at 96, 144 and 192 DPI; screenshots in $out"
