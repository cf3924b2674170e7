"""Shared helpers of the module's tests: velmorin-cli to compare with.

CTest runs these with PYTHONPATH at the built module and VELMORIN_CLI naming
the built velmorin-cli (python/CMakeLists.txt).
"""

import os
import subprocess

import pytest


class Cli:
    def __init__(self, path):
        self.path = path

    def run(self, *words, check=True):
        """velmorin-cli with `words`: (status, stdout bytes, stderr text)."""
        done = subprocess.run(
            [self.path, *words],
            capture_output=True,
            timeout=60,
            env=dict(os.environ, LC_ALL="C.UTF-8"),
        )
        if check and done.returncode != 0:
            raise AssertionError("velmorin-cli %s: %s" % (" ".join(words), done.stderr.decode()))
        return done.returncode, done.stdout, done.stderr.decode()

    def text(self, *words):
        return self.run(*words)[1].decode()

    def refusal(self, *words):
        """The one line velmorin-cli refuses `words` with, without its prefix."""
        status, out, err = self.run(*words, check=False)
        assert status == 2, (words, status, err)
        assert out == b""
        assert err.startswith("velmorin-cli: ") and err.endswith("\n") and err.count("\n") == 1
        return err[len("velmorin-cli: ") : -1]


@pytest.fixture(scope="session")
def cli():
    path = os.environ.get("VELMORIN_CLI")
    if not path:
        pytest.fail("VELMORIN_CLI names no velmorin-cli to compare with")
    return Cli(path)
