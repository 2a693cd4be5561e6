#!/usr/bin/env bash
# Installs every Debian package that the build, the tests and the program need.
# The one list: add a package here when code starts to need it. Quick when all are present.
set -euo pipefail

# Extra package names may be given as arguments (tools used only by hand, e.g. the fuzzer's clang).
packages=(
  # build
  cmake ninja-build g++ ccache pkg-config lld
  # the sanitizer build's compiler and its sanitizer runtimes
  clang libclang-rt-14-dev
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev python3 zip
  # the LAN query tests join network namespaces by a bridge (ip; unshare and nsenter come with util-linux)
  iproute2 util-linux
  # benchmarks (bench/script compares the script interpreter with Lua, bench_zipBench zip volumes with unzip)
  lua5.4 unzip
  # codecs (zlib for zip volumes; PNG, JPEG and GIF bitmaps)
  zlib1g-dev libpng-dev libjpeg62-turbo-dev libgif-dev
  # bitmap tests make and decode their reference images with ImageMagick
  imagemagick
  # audio: OpenAL Soft (loaded at run time; the headers give its types), Vorbis decoding, and sox,
  # which the audio tests use to make their sounds and measure what the wave driver wrote
  libopenal-dev libopenal1 libvorbis-dev libogg-dev sox
  # the video player: Theora decoding (and its encoder, which makes the test and demo videos)
  libtheora-dev
  # window, input and clipboard (SDL2)
  libsdl2-dev
  # GL display device: GL and GLU headers (loaded at run time, never linked), Mesa's software
  # rasteriser for headless runs, glxinfo and Xvfb for the tests that compare with X, and the X test
  # extension's library, through which the journal replay test types and moves the pointer
  libgl-dev libglu1-mesa-dev libgl1-mesa-dri mesa-utils xvfb xauth libxtst6
  # the font cache's glyph source (FreeType, faces chosen by fontconfig); the tests pin DejaVu
  libfreetype-dev libfontconfig-dev fonts-dejavu-core
)

packages+=("$@")

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
