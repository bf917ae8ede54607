#!/usr/bin/env python3
"""Plants single-line faults in a scratch copy of the tree, one at a time,
and tells which tests catch each.

    scripts/plant-faults.py [--levels unit,tsan,jvm,fuzz] [--scratch DIR]
                            [--fuzz-seconds N] [--list] [ROW...]

Each row of scripts/planted-faults.txt names one file, a text that occurs on
exactly one line of it and what that text becomes. For every row (or only
the named ones, shell patterns allowed) the tool copies the tree once into
the scratch directory (default $TMPDIR/redavivu-faults), then plants the
fault, rebuilds, runs the row's levels and puts the file back:

    unit   ctest -L unit in the host tree (GoogleTest, the library checks),
           but for the formatting check
    tsan   ctest -R unit_tsan (the nested TSan tree, built as needed)
    jvm    ctest -R '^jvm\\.' (HotSpot under -Xcheck:jni)
    fuzz   each fuzz:<target> of the row for --fuzz-seconds (default 60) from
           the committed seeds, in a fuzz tree of the scratch copy

Every row runs unit and tsan; jvm and fuzz only where the row asks for
them. --levels limits the run to some of them. Before the first row the
levels are run once on the unchanged copy: a level that fails there makes
its results meaningless, and the tool stops. A fault that stops the build is
reported as caught by the build. The tool is not a test level: the test
command does not run it, and it changes nothing outside the scratch
directory. Exit status 0 when every fault planted was caught, 1 when one
survived, 2 for a row that no longer matches its file.
"""

import argparse
import fnmatch
import os
import re
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TABLE = os.path.join(ROOT, "scripts", "planted-faults.txt")
LEVELS = ("unit", "tsan", "jvm", "fuzz")
DEFAULT_LEVELS = ("unit", "tsan")


class Row:
    def __init__(self, name, line):
        self.name = name
        self.line = line
        self.fields = {}

    def get(self, key):
        if key not in self.fields:
            sys.exit(f"{TABLE}:{self.line}: row {self.name} has no '{key}:'")
        return self.fields[key]

    @property
    def levels(self):
        asked = self.fields.get("levels", "").split()
        return list(DEFAULT_LEVELS) + [level for level in asked if level not in DEFAULT_LEVELS]

    @property
    def fuzz_targets(self):
        return [level.split(":", 1)[1] for level in self.levels if level.startswith("fuzz:")]


def read_table():
    rows = []
    row = None
    with open(TABLE, encoding="utf-8") as table:
        for number, text in enumerate(table, 1):
            text = text.rstrip("\n")
            if not text.strip() or text.startswith("#"):
                continue
            header = re.fullmatch(r"\[([\w.-]+)\]", text.strip())
            if header:
                row = Row(header.group(1), number)
                rows.append(row)
                continue
            key, sep, value = text.partition(":")
            if row is None or not sep or key.strip() not in ("file", "find", "plant", "levels", "why"):
                sys.exit(f"{TABLE}:{number}: expected '[name]' or 'file:', 'find:', 'plant:', "
                         f"'levels:', 'why:'")
            # One space after the colon belongs to the format; the rest is the text.
            row.fields[key.strip()] = value[1:] if value.startswith(" ") else value
    return rows


def matching_line(row, path):
    """The index of the one line of `path` holding the row's text."""
    with open(path, encoding="utf-8") as source:
        lines = source.read().split("\n")
    found = [i for i, line in enumerate(lines) if row.get("find") in line]
    if len(found) != 1:
        where = ", ".join(str(i + 1) for i in found) or "no line"
        return lines, None, f"'{row.get('find')}' is on {where} of {row.get('file')}, not one line"
    return lines, found[0], None


def copy_tree(scratch):
    """The tracked files of the worktree as they are now, modified ones too."""
    files = subprocess.run(["git", "-C", ROOT, "ls-files", "-z"], check=True,
                           capture_output=True).stdout.decode().split("\0")
    for name in filter(None, files):
        source = os.path.join(ROOT, name)
        if not os.path.isfile(source):
            continue
        target = os.path.join(scratch, name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        if not os.path.exists(target) or open(source, "rb").read() != open(target, "rb").read():
            shutil.copy2(source, target)


def run(command, cwd, log):
    with open(log, "w", encoding="utf-8") as out:
        result = subprocess.run(command, cwd=cwd, stdout=out, stderr=subprocess.STDOUT)
    return result.returncode, open(log, encoding="utf-8", errors="replace").read()


def failed_tests(output):
    """CTest's failed tests, with the GoogleTest cases of a suite run as one test."""
    names = re.findall(r"^\s*\d+ - (\S+) \(", output.split("The following tests FAILED:")[-1],
                       re.M) if "The following tests FAILED:" in output else []
    cases = sorted(set(re.findall(r"^\[  FAILED  \] ([\w/.]+)(?: \(|,|$)", output, re.M)))
    failed = names + [f"  {case}" for case in cases if "." in case and case not in names]
    shown = 6
    return failed[:shown] + ([f"... and {len(failed) - shown} more"] if len(failed) > shown else [])


class Scratch:
    def __init__(self, directory, jobs, fuzz_seconds):
        self.dir = directory
        self.build = os.path.join(directory, "build")
        self.fuzz_build = os.path.join(directory, "build-fuzz")
        self.logs = os.path.join(directory, "logs")
        self.jobs = jobs
        self.fuzz_seconds = fuzz_seconds
        os.makedirs(self.logs, exist_ok=True)

    def log(self, name):
        return os.path.join(self.logs, name + ".log")

    def build_host(self, tag):
        code, _ = run(["cmake", "--preset", "host", "-B", self.build], self.dir, self.log(tag + ".configure"))
        if code == 0:
            code, _ = run(["cmake", "--build", self.build, f"-j{self.jobs}"], self.dir, self.log(tag + ".build"))
        return code == 0

    def ctest(self, tag, selection):
        code, output = run(["ctest", "--test-dir", self.build, "--output-on-failure",
                            f"-j{self.jobs}"] + selection, self.dir, self.log(tag))
        return code == 0, failed_tests(output)

    def fuzz(self, tag, target):
        if not os.path.isdir(self.fuzz_build):
            code, _ = run(["cmake", "--preset", "fuzz", "-B", self.fuzz_build], self.dir,
                          self.log(tag + ".fuzz-configure"))
            if code != 0:
                return False, ["fuzz tree: configure failed"]
        code, _ = run(["cmake", "--build", self.fuzz_build, "--target", f"fuzz_{target}",
                       f"-j{self.jobs}"], self.dir, self.log(tag + ".fuzz-build"))
        if code != 0:
            return False, ["build"]
        work = tempfile.mkdtemp(dir=self.dir, prefix="corpus-")
        try:
            binary = os.path.join(self.fuzz_build, "tests", "fuzz", f"fuzz_{target}")
            seeds = os.path.join(self.dir, "tests", "fuzz", "corpus", target)
            env = dict(os.environ, ASAN_OPTIONS="detect_leaks=1")
            with open(self.log(tag), "w", encoding="utf-8") as out:
                result = subprocess.run([binary, f"-max_total_time={self.fuzz_seconds}",
                                         f"-artifact_prefix={work}/", work, seeds], cwd=work,
                                        env=env, stdout=out, stderr=subprocess.STDOUT)
        finally:
            shutil.rmtree(work, ignore_errors=True)
        if result.returncode == 0:
            return True, []
        output = open(self.log(tag), encoding="utf-8", errors="replace").read()
        reason = re.search(r"property broken: (.*)|ERROR: (\w+Sanitizer: [\w-]+)", output)
        detail = next((g for g in reason.groups() if g), "") if reason else "exit " + str(result.returncode)
        return False, [f"fuzz_{target} ({detail.strip()[:90]})"]

    def run_levels(self, tag, levels, fuzz_targets):
        """(passed, what failed) per level; the host tree must be built."""
        results = {}
        if "unit" in levels:
            # The formatting check would catch a planted line for its layout alone.
            results["unit"] = self.ctest(tag + ".unit", ["-L", "unit", "-E", "^clang_format$"])
        if "tsan" in levels:
            results["tsan"] = self.ctest(tag + ".tsan", ["-R", "^unit_tsan$"])
        if "jvm" in levels:
            results["jvm"] = self.ctest(tag + ".jvm", ["-R", r"^jvm\."])
        for target in fuzz_targets:
            results["fuzz:" + target] = self.fuzz(f"{tag}.fuzz-{target}", target)
        return results


def wanted_levels(row_levels, allowed):
    plain = [level for level in row_levels if level in allowed and level != "fuzz"]
    fuzz = [level.split(":", 1)[1] for level in row_levels
            if level.startswith("fuzz:") and "fuzz" in allowed]
    return plain, fuzz


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("rows", nargs="*", help="row names or shell patterns (default: all)")
    parser.add_argument("--levels", default=",".join(LEVELS),
                        help="levels to run at most, comma-separated (default: %(default)s)")
    parser.add_argument("--scratch", default=os.path.join(tempfile.gettempdir(), "redavivu-faults"))
    parser.add_argument("--fuzz-seconds", type=int, default=60)
    parser.add_argument("--list", action="store_true", help="list the rows and stop")
    args = parser.parse_args()
    allowed = set(args.levels.split(","))
    if not allowed <= set(LEVELS):
        sys.exit(f"--levels takes {', '.join(LEVELS)}")

    rows = read_table()
    if args.rows:
        rows = [row for row in rows if any(fnmatch.fnmatch(row.name, p) for p in args.rows)]
    if args.list:
        for row in rows:
            print(f"{row.name:32} {row.get('file')}  [{' '.join(row.levels)}]")
        return 0
    stale = [(row, problem) for row in rows
             for _, _, problem in [matching_line(row, os.path.join(ROOT, row.get("file")))] if problem]
    for row, problem in stale:
        print(f"row {row.name}: {problem}", file=sys.stderr)
    if stale:
        return 2

    jobs = os.environ.get("JOBS", str(min(6, os.cpu_count() or 1)))
    scratch = Scratch(os.path.abspath(args.scratch), jobs, args.fuzz_seconds)
    print(f"scratch copy in {scratch.dir}; logs in {scratch.logs}", flush=True)
    copy_tree(scratch.dir)
    if not scratch.build_host("baseline"):
        sys.exit(f"the unchanged copy does not build: {scratch.log('baseline.build')}")
    levels = sorted({level for row in rows for level in wanted_levels(row.levels, allowed)[0]})
    targets = sorted({t for row in rows for t in wanted_levels(row.levels, allowed)[1]})
    for level, (passed, failed) in scratch.run_levels("baseline", levels, targets).items():
        if not passed:
            sys.exit(f"level {level} fails on the unchanged copy: {', '.join(failed)}")

    survivors = []
    for row in rows:
        path = os.path.join(scratch.dir, row.get("file"))
        original = open(path, encoding="utf-8").read()
        lines, index, _ = matching_line(row, path)
        lines[index] = lines[index].replace(row.get("find"), row.get("plant"), 1)
        with open(path, "w", encoding="utf-8") as planted:
            planted.write("\n".join(lines))
        try:
            plain, fuzz = wanted_levels(row.levels, allowed)
            if not scratch.build_host(row.name):
                results = {"build": (False, ["build"])}
            else:
                results = scratch.run_levels(row.name, plain, fuzz)
        finally:
            with open(path, "w", encoding="utf-8") as restored:
                restored.write(original)
        caught = {level: failed for level, (passed, failed) in results.items() if not passed}
        ran = " ".join(results)
        if caught:
            print(f"{row.name}: caught by {' '.join(caught)} (ran {ran})", flush=True)
            for level, failed in caught.items():
                print(f"    {level}: " + "\n        ".join(failed or ["(failed)"]), flush=True)
        else:
            survivors.append(row.name)
            print(f"{row.name}: SURVIVED (ran {ran})", flush=True)
    scratch.build_host("restored")
    print(f"{len(rows) - len(survivors)} of {len(rows)} faults caught"
          + (f"; survived: {', '.join(survivors)}" if survivors else ""))
    return 1 if survivors else 0


if __name__ == "__main__":
    sys.exit(main())
