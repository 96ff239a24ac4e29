# The Wine prefix for pictures of the program: what a prefix needs so that a screenshot shows
# the window as Windows draws it. Sourced after scripts/lib/wine-env.sh, not run:
#   . "$root/scripts/lib/picture-prefix.sh"

# Readies the made prefix $WINEPREFIX, its server running and $DISPLAY an X server without a
# window manager (Xvfb), for pictures at $1 dots per inch (default: the prefix's own, 96):
#  - Wine draws the title bars itself (no window manager draws them), and their buttons are
#    glyphs of the Marlett font. Debian's fonts-wine has it (with Wine's Tahoma for the caption
#    text), but this Wine does not look into that folder: without them in the prefix's Windows
#    font folder, as a Windows system has them, the buttons show as the letters "0 1 r".
#  - The scale is the prefix's LogPixels, read by each Wine process when it starts.
wine_env_picture_prefix() {
  local dpi="${1:-}" fonts=/usr/share/wine/fonts
  [ -f "$fonts/marlett.ttf" ] || { echo "no $fonts/marlett.ttf: run scripts/setup.sh (fonts-wine)" >&2; return 1; }
  cp "$fonts"/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/" || return 1
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1 || return 1
  [ -z "$dpi" ] || wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
}
