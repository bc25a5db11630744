#!/usr/bin/python3
"""Checks the winget manifests written for a built setup.

    check_winget.py MANIFEST_DIR SETUP_EXE [--schemas DIR] [--version V] [--arch A] [--exit-codes HEADER]

Reads the version, installer and default-locale files in MANIFEST_DIR and
validates each against its winget JSON schema when DIR exists (by default
shared/winget/1.10.0 beside the clone). Whether or not it can, it checks what
deployment relies on: the installer's SHA-256 is SETUP_EXE's, machine scope,
the setup's switches, the response to each of its exit codes, the uninstall
entry winget looks for, and one version in every file. Prints each problem
and exits 1; exits 0 when there is none.

Run it with /usr/bin/python3: Debian's python3-yaml and python3-jsonschema.
"""

import argparse
import hashlib
import os
import re
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import exit_codes  # noqa: E402
from assertions import Failures  # noqa: E402

MANIFEST_VERSION = "1.10.0"
KINDS = ("version", "installer", "defaultLocale")
DEFAULT_SCHEMAS = os.path.normpath(
    os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "shared", "winget", MANIFEST_VERSION))

# winget's response to each of the setup's exit codes, by their names in
# src/app (tests/exit_codes.py). Success needs none; ElevationRequired (740)
# has none that fits and must not be listed. Every other code must have one.
RETURN_RESPONSES = {
    "Cancelled": "cancelledByUser",
    "ProductRunning": "packageInUse",
    "BadDirectory": "invalidParameter",
    "Damaged": "contactSupport",
    "WriteFailed": "fileInUse",
    "RegistryFailed": "contactSupport",
    "BadCommandLine": "invalidParameter",
    "AnotherInstaller": "installInProgress",
}
UNLISTED = ("Installed", "ElevationRequired")
# /D= last: winget appends InstallLocation after the others, and the setup
# reads the rest of the line as the directory.
SWITCHES = {
    "Silent": "/S",
    "SilentWithProgress": "/S",
    "Log": '/LOG="<LOGPATH>"',
    "InstallLocation": "/D=<INSTALLPATH>",
}
INSTALL_MODES = {"interactive", "silent", "silentWithProgress"}
UNINSTALL_KEY = "Mertak2"
LOCALE_REQUIRED = ("PackageLocale", "Publisher", "PackageName", "License", "ShortDescription")


def sha256_of(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for piece in iter(lambda: f.read(1 << 16), b""):
            digest.update(piece)
    return digest.hexdigest().upper()


def load_manifests(folder, problems, yaml):
    """The files by ManifestType, each as (file name, first line, document)."""
    found = {}
    names = sorted(n for n in os.listdir(folder) if n.endswith(".yaml"))
    for name in names:
        path = os.path.join(folder, name)
        try:
            with open(path, "rb") as f:
                text = f.read().decode("utf-8")
            document = yaml.safe_load(text)
        except (OSError, UnicodeDecodeError, yaml.YAMLError) as e:
            problems.add(f"{name}: cannot be read as UTF-8 YAML: {e}")
            continue
        if not isinstance(document, dict):
            problems.add(f"{name}: is not a YAML mapping")
            continue
        kind = document.get("ManifestType")
        if kind not in KINDS:
            if kind != "locale":  # further locales are allowed and not checked
                problems.add(f"{name}: ManifestType {kind!r} is none of {', '.join(KINDS)}")
            continue
        if kind in found:
            problems.add(f"{name}: a second {kind} manifest beside {found[kind][0]}")
            continue
        found[kind] = (name, text.split("\n", 1)[0], document)
    for kind in KINDS:
        if kind not in found:
            problems.add(f"{folder}: no {kind} manifest among {names}")
    return found


def check_schemas(found, schemas, problems):
    if not os.path.isdir(schemas):
        print(f"winget schema check skipped: {schemas} not found")
        return
    try:
        import json
        import jsonschema
    except ImportError:
        problems.add(f"{schemas}: python3-jsonschema is missing (scripts/setup.sh installs it)")
        return
    for kind, (name, _, document) in found.items():
        path = os.path.join(schemas, f"manifest.{kind}.{MANIFEST_VERSION}.json")
        try:
            with open(path, encoding="utf-8") as f:
                schema = json.load(f)
        except (OSError, ValueError) as e:
            problems.add(f"{name}: schema {path} unreadable: {e}")
            continue
        validator = jsonschema.Draft7Validator(schema)
        for error in sorted(validator.iter_errors(document), key=lambda e: list(map(str, e.absolute_path))):
            where = "/".join(map(str, error.absolute_path)) or "(top)"
            problems.add(f"{name}: schema: {where}: {error.message}")


def check_common(found, problems, version):
    """Header, format and the one identifier and version of all three files."""
    if not found:
        return
    for kind, (name, first_line, document) in found.items():
        header = f"# yaml-language-server: $schema=https://aka.ms/winget-manifest.{kind}.{MANIFEST_VERSION}.schema.json"
        if first_line.rstrip("\r") != header:
            problems.add(f"{name}: first line is {first_line!r}, not {header!r}")
        if document.get("ManifestVersion") != MANIFEST_VERSION:
            problems.add(f"{name}: ManifestVersion is {document.get('ManifestVersion')!r}, not {MANIFEST_VERSION!r}")
    for field in ("PackageIdentifier", "PackageVersion"):
        values = {name: document.get(field) for name, _, document in found.values()}
        if len(set(map(repr, values.values()))) > 1:
            problems.add(f"{field}: differs between the files: " +
                         ", ".join(f"{n} {v!r}" for n, v in sorted(values.items())))
    versions = [document.get("PackageVersion") for _, _, document in found.values()]
    if version is not None and any(v != version for v in versions):
        problems.add(f"PackageVersion: {versions[0]!r}, not the version {version!r} built")
    if not all(isinstance(v, str) and v for v in versions):
        problems.add(f"PackageVersion: {versions[0]!r} is not a text")
    if "version" in found and "defaultLocale" in found:
        default = found["version"][2].get("DefaultLocale")
        locale = found["defaultLocale"][2].get("PackageLocale")
        if default != locale:
            problems.add(f"DefaultLocale: {default!r} in the version file, PackageLocale {locale!r} in the locale file")


def expect(problems, where, field, actual, wanted):
    problems.check(actual == wanted, f"{where}: {field} is {actual!r}, not {wanted!r}")


def expected_responses(codes, problems):
    """{exit code: winget response} for the setup's codes (name: value); a
    code with no response, or a response for a code the setup lacks, is a
    problem of this checker."""
    for name, value in sorted(codes.items(), key=lambda item: item[1]):
        problems.check(name in RETURN_RESPONSES or name in UNLISTED,
                       f"exit code {value} ({name}): check_winget.py has no winget response for it")
    for name in RETURN_RESPONSES:
        problems.check(name in codes, f"exit code {name}: check_winget.py gives a response, the setup has no such code")
    return {codes[name]: (name, response) for name, response in RETURN_RESPONSES.items() if name in codes}


def check_return_codes(name, codes, problems, responses):
    if not isinstance(codes, list):
        problems.add(f"{name}: ExpectedReturnCodes is {codes!r}, not a list")
        return
    listed = {}
    for entry in codes:
        if not isinstance(entry, dict):
            problems.add(f"{name}: ExpectedReturnCodes entry {entry!r} is not a mapping")
            continue
        code = entry.get("InstallerReturnCode")
        if code in listed:
            problems.add(f"{name}: ExpectedReturnCodes lists {code!r} twice")
        listed[code] = entry.get("ReturnResponse")
    for code, (code_name, response) in responses.items():
        if code not in listed:
            problems.add(f"{name}: ExpectedReturnCodes lacks exit code {code} ({code_name}: {response})")
        elif listed[code] != response:
            problems.add(f"{name}: ExpectedReturnCodes gives exit code {code} {listed[code]!r}, not {response!r}")
    for code in listed:
        if code not in responses:
            problems.add(f"{name}: ExpectedReturnCodes lists {code!r} as {listed[code]!r}, which the setup's "
                               "exit codes do not have a fitting response for")


def check_installer(found, setup_exe, arch, problems, responses):
    name, _, root = found["installer"]
    installers = root.get("Installers")
    if not isinstance(installers, list) or not installers or not all(isinstance(i, dict) for i in installers):
        problems.add(f"{name}: Installers is {installers!r}, not a list of installers")
        return
    chosen = [i for i in installers if arch is None or i.get("Architecture") == arch]
    if not chosen:
        problems.add(f"{name}: no installer for architecture {arch!r} among "
                           f"{[i.get('Architecture') for i in installers]}")
    try:
        setup_sha = sha256_of(setup_exe)
    except OSError as e:
        problems.add(f"{setup_exe}: cannot be read: {e}")
        setup_sha = None
    version = root.get("PackageVersion")
    for installer in chosen:
        where = f"{name} [{installer.get('Architecture')}]"

        def value(field):
            # A field of the installer, else the one at the file's root.
            return installer[field] if field in installer else root.get(field)

        sha = value("InstallerSha256")
        if setup_sha is not None and (not isinstance(sha, str) or sha.upper() != setup_sha):
            problems.add(f"{where}: InstallerSha256 {sha!r} does not match {os.path.basename(setup_exe)} ({setup_sha})")
        url = value("InstallerUrl")
        if not isinstance(url, str) or not re.match(r"(?i)https://[^/\s]", url):
            problems.add(f"{where}: InstallerUrl {url!r} is not an https address")
        expect(problems, where, "InstallerType", value("InstallerType"), "exe")
        expect(problems, where, "Scope", value("Scope"), "machine")
        expect(problems, where, "ElevationRequirement", value("ElevationRequirement"), "elevationRequired")
        expect(problems, where, "UpgradeBehavior", value("UpgradeBehavior"), "install")
        modes = value("InstallModes")
        if not isinstance(modes, list) or set(modes) != INSTALL_MODES:
            problems.add(f"{where}: InstallModes is {modes!r}, not {sorted(INSTALL_MODES)}")
        switches = value("InstallerSwitches")
        if not isinstance(switches, dict):
            problems.add(f"{where}: InstallerSwitches is {switches!r}, not a mapping")
        else:
            for switch, wanted in SWITCHES.items():
                expect(problems, where, f"InstallerSwitches {switch}", switches.get(switch), wanted)
            for extra in sorted(set(switches) - set(SWITCHES)):
                problems.add(f"{where}: InstallerSwitches {extra} {switches[extra]!r}: the setup takes no other switch")
        check_return_codes(where, value("ExpectedReturnCodes"), problems, responses)
        entries = value("AppsAndFeaturesEntries")
        entries = entries if isinstance(entries, list) else []
        ours = [e for e in entries if isinstance(e, dict) and e.get("ProductCode") == UNINSTALL_KEY]
        if not ours:
            problems.add(f"{where}: AppsAndFeaturesEntries has no entry with ProductCode {UNINSTALL_KEY!r}: {entries!r}")
        for entry in ours:
            expect(problems, where, "AppsAndFeaturesEntries DisplayVersion", entry.get("DisplayVersion"), version)
            if "InstallerType" in entry:
                expect(problems, where, "AppsAndFeaturesEntries InstallerType", entry.get("InstallerType"), "exe")


def check_locale(found, problems):
    name, _, document = found["defaultLocale"]
    for field in LOCALE_REQUIRED:
        if not isinstance(document.get(field), str) or not document.get(field).strip():
            problems.add(f"{name}: {field} is missing or empty")
    url = document.get("PublisherUrl")
    if url is not None and (not isinstance(url, str) or not re.match(r"(?i)https?://[^/\s]", url)):
        problems.add(f"{name}: PublisherUrl {url!r} is not a web address")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("manifest_dir")
    parser.add_argument("setup_exe")
    parser.add_argument("--schemas", default=DEFAULT_SCHEMAS, help="folder of the winget JSON schemas")
    parser.add_argument("--version", help="the version that was built")
    parser.add_argument("--arch", choices=("x86", "x64"), help="check the installer of this architecture only")
    parser.add_argument("--exit-codes", default=exit_codes.HEADER, metavar="HEADER",
                        help="the header of the setup's exit codes (by default the source tree's)")
    args = parser.parse_args()

    try:
        import yaml
    except ImportError:
        print("check_winget: python3-yaml is missing (scripts/setup.sh installs it)", file=sys.stderr)
        return 1
    if not os.path.isdir(args.manifest_dir):
        print(f"check_winget: {args.manifest_dir}: no such folder", file=sys.stderr)
        return 1

    try:
        codes = exit_codes.read(args.exit_codes)
    except (OSError, UnicodeDecodeError, RuntimeError) as e:
        print(f"check_winget: the setup's exit codes: {e}", file=sys.stderr)
        return 1
    problems = Failures()
    responses = expected_responses(codes, problems)
    found = load_manifests(args.manifest_dir, problems, yaml)
    check_schemas(found, args.schemas, problems)
    check_common(found, problems, args.version)
    if "installer" in found:
        check_installer(found, args.setup_exe, args.arch, problems, responses)
    if "defaultLocale" in found:
        check_locale(found, problems)

    if problems.report(sys.stderr, prefix="check_winget: "):
        print(f"check_winget: {len(problems.messages)} problem(s) in {args.manifest_dir}", file=sys.stderr)
        return 1
    version = found["version"][2].get("PackageVersion")
    print(f"check_winget: {args.manifest_dir}: {found['version'][2].get('PackageIdentifier')} {version} "
          f"matches {os.path.basename(args.setup_exe)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
