# Sourced by ./test and ./run: installs the Debian packages the project needs,
# only those that are missing.
KQ_BUILD_PACKAGES=(g++ cmake ninja-build ccache libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-serialport-dev qt6-multimedia-dev qt6-translations-l10n
  libqt6widgets6 libqt6printsupport6 libqt6dbus6 libqt6serialport6
  libqt6multimedia6 libqt6multimediawidgets6
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good fonts-noto-cjk
  xvfb xauth x11-utils xdotool faketime imagemagick poppler-utils time
  espeak-ng sox libsox-fmt-mp3 lame socat pulseaudio dbus clang-format
  libxlsxwriter-dev libzip-dev libssl-dev pkg-config fonts-wqy-microhei python3-openpyxl clang libclang-rt-14-dev clang-tidy
  desktop-file-utils appstream dpkg-dev file python3 man-db lintian)

kq_ensure_packages() {
  local missing=() p
  for p in "${KQ_BUILD_PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}" >&2
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}
