#!/usr/bin/env bash
# Makes the clock-in terminal's sounds in OUTDIR:
#   KQ-01.WAV  staff number not found
#   KQ-02.WAV  punch taken
#   SBTS.MP3   the arrival prompt       (only with "mp3")
#   XBTS.MP3   the departure prompt     (only with "mp3")
# Spoken in Mandarin with espeak-ng when it can, otherwise as tones; sox
# shapes the waves, lame encodes the prompts.
# Usage: make_sounds.sh OUTDIR [mp3]
set -euo pipefail
out=$1
want_mp3=${2:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

# speak NAME TEXT TONE...: NAME.wav from the text, or from the tones
# (frequency:seconds pairs) when no voice is at hand.
speak() {
  local name=$1 text=$2
  shift 2
  if command -v espeak-ng >/dev/null 2>&1 &&
    espeak-ng -v cmn -s 165 -w "$work/$name-voice.wav" "$text" 2>/dev/null; then
    # espeak leaves silence around the words; a prompt should not lag.
    sox "$work/$name-voice.wav" -r 22050 -c 1 -b 16 "$work/$name.wav" \
      silence 1 0.02 0.5% reverse silence 1 0.02 0.5% reverse norm -3
  else
    local parts=() i=0 tone
    for tone in "$@"; do
      sox -n -r 22050 -c 1 -b 16 "$work/$name-$i.wav" synth "${tone#*:}" sine "${tone%%:*}" fade 0 0 0.02
      parts+=("$work/$name-$i.wav")
      i=$((i + 1))
    done
    sox "${parts[@]}" "$work/$name.wav" norm -3
  fi
}

# A short chime in front of the words, so a punch is heard at once.
chime() {
  sox -n -r 22050 -c 1 -b 16 "$work/chime.wav" synth 0.12 sine "$1" fade 0 0 0.03 norm -6
}

speak unknown "查无此号" 440:0.2 330:0.35
chime 330
sox "$work/chime.wav" "$work/unknown.wav" "$out/KQ-01.WAV"

speak taken "谢谢" 880:0.15 1320:0.2
chime 1320
sox "$work/chime.wav" "$work/taken.wav" "$out/KQ-02.WAV"

if [ "$want_mp3" = mp3 ]; then
  speak arrival "上班时间到了，请登录考勤" 660:0.3 880:0.3 990:0.5
  speak departure "下班时间到了，请登录考勤" 990:0.3 880:0.3 660:0.5
  # -t: no Xing/LAME tag frame in front. GStreamer's mpg123 decoder takes
  # that frame for audio of no length and complains at every prompt.
  lame --quiet -t -m m -b 64 "$work/arrival.wav" "$out/SBTS.MP3"
  lame --quiet -t -m m -b 64 "$work/departure.wav" "$out/XBTS.MP3"
fi
