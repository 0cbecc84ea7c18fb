"""Sums the JUnit reports of the named suites into one closing line.

usage: junit-summary.py DIR SUITE...

Each SUITE must have written DIR/SUITE.xml; DIR/SUITE.exit, when present, holds the exit status of the
suite's command. The closing line reads "N passed, N failed[, N skipped]" and, when anything failed,
"; failing: SUITE (why), ..." naming each suite that failed. A report that is missing, unreadable or
holds no test case fails its suite, and so does a non-zero exit that no failed case accounts for.
Cases are counted as ctest counts them: "notrun" (a missing executable, a failed fixture) is a failure
unless ctest skipped it on purpose (SKIP_REGULAR_EXPRESSION, SKIP_RETURN_CODE); errors are failures.
Exits non-zero when anything failed or nothing passed.
"""
import os
import sys
import xml.etree.ElementTree as ET


def outcome(case: ET.Element) -> str:
    """'passed', 'failed' or 'skipped' for one testcase element."""
    if case.find("failure") is not None or case.find("error") is not None:
        return "failed"
    status = case.get("status", "")
    if status == "fail":
        return "failed"
    skipped = case.find("skipped")
    if status == "notrun":
        message = skipped.get("message", "") if skipped is not None else ""
        return "skipped" if message.startswith("SKIP_") else "failed"
    if skipped is not None or status == "disabled":
        return "skipped"
    return "passed"


def reason(case: ET.Element) -> str:
    """Why a case was skipped or not run: ctest's message, or the line GoogleTest printed above
    "[  SKIPPED ]"; empty when the runner gave none (Vitest names the reason in the case)."""
    element = case.find("skipped")
    message = (element.get("message", "") if element is not None else "") or (case.get("status") or "")
    lines = [line.strip() for line in (case.findtext("system-out") or "").splitlines() if line.strip()]
    for index, line in enumerate(lines):
        if line.startswith("[  SKIPPED ]") and index > 0:
            return lines[index - 1]
    if message in ("", "run"):
        return ""
    if case.get("status") == "notrun" and lines:
        return lines[0] if lines[0].startswith(message) else f"{message}: {lines[0]}"
    return message


def exit_status(directory: str, suite: str):
    try:
        with open(os.path.join(directory, f"{suite}.exit")) as status:
            return int(status.read().strip())
    except (OSError, ValueError):
        return None


def summarize(directory: str, suites):
    """(passed, failed, skipped, failing suites with why, skipped cases with why)."""
    passed = failed = skipped = 0
    failing = []
    skips = []
    for suite in suites:
        path = os.path.join(directory, f"{suite}.xml")
        status = exit_status(directory, suite)
        try:
            root = ET.parse(path).getroot()
        except FileNotFoundError:
            failed += 1
            failing.append((suite, "no report" if status is None else f"no report, exited with {status}"))
            continue
        except (OSError, ET.ParseError) as error:
            failed += 1
            failing.append((suite, f"unreadable report: {error}"))
            continue
        counts = {"passed": 0, "failed": 0, "skipped": 0}
        not_run = []
        for case in root.iter("testcase"):
            kind = outcome(case)
            counts[kind] += 1
            name = case.get("name", "?")
            if kind == "skipped":
                skips.append((suite, name, reason(case)))
            elif kind == "failed" and case.get("status") == "notrun":
                not_run.append(f"{name} ({reason(case)})")
        passed += counts["passed"]
        skipped += counts["skipped"]
        if sum(counts.values()) == 0:
            failed += 1
            failing.append((suite, "no tests"))
        elif counts["failed"]:
            failed += counts["failed"]
            why = f"{counts['failed']} failed"
            if not_run:
                why += f"; not run: {', '.join(not_run)}"
            failing.append((suite, why))
        elif status:
            failed += 1
            failing.append((suite, f"exited with {status}"))
    return passed, failed, skipped, failing, skips


def main(argv) -> int:
    if len(argv) < 2:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    passed, failed, skipped, failing, skips = summarize(argv[0], argv[1:])
    for suite, name, why in skips:
        print(f"skipped in {suite}: {name}" + (f" ({why})" if why else ""))
    line = f"{passed} passed, {failed} failed"
    if skipped:
        line += f", {skipped} skipped"
    if failing:
        line += "; failing: " + ", ".join(f"{suite} ({why})" for suite, why in failing)
    print(line)
    return 1 if failed or passed == 0 else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
