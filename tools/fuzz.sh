#!/usr/bin/env bash
# Builds the libFuzzer target with clang and runs it for a bounded time
# (FUZZ_SECONDS, 60 by default) over the Access-made files and one of the
# program's own as seeds.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}
CXX=clang++ CC=clang cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DWAYBILL_FUZZ=ON -DWAYBILL_TESTS=OFF -DWAYBILL_BENCH=OFF >/dev/null
cmake --build build-fuzz -j2 --target jet_open_fuzzer
corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
cp tests/fixtures/jet/*.mdb "$corpus"/
# A database of the program's own, with rows and a long value, so that the
# write path meets tables it can write.
if [[ -x build/bin/jet ]]; then
  build/bin/jet create --password 531864297305 "$corpus/waybill.mdb"
  printf '{"姓名":"张三","地址":"%s"}\n{"姓名":"李四","手机":"13800138000"}\n' "$(printf '北%.0s' $(seq 1200))" |
    build/bin/jet append --password 531864297305 "$corpus/waybill.mdb" inr
fi
build-fuzz/bin/jet_open_fuzzer -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
  -max_len=262144 "$corpus"
echo "fuzzing: no crash, hang or sanitizer report in ${seconds}s"
