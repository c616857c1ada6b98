#!/usr/bin/python3
"""Runs every benchmark and writes its rows into bench/README.md, between the
markers <!-- results:NAME --> and <!-- /results -->, so that the figures there
are always those of the last run and the prose around them stays.

usage: bench/run.py [BUILD_FOLDER [WORK_FOLDER]] [--only NAME ...]   (defaults: build, /tmp/waybill-bench)
--only runs the benchmarks named (as in RUNS) and writes their rows alone, leaving the others'
figures and the line of the last whole run as they are.
Exits 1 when a benchmark missed one of its targets.
"""
import os, re, subprocess, sys, time

here = os.path.dirname(os.path.abspath(__file__))
root = os.path.dirname(here)
args = sys.argv[1:]
only = args[args.index('--only') + 1:] if '--only' in args else None
folders = args[:args.index('--only')] if '--only' in args else args
build = os.path.abspath(folders[0] if len(folders) > 0 else os.path.join(root, 'build'))
work = os.path.abspath(folders[1] if len(folders) > 1 else '/tmp/waybill-bench')
binaries = os.path.join(build, 'bin')
os.makedirs(work, exist_ok=True)
offscreen = dict(os.environ, QT_QPA_PLATFORM='offscreen')


def best_of(times, command):
    best = None
    for _ in range(times):
        start = time.time()
        subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        best = min(best or 1e9, time.time() - start)
    return best


def readers_on_the_million():
    """mdb-export and our jet tool exporting the 1,000,000-row table window_bench made."""
    path = os.path.join(work, 'window-1m', 'data.mdb')
    theirs = best_of(3, ['mdb-export', path, 'inr'])
    ours = best_of(3, [os.path.join(binaries, 'jet'), 'export', '--password', '531864297305', path, 'inr'])
    size = os.path.getsize(path) / 1e6
    return ['| size of the file | %.0f MB | — | |' % size,
            '| `mdb-export` of `inr` to CSV (best of 3) | %.2f s | — | |' % theirs,
            '| `jet export` of `inr` to JSON Lines (best of 3) | %.2f s | — | |' % ours,
            '| the program reading `inr` at start (the row above in window_bench) | see above | — | |']


RUNS = [
    ('jet', [os.path.join(binaries, 'jet_bench'), os.path.join(work, 'jet')], None),
    ('window-100k', [os.path.join(binaries, 'window_bench'), os.path.join(work, 'window-100k'), '100000'], offscreen),
    ('window-1m', [os.path.join(binaries, 'window_bench'), os.path.join(work, 'window-1m'), '1000000'], offscreen),
    ('readers-1m', readers_on_the_million, None),
    ('xls', [os.path.join(binaries, 'xls_bench'), os.path.join(work, 'xls')], None),
    ('workbook', [os.path.join(binaries, 'workbook_bench'), os.path.join(work, 'workbook')], None),
    ('transfer', [os.path.join(binaries, 'transfer_bench'), os.path.join(work, 'transfer')], None),
    ('duplicates', [os.path.join(binaries, 'duplicates_bench'), os.path.join(work, 'duplicates')], offscreen),
    ('print', ['/usr/bin/python3', os.path.join(here, 'print_bench.py'), binaries, os.path.join(work, 'print')], offscreen),
    ('server-1m', [os.path.join(binaries, 'server_bench'), os.path.join(work, 'server-1m'), '1000000'], offscreen),
    ('journal', [os.path.join(binaries, 'journal_bench'), os.path.join(work, 'journal'), '100000'], offscreen),
    ('journal-server', [os.path.join(binaries, 'journal_server_bench'), os.path.join(work, 'journal-server'), '100000'],
     offscreen),
    ('layout', [os.path.join(binaries, 'layout_bench')], offscreen),
    ('recognize', ['/usr/bin/python3', os.path.join(here, 'recognize_bench.py'), binaries, os.path.join(work, 'recognize')], None),
]
if only:
    unknown = set(only) - {name for name, _, _ in RUNS}
    if unknown:
        sys.exit('no benchmark named ' + ', '.join(sorted(unknown)))
    RUNS = [run for run in RUNS if run[0] in only]

results, missed = {}, []
for name, command, env in RUNS:
    print('== %s' % name, flush=True)
    if callable(command):
        rows, status = command(), 0
    else:
        p = subprocess.run(command, capture_output=True, text=True, env=env)
        rows = [l for l in p.stdout.splitlines() if l.startswith('| ')]
        status = p.returncode
        if status not in (0, 1):
            print(p.stdout + p.stderr, file=sys.stderr)
            sys.exit('%s failed (exit %d)' % (name, status))
    if status == 1:
        missed.append(name)
    print('\n'.join(rows), flush=True)
    results[name] = rows

commit = subprocess.run(['git', '-C', root, 'rev-parse', '--short', 'HEAD'], capture_output=True, text=True).stdout.strip()
cores = os.cpu_count()
if not only:
    results['when'] = ['Last run %s on commit %s, %d cores, by `bench/run.py`.' % (time.strftime('%Y-%m-%d'), commit, cores)]

readme = os.path.join(here, 'README.md')
text = open(readme, encoding='utf-8').read()
for name, rows in results.items():
    body = rows if name == 'when' else ['| measurement | result | target | |', '|---|---|---|---|'] + rows
    pattern = re.compile(r'(<!-- results:%s -->\n).*?(<!-- /results -->)' % re.escape(name), re.S)
    if not pattern.search(text):
        sys.exit('bench/README.md has no place for the results of ' + name)
    text = pattern.sub(lambda m: m.group(1) + '\n'.join(body) + '\n' + m.group(2), text)
open(readme, 'w', encoding='utf-8').write(text)
if missed:
    print('missed targets in: ' + ', '.join(missed))
sys.exit(1 if missed else 0)
