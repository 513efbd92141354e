"""What the module's tests share: the programs the module must agree with.

KNAPSACK_RS_BUILD names the CMake build directory holding knapsack-rs,
knapsack-rs-trace, knapsack-rs-convert and knapsack-rs-gen (build/ of the
repository by default).
"""
import os
import pathlib
import subprocess

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
BUILD = pathlib.Path(os.environ.get("KNAPSACK_RS_BUILD", ROOT / "build"))
EXAMPLES = ROOT / "examples"


class Programs:
    """The project's programs, run as a user would run them."""

    def __init__(self, build):
        self.build = build
        for name in ("knapsack-rs", "knapsack-rs-trace", "knapsack-rs-convert", "knapsack-rs-gen"):
            if not (build / name).exists():
                pytest.fail(f"{build / name} is missing: build the programs first (make)")

    def output(self, name, *args, cwd=None):
        done = subprocess.run(
            [str(self.build / name), *map(str, args)],
            capture_output=True, text=True, check=True, cwd=cwd,
        )
        return done.stdout

    def line(self, path, evaluations, seed):
        """The result line of knapsack-rs, without its newline."""
        return self.output("knapsack-rs", path, evaluations, seed).rstrip("\n")

    def trace_rows(self, path, evaluations, seed, *options, cwd=None):
        """The CSV rows of knapsack-rs-trace, as text fields."""
        text = self.output("knapsack-rs-trace", path, evaluations, seed, *options, cwd=cwd)
        lines = text.splitlines()
        assert lines[0] == "evaluation,fitness,profit,weight,feasible"
        return [line.split(",") for line in lines[1:]]


@pytest.fixture(scope="session")
def programs():
    return Programs(BUILD)


def write_instance(path, profits, weights, capacity):
    """An instance file in the format knapsack-rs reads."""
    path.write_text(
        f"{len(profits)}\n{' '.join(map(str, profits))}\n"
        f"{' '.join(map(str, weights))}\n{capacity}\n"
    )
    return path
