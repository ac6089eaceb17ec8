#!/usr/bin/env bash
# A bad setting stops the configure step with a message that names it, before anything builds.
set -u
src=$1 work=$2
rm -rf "$work"
mkdir -p "$work"
fail=0
expect() { # name, expected message part, cmake -D arguments...
  local name=$1 want=$2
  shift 2
  if out=$(cmake -S "$src" -B "$work/$name" -DZORV_BUILD_GUI=OFF -DZORV_BUILD_TESTS=OFF "$@" 2>&1); then
    echo "FAILED  $name: configure succeeded"
    fail=1
  elif out=$(tr -s ' \n' '  ' <<<"$out") && [[ $out != *"$want"* ]]; then
    echo "FAILED  $name: message lacks '$want':"
    echo "$out" | tail -c 600
    fail=1
  else
    echo "ok      $name"
  fi
}
expect plain-http "must be an https address" -DZORV_DIST_BASE_URL=http://dist.zorv.example
expect no-host "must be an https address" -DZORV_DIST_BASE_URL=https://
expect not-an-address "must be an https address" "-DZORV_DIST_BASE_URL=dist.zorv.example; rm -rf /"
expect missing-key "does not exist" -DZORV_SIGNING_KEY_FILE=/nonexistent/key.pem
printf 'not a key\n' >"$work/bad.pem"
expect not-a-key "holds no PEM public key" -DZORV_SIGNING_KEY_FILE="$work/bad.pem"
# A build without a distribution server configures, and says so.
if out=$(cmake -S "$src" -B "$work/no-server" -DZORV_BUILD_GUI=OFF -DZORV_BUILD_TESTS=OFF 2>&1) &&
  out=$(tr -s ' \n' '  ' <<<"$out") && [[ $out == *"No distribution server is configured"* ]]; then
  echo "ok      no-server"
else
  echo "FAILED  no-server: configure failed or did not say that no server is configured:"
  echo "$out" | tail -c 600
  fail=1
fi
rm -rf "$work"
exit $fail
