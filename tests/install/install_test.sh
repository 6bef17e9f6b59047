#!/usr/bin/env bash
# Installs the build into a temporary prefix and builds a small client outside the source tree
# against it, once with find_package(Corvelin) and once with pkg-config; each client registers
# the installed component and sends a message to a loopback SMTP server (aiosmtpd). The
# installed corvelin program then registers and sends from the installed tree as well.
#
#   install_test.sh BUILD_DIR CXX_COMPILER SANITIZE(ON|OFF)
set -euo pipefail
build=$1
compiler=$2
sanitize=$3
here=$(cd "$(dirname "$0")" && pwd)
support="$here/../support"

work=$(mktemp -d "${TMPDIR:-/tmp}/corvelin-install-XXXXXX")
server_pid=
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
prefix="$work/prefix"
export CORVELIN_REGISTRY="$work/registry"
export TZ=UTC

flags=()
if [ "$sanitize" = ON ]; then
  flags=(-fsanitize=address,undefined -fno-omit-frame-pointer)
fi

fail() { echo "FAIL: $*" >&2; exit 1; }

timeout 120 cmake --install "$build" --prefix "$prefix" >"$work/install.log" ||
  fail "cmake --install: $(cat "$work/install.log")"

# Nothing installed may point back into the source or build tree.
[ -f "$prefix/include/corvelin/corvelin.h" ] || fail "corvelin/corvelin.h is not installed"
if grep -rn '#include "platform/' "$prefix/include"; then
  fail "an installed header includes the source tree's platform/ folder"
fi

# The public header stands alone: first in a translation unit, with only the installed include
# folder, it brings what a client uses, the automation date conversions among it.
cat >"$work/alone.cpp" <<'EOF'
#include <corvelin/corvelin.h>
int main() {
    SYSTEMTIME time{};
    DATE date = 0;
    IMessage* message = nullptr;
    return SystemTimeToVariantTime(&time, &date) + VariantTimeToSystemTime(date, &time) +
           (message == nullptr ? 0 : 1);
}
EOF
timeout 120 "$compiler" -std=c++20 -Wall -Wextra -Wpedantic -Werror -fsyntax-only \
  -I"$prefix/include" "$work/alone.cpp" >"$work/alone.log" 2>&1 ||
  fail "corvelin/corvelin.h does not compile alone: $(cat "$work/alone.log")"

coproc SERVER { exec timeout 120 /usr/bin/python3 "$support/smtp_server.py" "$work/mail" --seconds 100; }
server_pid=$SERVER_PID
read -r -t 20 word port <&"${SERVER[0]}" || fail "the loopback SMTP server did not start"
[ "$word" = PORT ] || fail "unexpected server output: $word"

# Runs a consumer and checks that the server stored its message with its subject and date.
deliver() {
  local program=$1 subject=$2
  timeout 60 "$program" "$port" "$subject" || fail "$subject: the consumer failed"
  grep -rlq "^Subject: $subject" "$work/mail/maildir/new" || fail "$subject: not delivered"
  grep -rl "^Subject: $subject" "$work/mail/maildir/new" | xargs grep -q "Mar 2024 12:34:56" ||
    fail "$subject: the date set through SystemTimeToVariantTime is missing"
}

# find_package(Corvelin), from a copy of the consumer outside the source tree.
cp -r "$here/consumer" "$work/cmake-consumer"
(
  cd "$work/cmake-consumer"
  timeout 120 cmake -S . -B build -G Ninja -DCMAKE_CXX_COMPILER="$compiler" \
    -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_FLAGS="${flags[*]}" \
    -DCMAKE_EXE_LINKER_FLAGS="${flags[*]}" >"$work/consumer.log" 2>&1 &&
  timeout 120 cmake --build build >>"$work/consumer.log" 2>&1
) || fail "the find_package consumer does not build: $(cat "$work/consumer.log")"
deliver "$work/cmake-consumer/build/consumer" "installed consumer (cmake)"

# pkg-config --cflags --libs corvelin, with only the installed tree on the compiler's paths.
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
component=$(pkg-config --variable=component corvelin)
read -r -a pkg <<<"$(pkg-config --cflags --libs corvelin)"
libdir=$(pkg-config --variable=libdir corvelin)
timeout 120 "$compiler" -std=c++20 -Wall -Wextra -Wpedantic -Werror "${flags[@]}" \
  -DCORVELIN_COMPONENT="\"$component\"" "$here/consumer/consumer.cpp" -o "$work/pkg-consumer" \
  "${pkg[@]}" -ldl >"$work/pkg.log" 2>&1 ||
  fail "the pkg-config consumer does not build: $(cat "$work/pkg.log")"
# The run path comes from corvelin.pc: the program starts without LD_LIBRARY_PATH.
unset LD_LIBRARY_PATH
deliver "$work/pkg-consumer" "installed consumer (pkg-config)"

# The installed program finds its libraries and the component beside it.
"$prefix/bin/corvelin" unregister >/dev/null || fail "corvelin unregister"
registered=$("$prefix/bin/corvelin" register) || fail "the installed corvelin cannot register"
[ "$registered" = "registered $(cd "$prefix/lib" && pwd)/libcorvelin.so" ] ||
  fail "the installed corvelin registered another component: $registered"
timeout 60 "$prefix/bin/corvelin" send --server "127.0.0.1:$port" --from a@example.test \
  --to b@example.test --subject "installed program" --text "hello" >/dev/null ||
  fail "the installed corvelin cannot send"
grep -rlq "^Subject: installed program" "$work/mail/maildir/new" ||
  fail "the installed corvelin's message was not delivered"
# The README's C++ sample, as it stands there, built with the README's pkg-config line and run.
readme="$here/../../README.md"
awk '/^```cpp$/ { inside = 1; next } /^```$/ { if (inside) exit } inside' "$readme" >"$work/hello.cpp"
[ -s "$work/hello.cpp" ] || fail "README.md holds no C++ sample"
# shellcheck disable=SC2046 # the flags are words
timeout 120 "$compiler" -std=c++20 -Wall -Wextra -Werror "${flags[@]}" "$work/hello.cpp" \
  $(pkg-config --cflags --libs corvelin) -o "$work/hello" >"$work/hello.log" 2>&1 ||
  fail "the README's C++ sample does not build: $(cat "$work/hello.log")"
timeout 60 "$work/hello" 127.0.0.1 "$port" >"$work/hello.out" 2>&1 ||
  fail "the README's C++ sample failed: $(cat "$work/hello.out")"
grep -rlq "^Subject: Hello from C++" "$work/mail/maildir/new" ||
  fail "the README's C++ sample's message was not delivered"
echo "installed tree: both consumers, the README's sample and the installed program delivered"
