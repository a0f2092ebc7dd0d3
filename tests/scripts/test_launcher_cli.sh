#!/usr/bin/env bash
# The launcher binary: usage text, rejected command lines, configuration errors, local-mode idle exit.
set -u
bin="$ORVALE_BUILD_DIR/orvale-launcher"
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
fail=0
check() { if [ "$2" != "$3" ]; then echo "FAIL: $1: expected $3, got $2"; fail=1; else echo "ok: $1"; fi; }
# A private copy of the binary, so only the assets we place are found.
mkdir -p "$tmp/app" "$tmp/home"
cp "$bin" "$tmp/app/orvale-launcher"
run() { HOME="$tmp/home" APP_BUNDLE="$tmp/nobundle" QT_QPA_PLATFORM=offscreen "$tmp/app/orvale-launcher" "$@"; }

run --help >"$tmp/out" 2>"$tmp/err"; check "--help without config.yaml" $? 0
grep -q -- "--isLocal" "$tmp/out"; check "usage lists options" $? 0

run --fullScreen maybe >"$tmp/out" 2>"$tmp/err"; check "bad boolean value" $? 2
grep -q -- "--help" "$tmp/err"; check "hint to --help" $? 0

run --nosuch x >/dev/null 2>"$tmp/err"; check "unknown option" $? 2

run >/dev/null 2>"$tmp/err"; check "no config.yaml" $? 1
grep -q "config.yaml does not exist anywhere" "$tmp/err"; check "missing config message" $? 0

printf -- '- a\n- b\n' > "$tmp/home/config.yaml"
run >/dev/null 2>"$tmp/err"; check "top level not a mapping" $? 1
grep -q "config.yaml" "$tmp/err"; check "names the file" $? 0

printf 'primaryBlue: 0xFF001F63\n' > "$tmp/home/config.yaml"
run >/dev/null 2>"$tmp/err"; check "unquoted colour" $? 1
[ "$(wc -l < "$tmp/err")" -eq 1 ] && grep -q "primaryBlue" "$tmp/err"; check "one line naming the key" $? 0

cp "$ORVALE_SOURCE_DIR/assets/config.yaml" "$tmp/home/config.yaml"
start=$(date +%s)
timeout 40 bash -c "HOME='$tmp/home' APP_BUNDLE='$tmp/nobundle' QT_QPA_PLATFORM=offscreen '$tmp/app/orvale-launcher' --isLocal true" >/dev/null 2>&1
rc=$?; took=$(( $(date +%s) - start ))
check "local mode ends by itself" $rc 0
[ $took -ge 14 ] && [ $took -le 25 ]; check "after about 15 s (took ${took}s)" $? 0

HOME="$tmp/home" APP_BUNDLE="$tmp/nobundle" QT_QPA_PLATFORM=offscreen "$tmp/app/orvale-launcher" >/dev/null 2>&1 &
pid=$!
sleep 17
kill -0 $pid 2>/dev/null; check "desktop mode keeps running" $? 0
kill $pid 2>/dev/null; wait $pid 2>/dev/null
exit $fail
