#!/usr/bin/python3
"""A data.mdb another program made, and what `jet convert` makes of it, as mdbtools and mdb-reader read them.

    /usr/bin/python3 foreign_file_test.py --jet PATH --make-foreign PATH --fixtures tests/fixtures/jet

make_foreign_mdb writes the program's tables with an index on inr (copied from an Access-made
file), or a counter key, extra columns and columns of other types. mdbtools must show the index in
the foreign file and none in the converted one; all three readers must agree on both files; the
converted rows must hold what the README promises (extra columns in 备注 as "列名：值"); the
foreign file must stay byte for byte; and `jet convert` must refuse a target that exists and a
database without the program's tables.
"""

from __future__ import annotations

import argparse
import hashlib
import json
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

HERE = Path(__file__).resolve().parent
JET = HERE.parents[1] / "build" / "bin" / "jet"
MAKE_FOREIGN = HERE.parents[1] / "build" / "bin" / "make_foreign_mdb"
FIXTURES = HERE.parents[1] / "tests" / "fixtures" / "jet"
PASSWORD = "531864297305"


def run(*command: str) -> subprocess.CompletedProcess:
    return subprocess.run([str(c) for c in command], capture_output=True, text=True)


def digest(path: Path) -> str:
    return hashlib.sha256(path.read_bytes()).hexdigest()


class ForeignFileTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = Path(self.tmp.name)
        done = run(MAKE_FOREIGN, FIXTURES, self.dir)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.indexed = self.dir / "indexed-inr.mdb"
        self.keyed = self.dir / "keyed-extras.mdb"

    def tearDown(self):
        self.tmp.cleanup()

    def indexes(self, path: Path) -> list[str]:
        done = run("mdb-schema", "--indexes", path, "postgres")
        self.assertEqual(done.returncode, 0, done.stderr)
        return [line for line in done.stdout.splitlines()
                if line.startswith(("CREATE INDEX", "CREATE UNIQUE INDEX", "ALTER TABLE"))]

    def readers_agree(self, path: Path):
        done = run("/usr/bin/python3", HERE / "compare_readers.py", path, "--password", PASSWORD, "--jet", JET)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)

    def convert(self, source: Path) -> Path:
        out = self.dir / (source.stem + "-converted.mdb")
        done = run(JET, "convert", source, out)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(run(JET, "check", out, "--password", PASSWORD).returncode, 0)
        return out

    def mdbreader_rows(self, path: Path, table: str) -> list[dict]:
        done = run("node", HERE / "mdbreader-export.mjs", path, table, "--password", PASSWORD)
        self.assertEqual(done.returncode, 0, done.stderr)
        return [json.loads(line) for line in done.stdout.splitlines()]

    def test_the_generated_files_carry_their_index_and_read_alike(self):
        self.assertEqual(self.indexes(self.indexed), ['CREATE INDEX "inr_姓名_idx" ON "inr" ("姓名");'])
        self.assertEqual(self.indexes(self.keyed), ['ALTER TABLE "inr" ADD CONSTRAINT "inr_pkey" PRIMARY KEY ("编号");'])
        for path in (self.indexed, self.keyed):
            with self.subTest(file=path.name):
                self.readers_agree(path)

    def test_converted_files_have_no_index_read_alike_and_keep_every_value(self):
        before = {p: digest(p) for p in (self.indexed, self.keyed)}
        for source in (self.indexed, self.keyed):
            with self.subTest(file=source.name):
                out = self.convert(source)
                self.assertEqual(self.indexes(out), [])
                self.readers_agree(out)
                self.assertEqual(digest(source), before[source])
        inr = self.mdbreader_rows(self.dir / "keyed-extras-converted.mdb", "inr")
        self.assertEqual([r["备注"] for r in inr],
                         ["老客户；生日：2024-03-09；积分：120；会员：是；余额：12.50",
                          "生日：2024-03-09 14:30:00；会员：否", "会员：否"])
        self.assertEqual([r["数量"] for r in inr], ["2", "0.5", ""])
        self.assertEqual(list(inr[0]), ["姓名", "城市", "收件单位", "邮编", "地址", "手机", "电话", "内件品名",
                                        "数量", "运单号", "备注"])
        self.assertEqual([r["姓名"] for r in self.mdbreader_rows(self.dir / "indexed-inr-converted.mdb", "inr")],
                         ["张三", "李四", "王二"])

    def test_convert_refuses_an_existing_target_and_a_database_of_another_program(self):
        out = self.dir / "out.mdb"
        out.write_bytes(b"mine")
        done = run(JET, "convert", self.indexed, out)
        self.assertEqual(done.returncode, 2)
        self.assertIn("already exists", done.stderr)
        self.assertEqual(out.read_bytes(), b"mine")
        out.unlink()
        done = run(JET, "convert", FIXTURES / "V2000_test.mdb", out)
        self.assertEqual(done.returncode, 2)
        self.assertIn("is not a database of this program: it has no table outr", done.stderr)
        self.assertEqual(run(JET, "convert", self.indexed).returncode, 2)
        self.assertEqual(sorted(p.name for p in self.dir.iterdir()), ["indexed-inr.mdb", "keyed-extras.mdb"])


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--jet", type=Path, default=JET)
    parser.add_argument("--make-foreign", type=Path, default=MAKE_FOREIGN)
    parser.add_argument("--fixtures", type=Path, default=FIXTURES)
    args, rest = parser.parse_known_args()
    JET, MAKE_FOREIGN, FIXTURES = args.jet, args.make_foreign, args.fixtures
    unittest.main(argv=[sys.argv[0], *rest])
