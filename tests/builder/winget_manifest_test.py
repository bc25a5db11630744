#!/usr/bin/python3
"""The winget manifests written for a file, read back with PyYAML and judged
by check_winget.py: a good set passes, and each fault is named.

    winget_manifest_test.py --writer PATH --schemas DIR
"""

import argparse
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import yaml

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(HERE, ".."))
import exit_codes  # noqa: E402

CHECKER = os.path.join(HERE, "check_winget.py")
URL = "https://download.kelvo.example/1.2.3/kelvo_setup.exe"
options = None  # writer, schemas


def run(command):
    return subprocess.run(command, capture_output=True, text=True, timeout=120)


class Manifests(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="kelvo-winget-")
        self.addCleanup(shutil.rmtree, self.dir)
        self.setup = os.path.join(self.dir, "kelvo_setup.exe")
        data = b"MZ" + bytes(range(256)) * 40
        with open(self.setup, "wb") as f:
            f.write(data)
        self.setup_sha = hashlib.sha256(data).hexdigest().upper()
        self.out = os.path.join(self.dir, "manifests")
        os.mkdir(self.out)

    def write(self, version="1.2.3", arch="x64", url=URL, texts=None, out=None):
        command = [options.writer, out or self.out, self.setup, version, arch, url]
        if texts is not None:
            path = os.path.join(self.dir, "texts.txt")
            with open(path, "w") as f:
                for field, text in texts.items():
                    f.write(f"{field} {text.encode('utf-8').hex()}\n")
            command.append(path)
        return run(command)

    def check(self, *extra, setup=None, schemas=None):
        return run([sys.executable, CHECKER, self.out, setup or self.setup,
                    "--schemas", schemas or options.schemas, *extra])

    def file(self, kind):
        suffix = {"version": "Kelvo.Kelvo.yaml", "installer": "Kelvo.Kelvo.installer.yaml",
                  "defaultLocale": "Kelvo.Kelvo.locale.zh-CN.yaml"}[kind]
        return os.path.join(self.out, suffix)

    def load(self, kind):
        with open(self.file(kind), encoding="utf-8") as f:
            return yaml.safe_load(f)

    def edit(self, kind, old, new):
        with open(self.file(kind), encoding="utf-8") as f:
            text = f.read()
        self.assertIn(old, text)
        with open(self.file(kind), "w", encoding="utf-8") as f:
            f.write(text.replace(old, new, 1))

    def assertWritten(self, **kwargs):
        result = self.write(**kwargs)
        self.assertEqual(result.returncode, 0, result.stderr)

    def assertFails(self, result, *fragments):
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        for fragment in fragments:
            self.assertIn(fragment, result.stderr)

    def test_written_manifests_pass(self):
        self.assertWritten()
        result = self.check("--version", "1.2.3", "--arch", "x64")
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        skipped = f"winget schema check skipped: {options.schemas} not found"
        self.assertEqual(skipped in result.stdout, not os.path.isdir(options.schemas), result.stdout)

        installer = self.load("installer")
        self.assertEqual(installer["PackageVersion"], "1.2.3")
        self.assertEqual(installer["Installers"], [{
            "Architecture": "x64", "InstallerUrl": URL,
            "InstallerSha256": self.setup_sha}])
        self.assertEqual(installer["InstallerSwitches"]["Log"], '/LOG="<LOGPATH>"')
        self.assertEqual(self.load("version")["DefaultLocale"], "zh-CN")
        self.assertEqual(self.load("defaultLocale")["PublisherUrl"], "https://www.kelvo.example")

    def test_a_version_like_a_number_stays_a_text(self):
        self.assertWritten(version="1.10")
        self.assertEqual(self.load("version")["PackageVersion"], "1.10")
        self.assertEqual(self.load("installer")["AppsAndFeaturesEntries"][0]["DisplayVersion"], "1.10")
        result = self.check("--version", "1.10")
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_another_setup_fails_on_its_hash(self):
        self.assertWritten()
        other = os.path.join(self.dir, "other.exe")
        with open(other, "wb") as f:
            f.write(b"MZ changed")
        self.assertFails(self.check(setup=other), "InstallerSha256", "does not match other.exe")
        self.assertFails(self.check(setup=os.path.join(self.dir, "absent.exe")), "absent.exe: cannot be read")

    def test_each_fault_is_named(self):
        cases = [
            ("required field missing", "defaultLocale", 'PackageName: "Kelvo"\n', "", "PackageName is missing"),
            ("hash missing", "installer", "    InstallerSha256:", "    Nothing:", "InstallerSha256 None"),
            ("user scope", "installer", 'Scope: "machine"', 'Scope: "user"', "Scope is 'user'"),
            ("wrong response", "installer", 'InstallerReturnCode: 2\n    ReturnResponse: "packageInUse"',
             'InstallerReturnCode: 2\n    ReturnResponse: "fileInUse"', "gives exit code 2 'fileInUse'"),
            ("code left out", "installer", '  - InstallerReturnCode: 8\n    ReturnResponse: "installInProgress"\n',
             "", "lacks exit code 8"),
            ("740 listed", "installer", "ExpectedReturnCodes:\n",
             'ExpectedReturnCodes:\n  - InstallerReturnCode: 740\n    ReturnResponse: "blockedByPolicy"\n',
             "lists 740 as 'blockedByPolicy'"),
            ("log path unquoted", "installer", r'Log: "/LOG=\"<LOGPATH>\""', 'Log: "/LOG=<LOGPATH>"',
             "InstallerSwitches Log is '/LOG=<LOGPATH>'"),
            ("a switch the setup lacks", "installer", "InstallerSwitches:\n",
             'InstallerSwitches:\n  Custom: "/NOAUTOSTART /X"\n', "InstallerSwitches Custom"),
            ("another uninstall key", "installer", 'ProductCode: "Mertak2"', 'ProductCode: "Kelvo"',
             "no entry with ProductCode 'Mertak2'"),
            ("entry of another version", "installer", 'DisplayVersion: "1.2.3"', 'DisplayVersion: "1.2.4"',
             "DisplayVersion is '1.2.4', not '1.2.3'"),
            ("versions differ", "defaultLocale", 'PackageVersion: "1.2.3"', 'PackageVersion: "1.2.4"',
             "PackageVersion: differs between the files"),
            ("no schema comment", "version", "# yaml-language-server", "# language server", "first line is"),
            ("not YAML", "installer", 'Scope: "machine"', 'Scope: "machine', "cannot be read as UTF-8 YAML"),
        ]
        for name, kind, old, new, fragment in cases:
            with self.subTest(name):
                self.assertWritten()
                self.edit(kind, old, new)
                self.assertFails(self.check(), fragment)

    def test_schema_names_a_missing_required_field(self):
        if not os.path.isdir(options.schemas):
            self.skipTest(f"{options.schemas} not found")
        self.assertWritten()
        self.edit("defaultLocale", 'PackageName: "Kelvo"\n', "")
        self.assertFails(self.check(), "schema: (top): 'PackageName' is a required property")
        # One only the schema knows: the licence's shortest length.
        self.assertWritten()
        self.edit("defaultLocale", 'License: "Proprietary"', 'License: "MI"')
        self.assertFails(self.check(), "schema: License: 'MI' is too short")

    def test_version_and_architecture_asked_for(self):
        self.assertWritten()
        self.assertFails(self.check("--version", "1.2.4"), "not the version '1.2.4' built")
        self.assertFails(self.check("--arch", "x86"), "no installer for architecture 'x86'")
        self.assertWritten(arch="x86")
        result = self.check("--arch", "x86")
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_without_schemas_the_rest_is_still_checked(self):
        self.assertWritten()
        absent = os.path.join(self.dir, "no-schemas")
        result = self.check(schemas=absent)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertIn(f"winget schema check skipped: {absent} not found", result.stdout)
        self.edit("installer", 'Scope: "machine"', 'Scope: "user"')
        self.assertFails(self.check(schemas=absent), "Scope is 'user'")

    def test_every_exit_code_of_the_setup_has_a_response(self):
        """The setup's codes are read from its header: one added there without
        a winget response, or one gone that the checker still answers, fails
        the check by its name."""
        self.assertWritten()

        def header(codes):
            path = os.path.join(self.dir, "ExitCodes.h")
            with open(path, "w") as f:
                f.write("enum ExitCode : int {\n" +
                        "".join(f"    kExit{name} = {value},\n" for name, value in codes.items()) + "};\n")
            return path

        result = self.check("--exit-codes", header(exit_codes.CODES))
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertFails(self.check("--exit-codes", header(dict(exit_codes.CODES, DiskFull=9))),
                         "exit code 9 (DiskFull): check_winget.py has no winget response for it")
        fewer = {name: value for name, value in exit_codes.CODES.items() if name != "Damaged"}
        self.assertFails(self.check("--exit-codes", header(fewer)),
                         "exit code Damaged: check_winget.py gives a response, the setup has no such code")
        self.assertFails(self.check("--exit-codes", os.path.join(self.dir, "absent.h")),
                         "the setup's exit codes", "absent.h")

    def test_missing_files_are_named(self):
        self.assertWritten()
        os.remove(self.file("defaultLocale"))
        self.assertFails(self.check(), "no defaultLocale manifest")

    def test_texts_read_back_as_written(self):
        texts = {
            "publisher": 'Kelvo "Labs": #1 \\ \'quoted\'',
            "packageName": "- [Kelvo] {x}: & *y !z | > % @ `",
            "license": "专有软件 — ©2024 Kelvo #注释",
            "shortDescription": "Kelvo 软件\u2028第二行 \ufeff 😀 ... --- ? x: y",
            "displayName": "Kelvo: 安装",
            "publisherUrl": "https://www.kelvo.example/a?b=c&d='e'#frag",
        }
        self.assertWritten(texts=texts)
        locale = self.load("defaultLocale")
        for field in ("publisher", "packageName", "license", "shortDescription", "publisherUrl"):
            key = field[0].upper() + field[1:]
            self.assertEqual(locale[key], texts[field], field)
        entry = self.load("installer")["AppsAndFeaturesEntries"][0]
        self.assertEqual(entry["DisplayName"], texts["displayName"])
        self.assertEqual(entry["Publisher"], texts["publisher"])
        result = self.check()
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_writer_refuses_a_bad_release_and_writes_nothing(self):
        cases = [
            ("http address", {"url": "http://download.kelvo.example/s.exe"}, "installerUrl"),
            ("empty version", {"version": ""}, "packageVersion"),
            ("arm64", {"arch": "arm64"}, "architecture"),
        ]
        for name, change, fragment in cases:
            with self.subTest(name):
                result = self.write(**change)
                self.assertEqual(result.returncode, 1, name)
                self.assertIn(fragment, result.stderr)
                self.assertEqual(os.listdir(self.out), [])


def main():
    global options
    parser = argparse.ArgumentParser()
    parser.add_argument("--writer", required=True)
    parser.add_argument("--schemas", required=True)
    options, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
