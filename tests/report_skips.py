#!/usr/bin/env python3
"""The tests a ctest run skipped, one line each with its reason.

    report_skips.py JUNIT_FILE [PASS_NAME]

JUNIT_FILE is what `ctest --output-junit` wrote. The reason is the test's
own: the last "SKIPPED: ..." line of a real run (tests/harness.sh's skip),
the message of a GoogleTest skip, else what ctest says of it.
"""
import sys
import xml.etree.ElementTree as ET


def reason(output, message):
    lines = [line.strip() for line in (output or "").splitlines()]
    said = [line[len("SKIPPED:"):].strip() for line in lines if line.startswith("SKIPPED:")]
    if said:
        return said[-1]
    # GoogleTest: "FILE:LINE: Skipped", then the message, up to a blank line
    for i, line in enumerate(lines):
        if line.endswith(": Skipped") or line == "Skipped":
            text = []
            for following in lines[i + 1:]:
                if not following or following.startswith("[  SKIPPED ]"):
                    break
                text.append(following)
            if text:
                return " ".join(text)
    return message or "no reason given"


def main():
    if len(sys.argv) not in (2, 3):
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    title = sys.argv[2] if len(sys.argv) == 3 else "this pass"
    try:
        suite = ET.parse(sys.argv[1]).getroot()
    except (OSError, ET.ParseError) as e:
        print(f"report_skips.py: cannot read {sys.argv[1]}: {e}", file=sys.stderr)
        return 1
    skipped = []
    for case in suite.iter("testcase"):
        node = case.find("skipped")
        # Not run for another cause (no such executable, a failed fixture)
        # is a failure, which ctest reports itself.
        if node is None or not (node.get("message") or "").startswith(("SKIP_", "Disabled")):
            continue
        out = case.find("system-out")
        skipped.append((case.get("name"), reason(out.text if out is not None else "", node.get("message"))))
    if not skipped:
        print(f"Skipped in {title}: none")
        return 0
    print(f"Skipped in {title}: {len(skipped)}")
    for name, why in skipped:
        print(f"  {name}: {why}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
