#!/usr/bin/python3
"""Batch printing to PDF through the whole program (`waybill print`, start-up
included): TPdForm on template 9 for 10,000 and 100,000 recipients, the
thermal label window TPrdForm for 10,000, and, side by side on the same rows,
Debian's glabels-3-batch merging them into a label of template 1's page and
20 field boxes (250, 500 and 1,000 labels) against ours on template 1.

Prints one Markdown table row per measurement (see bench/Measure.h) and exits
1 when a target is missed.

usage: print_bench.py BIN_FOLDER WORK_FOLDER
"""
import csv, json, os, subprocess, sys, time

bin_folder, folder = sys.argv[1], sys.argv[2]
waybill, jet = os.path.join(bin_folder, 'waybill'), os.path.join(bin_folder, 'jet')
password = '531864297305'
os.makedirs(folder, exist_ok=True)
failures = 0

SENDER = ["晨帆网店", "广州", "晨帆电子商务有限公司", "510000", "广州市天河区体育西路1号", "13600001111",
          "020-38880000", "王芳", "", "2026", "12", "11"]
CITIES = ["北京", "上海", "广州", "深圳", "杭州"]


def recipient(i):
    city = CITIES[i % 5]
    return ["王伟", city, city + "贸易有限公司", "310012", city + "市人民路%d号" % i, "138%08d" % i,
            "0571-88886666", "衣服", "1", "%012d" % i, "工作日送达"]


def database(rows):
    path = os.path.join(folder, 'data-%d.mdb' % rows)
    if os.path.exists(path):
        return path
    subprocess.run([jet, 'create', path], check=True)
    subprocess.run([jet, 'append', path, 'outr', '--password', password],
                   input=json.dumps(SENDER, ensure_ascii=False).encode(), check=True)
    lines = '\n'.join(json.dumps(recipient(i), ensure_ascii=False) for i in range(rows))
    subprocess.run([jet, 'append', path, 'inr', '--password', password], input=lines.encode(), check=True)
    return path


# Every sheet goes into the print journal, as the user's prints do; the
# benchmark's journal is its own, begun empty for each run.
journal_home = os.path.join(folder, 'xdg')


def timed(command):
    """Seconds, peak resident memory in MB, exit status."""
    subprocess.run(['rm', '-rf', journal_home], check=True)
    start = time.time()
    p = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                         env=dict(os.environ, XDG_DATA_HOME=journal_home))
    _, status, usage = os.wait4(p.pid, 0)
    return time.time() - start, usage.ru_maxrss / 1024, os.waitstatus_to_exitcode(status)


def pages(pdf):
    info = subprocess.run(['pdfinfo', pdf], capture_output=True, text=True).stdout
    return int(next((l.split()[-1] for l in info.splitlines() if l.startswith('Pages:')), '0'))


def row(what, value, target=None, higher=False):
    global failures
    verdict = ''
    if target is not None:
        number = float(value.split()[0].replace(',', ''))
        ok = number >= target[0] if higher else number <= target[0]
        failures += 0 if ok else 1
        verdict = 'ok' if ok else '**missed**'
        target = '%s %s' % ('≥' if higher else '≤', target[1])
    print('| %s | %s | %s | %s |' % (what, value, target or '—', verdict), flush=True)


def ours(window, rows, template=None):
    pdf = os.path.join(folder, 'ours-%s-%d.pdf' % (window, rows))
    command = [waybill, 'print', '--window', window, '--pdf', pdf, '--db', database(rows)]
    if template:
        command += ['--template', str(template)]
    seconds, peak, status = timed(command)
    if status != 0 or pages(pdf) != rows:
        print('waybill print %s failed (exit %d, %d pages)' % (window, status, pages(pdf)), file=sys.stderr)
        sys.exit(2)
    return seconds, peak


# Waybills and labels, ours alone.
peaks = {}
for rows in (10000, 100000):
    seconds, peak = ours('TPdForm', rows, 9)
    peaks[rows] = peak
    row('TPdForm, template 9: %s waybills to PDF' % format(rows, ','), '%.0f pages/s' % (rows / seconds),
        (3000, '3000 pages/s'), higher=True)
    row('peak memory of that run', '%.0f MB' % peak)
row('peak memory at 100,000 less that at 10,000', '%.0f MB' % (peaks[100000] - peaks[10000]), (10, '10 MB'))
seconds, peak = ours('TPrdForm', 10000)
row('TPrdForm: 10,000 thermal labels to PDF', '%.0f pages/s' % (10000 / seconds), (2500, '2500 pages/s'), higher=True)
row('peak memory of that run', '%.0f MB' % peak)

# One sheet whose address is a million characters without a blank (a value
# pasted over and over): its box lays out only the lines it shows.
long_db = os.path.join(folder, 'data-long.mdb')
if not os.path.exists(long_db):
    subprocess.run([jet, 'create', long_db], check=True)
    subprocess.run([jet, 'append', long_db, 'outr', '--password', password],
                   input=json.dumps(SENDER, ensure_ascii=False).encode(), check=True)
    long_row = recipient(0)
    long_row[4] = 'a' * 1000000
    subprocess.run([jet, 'append', long_db, 'inr', '--password', password],
                   input=json.dumps(long_row).encode(), check=True)
long_pdf = os.path.join(folder, 'ours-long.pdf')
seconds, peak, status = timed([waybill, 'print', '--window', 'TPdForm', '--template', '9', '--pdf', long_pdf,
                               '--db', long_db])
if status != 0 or pages(long_pdf) != 1:
    print('waybill print of the long address failed (exit %d)' % status, file=sys.stderr)
    sys.exit(2)
row('TPdForm, template 9: one waybill whose address is 1,000,000 letters without a blank', '%.2f s' % seconds,
    (5, '5 s'))

# glabels-3-batch on template 1's page and boxes (px at 96 dpi) as text objects.
BOXES = [("S", 0, 120, 100, 97, 22), ("S", 5, 272, 88, 175, 22), ("S", 6, 272, 110, 175, 22), ("S", 2, 128, 132, 319, 22),
         ("S", 4, 104, 155, 343, 22), ("S", 3, 328, 178, 119, 22), ("R", 0, 120, 216, 100, 22), ("R", 5, 272, 205, 175, 22),
         ("R", 6, 272, 228, 175, 22), ("R", 2, 128, 250, 319, 22), ("R", 4, 104, 273, 343, 42), ("R", 1, 128, 317, 169, 22),
         ("R", 3, 328, 317, 119, 22), ("R", 8, 88, 363, 57, 22), ("R", 7, 128, 386, 319, 22), ("S", 7, 672, 195, 105, 22),
         ("S", 9, 624, 222, 49, 22), ("S", 10, 685, 222, 25, 22), ("S", 11, 717, 222, 25, 22), ("R", 10, 648, 368, 121, 41)]


def glabels(rows):
    csv_path = os.path.join(folder, 'rows-%d.csv' % rows)
    with open(csv_path, 'w', newline='', encoding='utf-8') as f:
        w = csv.writer(f)
        w.writerow(['S%d' % i for i in range(12)] + ['R%d' % i for i in range(11)])
        for i in range(rows):
            w.writerow(SENDER + recipient(i))
    objects = ''.join(
        '<Object-text a0="1" a1="0" a2="0" a3="1" a4="0" a5="0" x="%spt" y="%spt" w="%spt" h="%spt" '
        'justify="Left" valign="Top" auto_shrink="False" lock_aspect_ratio="False" shadow="False">'
        '<Span font_family="Noto Serif CJK SC" font_size="11.25" font_weight="Bold" font_italic="False" '
        'font_underline="False" color="0x000000ff" line_spacing="1"><Field name="%s%d"/></Span></Object-text>'
        % (x * .75, y * .75, w * .75, h * .75, role, column) for role, column, x, y, w, h in BOXES)
    label = os.path.join(folder, 'waybill-%d.glabels' % rows)
    with open(label, 'w', encoding='utf-8') as f:
        f.write('<?xml version="1.0"?>\n<Glabels-document xmlns="http://glabels.org/xmlns/3.0/">'
                '<Template brand="Waybill" part="T1" size="Other" width="230mm" height="127mm" description="template 1">'
                '<Meta category="label"/><Label-rectangle id="0" width="230mm" height="127mm" round="0pt" x_waste="0pt" '
                'y_waste="0pt"><Markup-margin size="0pt"/><Layout nx="1" ny="1" x0="0pt" y0="0pt" dx="230mm" dy="127mm"/>'
                '</Label-rectangle></Template><Objects id="0" rotate="False">' + objects + '</Objects>'
                '<Merge type="Text/Comma/Line1Keys" src="%s"/></Glabels-document>\n' % csv_path)
    pdf = os.path.join(folder, 'glabels-%d.pdf' % rows)
    seconds, peak, status = timed(['glabels-3-batch', '-o', pdf, label])
    return (seconds, peak) if status == 0 and pages(pdf) == rows else None


for rows in (250, 500, 1000):
    mine = ours('TPdForm', rows, 1)
    theirs = glabels(rows)
    if theirs is None:
        row('glabels-3-batch, %s labels' % format(rows, ','), 'failed')
        continue
    row('%s waybills, template 1: ours against glabels-3-batch' % format(rows, ','),
        '%.2f s, %.0f MB peak against %.2f s, %.0f MB: %.0f× faster' % (mine[0], mine[1], theirs[0], theirs[1],
                                                                        theirs[0] / mine[0]))
sys.exit(1 if failures else 0)
