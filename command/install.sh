#!/bin/sh
# The install steps, run as root after the marker line. The program sets these before them:
#   archive   the archive's file name on the server, below /dist/
#   base      the server's https address, without a trailing slash
#   cap       the largest download, in bytes
#   stall     seconds a download may go slower than 1 KiB/s before it is given up
#   key       the PEM public key the signed line is checked with
# Exits 0 exactly when the archive passed its checks and its files are in place; every refusal
# or failure exits non-zero with one line on stderr saying why.
: "${archive:?}" "${base:?}" "${cap:?}" "${stall:?}" "${key:?}"
umask 022
cd /tmp || exit 1
d=$(mktemp -d /tmp/zorv-install.XXXXXXXXXX) && cd "$d" || exit 1
trap 'cd /; rm -rf -- "$d"' EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
export LC_ALL=C
opt=/opt/local
recorded=$opt/etc/zorv/installed-version

no() {
  printf 'zorv install: refused %s: %s\n' "$archive" "$1" >&2
  exit 1
}

# get FILE LIMIT: the download of FILE from beside the archive, https only (redirects too), at
# most LIMIT bytes also where the server sends no length (the file-size limit counts 512-byte
# blocks and stops curl's writes at once), with a connect time-out and a stall limit. curl's
# first line says what went wrong, or ours that the download stopped at its limit.
get() {
  (
    ulimit -f $((($2 + 511) / 512)) || exit 1
    exec /usr/bin/curl -fsSL --proto =https --proto-redir =https --connect-timeout 30 \
      --speed-limit 1024 --speed-time "$stall" --max-filesize "$2" -o "$1" "$base/dist/$1"
  ) 2> curl-errors
  status=$?
  [ "$status" -eq 0 ] && return
  if [ -f "$1" ] && [ "$(wc -c < "$1")" -ge "$2" ]; then
    printf 'zorv install: the download of %s is larger than %s bytes\n' "$1" "$2" >&2
  else
    head -n 1 curl-errors >&2
  fi
  exit "$status"
}

get "$archive" "$cap"
get "$archive.sig" 65536
get "$archive.version" 256
for place in /opt $opt $opt/etc $opt/etc/zorv; do
  [ -L "$place" ] && no "$place is a symbolic link on this machine"
done
mkdir -p "$opt/etc/zorv"
printf '%s\n' "$key" > zorv-signing-key.pem

# What is signed is one line: the digest, the name asked for and the version published beside
# the archive (packaging/sign-release), so another archive, name or version does not fit.
version=$(cat -- "$archive.version")
case $version in
  [0-9]*) case $version in *[!A-Za-z0-9.+~-]*) version= ;; esac ;;
  *) version= ;;
esac
if ! sum=$(sha256sum < "$archive") ||
  ! printf '%s  %s  %s\n' "${sum%% *}" "$archive" "$version" |
  /usr/bin/openssl dgst -sha256 -verify zorv-signing-key.pem -signature "$archive.sig" \
    > /dev/null; then
  no 'its signature is missing or is not for this archive'
fi

# A hostile mirror may serve a genuinely signed older release: only the same or a newer one.
if [ -f "$recorded" ] && [ ! -L "$recorded" ]; then
  installed=$(head -c 256 -- "$recorded" | head -n 1)
  if [ -n "$installed" ] && [ "$installed" != "$version" ] &&
    [ "$(printf '%s\n%s\n' "$installed" "$version" | sort -V | head -n 1)" = "$version" ]; then
    no "version $version is older than the installed $installed"
  fi
fi

# Never trust a listing: unpack without -P into a fresh folder, relative members and those
# stored under /tmp/ into rel (the download folder's part), other absolute ones into abs, and
# check what landed. Symbolic-link targets are left as stored.
mkdir u && cd u || exit 1
# Whatever tar had to say (a name it changed, a link it could not make) refuses the archive; its
# line names the member as stored.
tar -xzf "../$archive" --no-same-owner --no-same-permissions \
  --transform 's,^\([^/]\),rel/\1,S' --transform 's,^/tmp/,rel/,S' \
  --transform 's,^/,abs/,S' 2> ../tar-errors
status=$?
if [ "$status" -ne 0 ] || [ -s ../tar-errors ]; then
  said=$(sed -e "s,\\([ \`']\\)rel/,\\1,g" -e "s,\\([ \`']\\)abs/,\\1/,g" -e 1q ../tar-errors)
  no "it does not unpack as stored: $said"
fi
for place in abs/opt abs/opt/local; do
  if [ -L "$place" ] || { [ -e "$place" ] && [ ! -d "$place" ]; }; then
    no "member \"/${place#abs/}\": not a folder"
  fi
done
mkdir -p rel abs/opt/local || exit 1

# Each entry as "tree<TAB>type<TAB>path<TAB>link target", the trees being the /opt/local part
# (o), the download folder's (r) and any other absolute place (x).
{
  (cd abs/opt/local && find -P . -mindepth 1 -printf 'o\t%y\t%p\t%l\n')
  (cd rel && find -P . -mindepth 1 -printf 'r\t%y\t%p\t%l\n')
  (cd abs && find -P . -mindepth 1 ! \( -path ./opt -type d \) ! -path './opt/local' \
    ! -path './opt/local/*' ! \( -path ./tmp -type d \) \( ! -type d -o -empty \) \
    -printf 'x\t%y\t%p\t%l\n')
} > ../landed || exit 1
(
  find -P . -name '*[! -~]*' -printf 'n\t-\t%p\t\n'
  find -P . -type l -lname '*[! -~]*' -printf 'n\t-\t%p\t\n'
) > ../unreadable || exit 1
if [ -s ../unreadable ]; then
  name=$(cut -f 3 ../unreadable | sed -e 's,^\./rel/,,' -e 's,^\./abs/,/,' -e 1q)
  no "member \"$name\": a name or link target with a byte outside printable ASCII"
fi

# Hard links: every name of a file stays inside its own tree.
for tree in o:abs/opt/local r:rel; do
  (cd "${tree#*:}" && find -P . -type f -links +1 -printf "${tree%%:*}\t%i\t%n\t%p\n")
done > ../hardlinks || exit 1

awk -F '\t' -v hardlinks=../hardlinks -f - ../landed << 'AWK' > ../refusal
# The member's name as the archive stores it.
function shown(tree, p) {
  sub(/^\.\//, "", p)
  return tree == "o" ? "/opt/local/" p : tree == "x" ? "/" p : p
}
function refuse(tree, p, why) {
  if (!refused) printf "member \"%s\": %s\n", shown(tree, p), why
  refused = 1
}
# Whether a link's target, read as the system will read it from the link's place, ends inside
# the link's own tree: each part walked on what landed, links followed, and an absolute target
# allowed only into the /opt/local part. Past a part that did not land, the rest is plain names.
function inside(tree, p, target,   n, parts, depth, stack, i, c, at, hops, k, more, extra,
                added, missing) {
  depth = split(p, stack, "/") - 1
  if (target ~ /^\//) {
    if (tree != "o" || (target != "/opt/local" && target !~ /^\/opt\/local\//)) return 0
    target = substr(target, 11); depth = 1
  }
  n = split(target, parts, "/"); i = 1; hops = 0; missing = 0
  while (i <= n) {
    c = parts[i++]
    if (c == "" || c == ".") continue
    if (c == "..") { if (missing || depth <= 1) return 0; depth--; continue }
    at = ""; for (k = 1; k <= depth; k++) at = at stack[k] "/"
    at = at c
    if (missing || !((tree, at) in kind)) { missing = 1; stack[++depth] = c; continue }
    if (kind[tree, at] != "l") { stack[++depth] = c; continue }
    if (++hops > 40) return 0
    extra = linkto[tree, at]
    if (extra ~ /^\//) {
      if (tree != "o" || (extra != "/opt/local" && extra !~ /^\/opt\/local\//)) return 0
      extra = substr(extra, 11); depth = 1
    }
    more = split(extra, added, "/")
    for (k = n; k >= i; k--) parts[k + more] = parts[k]
    for (k = 1; k <= more; k++) parts[i + k - 1] = added[k]
    n += more
  }
  return 1
}
{ kind[$1, $3] = $2; linkto[$1, $3] = $4; tree[NR] = $1; type[NR] = $2; path[NR] = $3 }
END {
  while ((getline line < hardlinks) > 0) {
    split(line, h, "\t"); at = h[1] SUBSEP h[2]
    names[at]++; count[at] = h[3]; where[at] = h[4]
  }
  for (at in names) if (names[at] < count[at]) {
    split(at, h, SUBSEP)
    refuse(h[1], where[at], "a hard link whose target leaves the folder it is unpacked into")
  }
  for (r = 1; r <= NR && !refused; r++) {
    if (tree[r] == "x") {
      refuse("x", path[r], "stored absolute outside /opt/local/")
    } else if (type[r] != "f" && type[r] != "d" && type[r] != "l") {
      refuse(tree[r], path[r], "not a plain file, folder or link")
    } else if (type[r] == "l" && !inside(tree[r], path[r], linkto[tree[r], path[r]])) {
      refuse(tree[r], path[r], "a link whose target leaves the folder it is unpacked into")
    }
  }
}
AWK
if [ -s ../refusal ]; then no "$(cat ../refusal)"; fi

# Root's files whatever the archive says: no set-id bits, no group or world write.
find -P . ! -type l -perm /6022 -exec chmod u-s,g-s,go-w -- {} + || exit 1

# Put the /opt/local part in place, never through a link already on disk: each place's folders
# must be folders there too (or not there yet), where a folder stays as it is, owner and mode.
# shellcheck disable=SC2185 # the places come from -files0-from
(cd abs/opt/local && find -P . -mindepth 1 -print0) |
  (cd "$opt" && find -P -files0-from - -maxdepth 0 -printf '%y\t%p\n' 2> /dev/null) > ../there
awk -F '\t' '
  FILENAME == "../there" { there[$2] = $1; next }
  $1 == "o" && ($3 in there) {
    p = $3; sub(/^\.\//, "/opt/local/", p)
    if ($2 == "d" && there[$3] == "l") why = "stands where this machine has a symbolic link"
    else if ($2 == "d" && there[$3] != "d") why = "a folder where this machine has none"
    else if ($2 != "d" && there[$3] == "d") why = "stands where this machine has a folder"
    else next
    printf "member \"%s\": %s\n", p, why; exit
  }' ../there ../landed > ../refusal
if [ -s ../refusal ]; then no "$(cat ../refusal)"; fi
(cd abs/opt/local && cp -R --remove-destination -- . "$opt/") 2> ../cp-errors ||
  no "its files could not be put in place: $(head -n 1 ../cp-errors)"

# The release now installed, for the next install to compare with: root's alone.
if ! rm -f -- "$recorded.new" ||
  ! (umask 077 && set -C && printf '%s\n' "$version" > "$recorded.new") ||
  ! mv -f -- "$recorded.new" "$recorded"; then
  no "its version could not be recorded in $recorded"
fi

# The bundles, from the download folder. Their steps cannot undo a good install: a machine
# without kextload (none but macOS has it) still has the client in place.
cd rel || exit 1
cp -R tunnelblick-tap.kext /Library/Extensions
cp -R tunnelblick-tun.kext /Library/Extensions
kextload /Library/Extensions/tunnelblick-tap.kext
kextload /Library/Extensions/tunnelblick-tun.kext
exit 0
