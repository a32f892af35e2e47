#!/usr/bin/env bash
# Where the old text goes on the disks people have, through linecipher-cli: a decrypt over a
# 1.txt that was edited after 2.txt was made puts the edited 1.txt in the trash first.
# - Two users on a disk of its own whose top anyone may write (ext4 on a loop device, 1777):
#   whatever the other user plants at the top, they read nothing of the victim's, and the old
#   text is in a trash of the victim's own.
# - A USB stick (exFAT through FUSE, no hard links): the decrypt succeeds and trash-restore
#   gets the old text back.
# - Killed at each call of the save: no description without its file, no listed entry that is
#   the live file, and the old text always somewhere.
# The first two need root (to mount, and to be two users); without it they are skipped.
# Usage: trash_disks_test.sh CLI
set -uo pipefail
cli=$(realpath "$1")
work=$(mktemp -d)
chmod 755 "$work"
mounts=()
loops=()
cleanup() {
  for at in "${mounts[@]}"; do umount -l "$at" 2>/dev/null; done
  for device in "${loops[@]}"; do losetup -d "$device" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
source "$(dirname "$0")/../lib/check.sh"

victim=65534
other=65533

# as UID HOME COMMAND...: runs COMMAND as the user UID with the home HOME.
as() {
  local uid=$1 home=$2
  shift 2
  setpriv --reuid="$uid" --regid="$uid" --clear-groups \
    env -u XDG_DATA_HOME HOME="$home" LC_ALL=C.UTF-8 "$@"
}

# edited_over FOLDER UID HOME: 2.txt from a first text, then 1.txt edited, then a decrypt over it.
edited_over() {
  local folder=$1 uid=$2 home=$3
  as "$uid" "$home" sh -c "cd '$folder' && printf 'first words\n' > 1.txt &&
    '$cli' encrypt -q && printf 'edited words of the victim\n' > 1.txt &&
    touch -d '+2 seconds' 1.txt && '$cli' decrypt -q"
}

# readable_by UID FOLDER...: whether UID can read the edited words in any file below the folders.
readable_by() {
  local uid=$1
  shift
  as "$uid" / sh -c 'grep -rqs "edited words" "$@"' sh "$@" && echo yes || echo no
}

make_folder() {  # make_folder PATH OWNER MODE
  mkdir -p "$1" && chown "$2:$2" "$1" && chmod "$3" "$1"
}

if [[ $(id -u) -ne 0 ]]; then
  echo "skip two users and the stick: they need root"
else
  plant_nothing() { :; }
  plant_their_folder() {
    for part in "" /files /info; do make_folder "$1/.Trash-$victim$part" $other 777; done
  }
  plant_a_link() { ln -s "$2" "$1/.Trash-$victim"; }
  plant_open_folder() { make_folder "$1/.Trash-$victim" $victim 777; }
  plant_unsticky_shared() {
    make_folder "$1/.Trash" $other 777
    make_folder "$1/.Trash/$victim" $other 777
  }
  plant_link_in_sticky_shared() {
    make_folder "$1/.Trash" $other 1777
    ln -s "$2" "$1/.Trash/$victim"
    chown -h $other:$other "$1/.Trash/$victim"
  }
  plant_their_folder_in_sticky_shared() {
    make_folder "$1/.Trash" $other 1777
    make_folder "$1/.Trash/$victim" $other 777
  }
  plant_shared_of_root() { make_folder "$1/.Trash" 0 1777; }
  plant_top_of_root() { chmod 755 "$1"; }
  # case PLANT WHERE: WHERE is the victim's trash that must hold the old text.
  cases=(
    "plant_nothing .Trash-$victim"
    "plant_their_folder home"
    "plant_a_link home"
    "plant_open_folder home"
    "plant_unsticky_shared .Trash-$victim"
    "plant_link_in_sticky_shared .Trash-$victim"
    "plant_their_folder_in_sticky_shared .Trash-$victim"
    "plant_shared_of_root .Trash/$victim"
    "plant_top_of_root home"
  )
  n=0
  for entry in "${cases[@]}"; do
    read -r plant where <<<"$entry"
    n=$((n + 1))
    base=$work/users$n
    top=$base/disk
    mkdir -p "$top"
    truncate -s 16M "$base/disk.img"
    mkfs.ext4 -q -F "$base/disk.img" >/dev/null 2>&1
    if ! mount -o loop "$base/disk.img" "$top" 2>/dev/null; then
      mount -t tmpfs -o size=16m tmpfs "$top" || { echo "FAIL cannot mount a disk"; exit 1; }
    fi
    mounts+=("$top")
    chmod 1777 "$top"
    rm -rf "$top/lost+found"
    make_folder "$base/theirs" $other 777
    make_folder "$base/home" $victim 700
    make_folder "$top/mine" $victim 700
    "$plant" "$top" "$base/theirs"
    edited_over "$top/mine" $victim "$base/home" 2>"$base/err"
    code=$?
    if [[ $where == home ]]; then
      trash=$base/home/.local/share/Trash
    else
      trash=$top/$where
    fi
    check "$plant: the decrypt succeeds and names the trash" "0
linecipher-cli: the old 1.txt, newer than 2.txt and different, is in the trash: $trash/files/1.txt" \
      "$code
$(cat "$base/err")"
    check "$plant: 1.txt is decrypted" "first words" "$(cat "$top/mine/1.txt")"
    check "$plant: the other user reads nothing" "no" \
      "$(readable_by $other "$top" "$base/theirs")"
    check "$plant: the old text is in $where" "edited words of the victim" \
      "$(cat "$trash/files/1.txt" 2>&1)"
    check "$plant: with its description" "yes" \
      "$([[ -f $trash/info/1.txt.trashinfo ]] && echo yes)"
  done

  # A stick: exFAT through FUSE, mounted for its user as a desktop mounts it.
  if command -v mount.exfat-fuse >/dev/null && command -v mkfs.exfat >/dev/null; then
    stick=$work/stick
    make_folder "$work/stick-home" $victim 700
    mkdir -p "$stick"
    truncate -s 32M "$work/stick.img"
    mkfs.exfat "$work/stick.img" >/dev/null 2>&1
    # FUSE takes a block device for exFAT: the image on a loop device, as a stick is one.
    device=$(losetup -f --show "$work/stick.img" 2>/dev/null)
    [[ -n $device ]] && loops+=("$device")
    if [[ -n $device ]] &&
      mount.exfat-fuse -o "uid=$victim,gid=$victim,umask=077" "$device" "$stick" >/dev/null 2>&1
    then
      mounts+=("$stick")
      edited_over "$stick" $victim "$work/stick-home" 2>"$work/stick.err"
      check "stick: the decrypt succeeds" "0" "$?"
      check "stick: 1.txt is decrypted" "first words" "$(cat "$stick/1.txt")"
      check "stick: the old text is in the stick's trash" "edited words of the victim" \
        "$(cat "$stick/.Trash-$victim/files/1.txt" 2>&1)"
      check "stick: nothing left under a first name" "" \
        "$(ls -A "$stick/.Trash-$victim/files" "$stick/.Trash-$victim/info" | grep '^\.')"
      if command -v trash-restore >/dev/null; then
        as $victim "$work/stick-home" sh -c "cd '$stick' && mv 1.txt decrypted.txt &&
          echo 0 | trash-restore '$stick' >/dev/null 2>&1"
        check "stick: trash-restore brings the old text back" "edited words of the victim" \
          "$(cat "$stick/1.txt" 2>&1)"
      else
        echo "skip trash-restore: trash-cli is not installed"
      fi
    else
      echo "skip the stick: FUSE cannot mount here"
    fi
  else
    echo "skip the stick: exfat-fuse or exfatprogs is not installed"
  fi
fi

# No trash can take the old text: the refusal names the trash and why, and --no-trash replaces
# the file anyway.
nowhere=$work/nowhere
mkdir -p "$nowhere"
printf 'first words\n' > "$nowhere/1.txt"
"$cli" -C "$nowhere" encrypt -q
printf 'edited words of the victim\n' > "$nowhere/1.txt"
touch -d '+2 seconds' "$nowhere/1.txt"
printf 'a file where the trash would be' > "$work/not-a-folder"
err=$(XDG_DATA_HOME=$work/not-a-folder LC_ALL=C.UTF-8 "$cli" -C "$nowhere" decrypt -q 2>&1)
check "no trash: refused, with the trash named and --no-trash offered" "1 linecipher-cli: \
Cannot put file \"$nowhere/1.txt\" in the trash: \"$work/not-a-folder/Trash\" cannot be used: \
Not a directory; use --no-trash to replace it anyway." "$? $err"
check "no trash: 1.txt kept" "edited words of the victim" "$(cat "$nowhere/1.txt")"
XDG_DATA_HOME=$work/not-a-folder "$cli" -C "$nowhere" decrypt -q --no-trash
check "no trash: --no-trash replaces it" "0 first words" "$? $(cat "$nowhere/1.txt")"

# Killed at each call of a decrypt over an edited 1.txt, in turn.
if command -v strace >/dev/null; then
  export XDG_DATA_HOME=$work/data
  trash=$XDG_DATA_HOME/Trash
  kill_run=$work/kill
  calls=(linkat renameat renameat2 fsync openat mkdirat unlinkat flock)
  # prepare FOLDER: 1.txt edited after 2.txt was made.
  prepare() {
    rm -rf "$1" && mkdir -p "$1" && printf 'first words\n' > "$1/1.txt" &&
      "$cli" -C "$1" encrypt -q && printf "edited words of the victim\n" > "$1/1.txt" &&
      touch -d '+2 seconds' "$1/1.txt"
  }
  prepare "$kill_run"
  strace -f -c -o "$work/counts" -e trace="$(IFS=,; echo "${calls[*]}")" \
    "$cli" -C "$kill_run" decrypt -q >/dev/null 2>&1
  points=0
  broken=()
  for call in "${calls[@]}"; do
    count=$(awk -v c="$call" '$NF == c { print $4 }' "$work/counts")
    for ((when = 1; when <= ${count:-0}; when++)); do
      rm -rf "$XDG_DATA_HOME" && mkdir -p "$XDG_DATA_HOME"
      prepare "$kill_run"
      # In a subshell of its own, whose report of the kill goes nowhere.
      (strace -f -o /dev/null -e trace="$call" -e inject="$call:signal=KILL:when=$when" \
        "$cli" -C "$kill_run" decrypt -q >/dev/null 2>&1) 2>/dev/null
      [[ $? -eq 137 ]] && points=$((points + 1))
      live=$(stat -c %i "$kill_run/1.txt" 2>/dev/null)
      for info in "$trash"/info/*.trashinfo; do
        [[ -e $info ]] || continue
        name=$(basename "$info" .trashinfo)
        [[ -f $trash/files/$name ]] || broken+=("$call#$when: $name has no file")
      done
      for file in "$trash"/files/*; do
        [[ -e $file ]] || continue
        [[ $(stat -c %i "$file") == "$live" ]] && broken+=("$call#$when: $file is the live 1.txt")
      done
      grep -qrs "edited words" "$kill_run/1.txt" "$trash/files" ||
        broken+=("$call#$when: the old text is gone")
      # The next save into the same trash finishes or removes what was left.
      prepare "$work/next"
      "$cli" -C "$work/next" decrypt -q >/dev/null 2>&1
      leftovers=$(ls -A "$trash/files" "$trash/info" 2>/dev/null | grep '^\.linecipher-')
      [[ -z $leftovers ]] || broken+=("$call#$when: left $leftovers")
      if [[ $(cat "$kill_run/1.txt" 2>/dev/null) != "edited words of the victim" ]]; then
        grep -qs "edited words" "$trash/files/1.txt" "$trash/files/1.txt.2" ||
          broken+=("$call#$when: the old text is not listed in the trash")
      fi
    done
  done
  check "killed at each call: every entry whole, none the live file" "" \
    "$(printf '%s\n' "${broken[@]}" | head -5)"
  check "the sweep killed the save at 40 calls or more" "yes" "$([[ $points -ge 40 ]] && echo yes)"
else
  echo "skip the kill sweep: strace is not installed"
fi

summary
