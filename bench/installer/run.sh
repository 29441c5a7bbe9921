#!/usr/bin/env bash
# Extraction speed of the installer's payload reader against python3's zlib on the same bytes.
# A 64 MiB payload (text, random binary, zeros) is packed with pldpack; then, alternating:
#   ours: pldpack extract (locate, check, inflate, write every file to /dev/shm)
#   peer: python3 reading the same installer, zlib.decompress of the block, writing the same
#         files to /dev/shm
#   zlib-flate (qpdf), when installed: the block's zlib stream (cut out beforehand) inflated into
#         one file on /dev/shm
# Prints medians, the throughput ratio ours/peer (goal >= 0.9) and the peak RSS of each
# against B + U (compressed block + content).
#
# usage: bench/installer/run.sh [BUILD_DIR] [RUNS]   (default build/release, 7 runs)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/release}
runs=${2:-7}
pldpack=$build/tools/pldpack/pldpack
if [ ! -x "$pldpack" ]; then
  echo "build pldpack first: cmake --preset release && cmake --build --preset release --target pldpack" >&2
  exit 1
fi
work=$(mktemp -d /dev/shm/tvl-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/in"
python3 - "$work/in" <<'PY'
import os, random, sys
d = sys.argv[1]
rnd = random.Random(7)
words = [w.encode() for w in "the quick brown fox jumps over lazy dog 无线 网络 助手 hotspot portal login".split()]
text = bytearray()
while len(text) < 24 << 20:
    text += b" ".join(rnd.choice(words) for _ in range(12)) + b"\r\n"
open(os.path.join(d, "text.txt"), "wb").write(text[:24 << 20])
open(os.path.join(d, "binary.bin"), "wb").write(rnd.randbytes(20 << 20))
open(os.path.join(d, "zeros.dat"), "wb").write(bytes(20 << 20))
PY
printf 'text.txt|program|text.txt\nbinary.bin|program|binary.bin\nzeros.dat|program|zeros.dat\n' > "$work/in/manifest"
printf 'stub' > "$work/stub"
SOURCE_DATE_EPOCH=1423493604 "$pldpack" pack --stub "$work/stub" --manifest "$work/in/manifest" \
  --out "$work/installer" --level 6
python3 - "$pldpack" "$work" "$runs" <<'PY'
import os, shutil, statistics, subprocess, sys, time, zlib
pldpack, work, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
installer = os.path.join(work, "installer")

peer = r'''
import os, sys, zlib
path, out = sys.argv[1], sys.argv[2]
with open(path, "rb") as f:
    data = f.read()
tail = 10 if data[-10:].startswith(b"PLDXAZFS:") else 0
fields = data[len(data) - tail - 20:len(data) - tail]
l, h = int(fields[:10]), int(fields[10:])
start = len(data) - tail - l
header = data[start:start + h].decode("latin-1").split("\r\n")[:-1]
block = data[start + h:start + l - 20]
u = int.from_bytes(block[:4], "little")
content = zlib.decompress(block[4:])
assert len(content) == u
os.makedirs(out, exist_ok=True)
pos = 0
for line in header:
    name, kind, size, stamp = [x for x in line.split("|") if x]
    size = int(size)
    with open(os.path.join(out, name), "wb") as f:
        f.write(content[pos:pos + size])
        os.fsync(f.fileno())
    pos += size
'''

def run(cmd, stdin=None, stdout=None):
    t0 = time.perf_counter()
    p = subprocess.Popen(cmd, stdin=stdin, stdout=stdout)
    _, status, usage = os.wait4(p.pid, 0)
    elapsed = time.perf_counter() - t0
    if status != 0:
        sys.exit("failed: %s" % cmd)
    return elapsed, usage.ru_maxrss  # KiB

# The zlib stream of the block, for zlib-flate (cut out before timing).
flate = shutil.which("zlib-flate")
stream = os.path.join(work, "stream.z")
with open(installer, "rb") as f:
    data = f.read()
tail = 10 if data[-10:].startswith(b"PLDXAZFS:") else 0
fields = data[len(data) - tail - 20:len(data) - tail]
l, h = int(fields[:10]), int(fields[10:])
start = len(data) - tail - l
open(stream, "wb").write(data[start + h + 4:start + l - 20])
del data

ours, theirs, flates, our_rss, their_rss, flate_rss = [], [], [], [], [], []
for i in range(runs):
    for d in ("ours", "peer", "flate"):
        subprocess.run(["rm", "-rf", os.path.join(work, d)])
    t, r = run([pldpack, "extract", installer, os.path.join(work, "ours")])
    ours.append(t); our_rss.append(r)
    t, r = run([sys.executable, "-c", peer, installer, os.path.join(work, "peer")])
    theirs.append(t); their_rss.append(r)
    if flate:
        os.makedirs(os.path.join(work, "flate"))
        with open(stream, "rb") as i_, open(os.path.join(work, "flate", "content"), "wb") as o_:
            t, r = run([flate, "-uncompress"], stdin=i_, stdout=o_)
        flates.append(t); flate_rss.append(r)
for name in ("text.txt", "binary.bin", "zeros.dat"):
    a = open(os.path.join(work, "ours", name), "rb").read()
    b = open(os.path.join(work, "peer", name), "rb").read()
    assert a == b, name

size = os.path.getsize(installer)
u = sum(os.path.getsize(os.path.join(work, "ours", n)) for n in ("text.txt", "binary.bin", "zeros.dat"))
mo, mp = statistics.median(ours), statistics.median(theirs)
print("payload: U = %.1f MiB, installer %.1f MiB, %d runs each, alternating" % (u / 2**20, size / 2**20, runs))
print("ours (pldpack extract): median %.3f s, %.0f MiB/s, peak RSS %.1f MiB" % (mo, u / mo / 2**20, max(our_rss) / 1024))
print("peer (python3 zlib):    median %.3f s, %.0f MiB/s, peak RSS %.1f MiB" % (mp, u / mp / 2**20, max(their_rss) / 1024))
print("throughput ratio ours/peer: %.2f (goal >= 0.9)" % (mp / mo))
if flates:
    expected = b"".join(open(os.path.join(work, "ours", n), "rb").read() for n in ("text.txt", "binary.bin", "zeros.dat"))
    assert open(os.path.join(work, "flate", "content"), "rb").read() == expected, "zlib-flate"
    mf = statistics.median(flates)
    print("zlib-flate (one file):  median %.3f s, %.0f MiB/s, peak RSS %.1f MiB" % (mf, u / mf / 2**20, max(flate_rss) / 1024))
    print("throughput ratio ours/zlib-flate: %.2f" % (mf / mo))
print("B + U = %.1f MiB" % ((size + u) / 2**20))
PY
