"""Runs a command that writes no report of its own and writes one for it: a single JUnit case that
passes when the command exits 0 and fails with the end of its output otherwise.

usage: junit-run.py REPORT NAME -- COMMAND...
"""
import subprocess
import sys
import time
from xml.sax.saxutils import escape, quoteattr

TAIL_LINES = 80


def main(argv) -> int:
    if len(argv) < 4 or argv[2] != "--":
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    report, name, command = argv[0], argv[1], argv[3:]
    started = time.monotonic()
    try:
        run = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, errors="replace")
        output, status = run.stdout, run.returncode
    except OSError as error:
        output, status = f"{command[0]}: {error}\n", 127
    sys.stdout.write(output)
    lines = [f'<testsuite name={quoteattr(name)} tests="1" failures="{int(status != 0)}">',
             f'  <testcase classname={quoteattr(name)} name={quoteattr(name)} time="{time.monotonic() - started:.3f}">']
    if status != 0:
        tail = "\n".join(output.splitlines()[-TAIL_LINES:])
        lines.append(f'    <failure message={quoteattr(f"exited with {status}")}>{escape(tail)}</failure>')
    lines += ["  </testcase>", "</testsuite>"]
    with open(report, "w") as out:
        out.write('<?xml version="1.0" encoding="UTF-8"?>\n' + "\n".join(lines) + "\n")
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
