#!/usr/bin/env python3
"""The Python wheels and the npm package of the libraries, and their checks.

    make_packages.py wheel --binding DIR --license FILE --out DIR LIBRARY...
    make_packages.py npm [--npm NPM] --binding DIR --license FILE --out DIR [--all] LIBRARY...
    make_packages.py check-wheel [--version V] [--same LIBRARY]... WHEEL|FOLDER...
    make_packages.py check-npm [--version V] [--koffi V] [--all] [--same LIBRARY]... TARBALL
    make_packages.py check-pip --find-links DIR

Everything that differs by platform comes from the libraries themselves:
their machine (the PE or ELF header) gives the wheel's platform and the npm
package's folder (process.platform-process.arch, the folder the Node.js module
loads from), and a Linux library's version needs give the oldest glibc it
runs on, hence its manylinux tag. A Linux library goes into a package under
its soname, the name the modules load.

wheel: one wheel per platform of the libraries given (both libraries, the
Python module of DIR as the package corvanelumedra, its py.typed), built by
setuptools (python3 -m build --no-isolation, no network) into --out, where
it replaces an earlier wheel of that platform; dated SOURCE_DATE_EPOCH, if
set, so that the same inputs give the same bytes (npm dates every entry alike).
npm: one tarball (npm pack) holding the Node.js module of DIR and the
libraries given, one folder per platform; --all: every platform there is.
check-wheel: a wheel's name, tags, metadata and RECORD (every file listed
once, with its size and SHA-256), its package's files, the libraries' machine
against the tag. check-npm: the tarball holds what package.json's "files"
name and nothing else, each platform folder the two libraries of that
platform. --same: the packaged libraries are these files, byte for byte.
check-pip: pip install --platform picks, for each platform tag of a wheel in
DIR and for each Windows tag, exactly the wheel of that tag (or nothing when
there is none), and its target folder holds that platform's libraries.
Exit status 1 on any failure, each said on a line of its own.
"""
import argparse
import base64
import csv
import hashlib
import io
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tarfile
import tempfile
import zipfile

LIBRARIES = ("Corvane", "Lumedra")
# (format, machine) -> wheel platform, Node.js folder, Linux architecture name.
PE_MACHINES = {0x14C: ("win32", "win32-ia32"), 0x8664: ("win_amd64", "win32-x64"), 0xAA64: ("win_arm64", "win32-arm64")}
ELF_MACHINES = {62: ("x86_64", "linux-x64"), 183: ("aarch64", "linux-arm64")}
# The first glibc a manylinux tag names on each architecture (PEP 600: the
# tags pip generates go no lower).
MANYLINUX_FLOOR = {"x86_64": (2, 5), "aarch64": (2, 17)}
# What a manylinux wheel's libraries may need besides glibc's own (PEP 600).
MANYLINUX_LIBRARIES = re.compile(
    r"^(libc\.so\.6|libm\.so\.6|libdl\.so\.2|libpthread\.so\.0|librt\.so\.1|libgcc_s\.so\.1"
    r"|ld-linux[-.a-z0-9_]*\.so\.[12])$")


WHEEL_NAME = re.compile(r"corvanelumedra-([^-]+)-py3-none-([a-z0-9_]+)\.whl")


class Failed(Exception):
    pass


def platform_folder(wheel_platform):
    """The Node.js folder of the machine that a wheel platform names, or None."""
    for wheel, node in PE_MACHINES.values():
        if wheel_platform == wheel:
            return node
    for arch, node in ELF_MACHINES.values():
        if re.fullmatch(rf"manylinux_\d+_\d+_{arch}", wheel_platform):
            return node
    return None


def elf_facts(data, path):
    """(machine, soname, needed libraries, glibc versions needed) of an ELF shared library."""
    if data[4] not in (1, 2) or data[5] != 1:
        raise Failed(f"{path}: not a little-endian ELF file")
    wide = data[4] == 2
    machine, = struct.unpack_from("<H", data, 18)
    if wide:
        shoff, = struct.unpack_from("<Q", data, 0x28)
        shentsize, shnum = struct.unpack_from("<HH", data, 0x3A)
    else:
        shoff, = struct.unpack_from("<I", data, 0x20)
        shentsize, shnum = struct.unpack_from("<HH", data, 0x2E)
    sections = []
    for i in range(shnum):
        at = shoff + i * shentsize
        if wide:
            _, kind, _, _, offset, size, link = struct.unpack_from("<IIQQQQI", data, at)
        else:
            _, kind, _, _, offset, size, link = struct.unpack_from("<IIIIIII", data, at)
        sections.append((kind, offset, size, link))

    def string(table, at):
        start = sections[table][1] + at
        return data[start:data.index(b"\0", start)].decode()

    soname, needed, glibc = None, [], set()
    for kind, offset, size, link in sections:
        if kind == 6:  # SHT_DYNAMIC
            entry = 16 if wide else 8
            for at in range(offset, offset + size, entry):
                tag, value = struct.unpack_from("<qQ" if wide else "<iI", data, at)
                if tag == 1:
                    needed.append(string(link, value))
                elif tag == 14:
                    soname = string(link, value)
        elif kind == 0x6FFFFFFE:  # SHT_GNU_verneed
            at = offset
            while True:
                _, count, _, aux, following = struct.unpack_from("<HHIII", data, at)
                entry = at + aux
                for _ in range(count):
                    _, _, _, name, next_aux = struct.unpack_from("<IHHII", data, entry)
                    version = re.fullmatch(r"GLIBC_(\d+)\.(\d+)(?:\.\d+)?", string(link, name))
                    if version:
                        glibc.add((int(version[1]), int(version[2])))
                    entry += next_aux
                if not following:
                    break
                at += following
    return machine, soname, needed, glibc


def library_facts(path, data=None):
    """What packages a library: {"library", "name" (the file name in a
    package), "wheel" (the wheel platform of this library alone), "node"
    (the Node.js folder, one per machine)}; a Linux library also "arch" and
    "glibc", the oldest glibc it runs on."""
    if data is None:
        with open(path, "rb") as file:
            data = file.read()
    if data[:2] == b"MZ":
        pe, = struct.unpack_from("<I", data, 0x3C)
        machine, = struct.unpack_from("<H", data, pe + 4)
        if data[pe:pe + 4] != b"PE\0\0" or machine not in PE_MACHINES:
            raise Failed(f"{path}: no PE image of a known machine")
        name = os.path.basename(path)
        wheel, node = PE_MACHINES[machine]
    elif data[:4] == b"\x7fELF":
        machine, soname, needed, glibc = elf_facts(data, path)
        if machine not in ELF_MACHINES:
            raise Failed(f"{path}: ELF machine {machine} is none this knows")
        if not soname:
            raise Failed(f"{path}: no soname")
        others = [library for library in needed if not MANYLINUX_LIBRARIES.match(library)]
        if others:
            raise Failed(f"{path} needs {', '.join(others)}, which no manylinux system promises")
        arch, node = ELF_MACHINES[machine]
        oldest = max(glibc | {MANYLINUX_FLOOR[arch]})
        wheel = manylinux(oldest, arch)
        name = soname
    else:
        raise Failed(f"{path}: neither a PE nor an ELF file")
    library = next((library for library in LIBRARIES if library in name), None)
    if library is None:
        raise Failed(f"{path}: neither library")
    facts = {"library": library, "name": name, "wheel": wheel, "node": node}
    if data[:2] != b"MZ":
        facts.update(arch=arch, glibc=oldest)
    return facts


def manylinux(glibc, arch):
    return f"manylinux_{glibc[0]}_{glibc[1]}_{arch}"


def wheel_platform(libraries):
    """The wheel platform of libraries of one machine: a Linux wheel's
    manylinux tag names the newest glibc that any of them needs."""
    facts = [facts for _, facts in libraries]
    if "glibc" in facts[0]:
        return manylinux(max(f["glibc"] for f in facts), facts[0]["arch"])
    return facts[0]["wheel"]


def by_platform(paths, key):
    """The libraries given, grouped by their platform ({platform: [(path, facts)]}),
    each platform with both libraries once."""
    groups = {}
    for path in paths:
        facts = library_facts(path)
        groups.setdefault(facts[key], []).append((path, facts))
    for platform, libraries in groups.items():
        if sorted(facts["library"] for _, facts in libraries) != sorted(LIBRARIES):
            raise Failed(f"{platform}: {', '.join(path for path, _ in libraries)}: not each library once")
    return groups


def run(command, cwd=None, env=None):
    result = subprocess.run(command, cwd=cwd, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if result.returncode:
        raise Failed(f"{' '.join(command)} failed ({result.returncode}):\n{result.stdout}")
    return result.stdout


def fixed_modes(stage):
    """Files 0644 and folders 0755, whatever the umask, so that the same
    inputs give the same package."""
    for folder, folders, files in os.walk(stage):
        os.chmod(folder, 0o755)
        for name in files:
            os.chmod(os.path.join(folder, name), 0o644)


def make_wheel(args):
    os.makedirs(args.out, exist_ok=True)
    for machine, libraries in sorted(by_platform(args.libraries, "node").items()):
        platform = wheel_platform(libraries)
        with tempfile.TemporaryDirectory() as work:
            stage = os.path.join(work, "stage")
            package = os.path.join(stage, "corvanelumedra")
            os.makedirs(package)
            for name in ("pyproject.toml", "README.md"):
                shutil.copyfile(os.path.join(args.binding, name), os.path.join(stage, name))
            shutil.copyfile(args.license, os.path.join(stage, "LICENSE"))
            shutil.copyfile(os.path.join(args.binding, "corvanelumedra.py"), os.path.join(package, "__init__.py"))
            shutil.copyfile(os.path.join(args.binding, "py.typed"), os.path.join(package, "py.typed"))
            for path, facts in libraries:
                shutil.copyfile(path, os.path.join(package, facts["name"]))
            fixed_modes(stage)
            built = os.path.join(work, "dist")
            run([sys.executable, "-m", "build", "--wheel", "--no-isolation",
                 f"-C--build-option=--plat-name={platform}", "-o", built, stage])
            wheel, = os.listdir(built)
            # An earlier wheel of this machine (another version or glibc) is replaced.
            for old in os.listdir(args.out):
                match = WHEEL_NAME.fullmatch(old)
                if match and platform_folder(match[2]) == machine:
                    os.remove(os.path.join(args.out, old))
            os.replace(os.path.join(built, wheel), os.path.join(args.out, wheel))
        print(os.path.join(args.out, wheel))


def make_npm(args):
    groups = by_platform(args.libraries, "node")
    every = sorted(node for _, node in [*PE_MACHINES.values(), *ELF_MACHINES.values()])
    if args.all and sorted(groups) != every:
        raise Failed(f"the package needs the libraries of {', '.join(every)}; given {', '.join(sorted(groups))}")
    os.makedirs(args.out, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        stage = os.path.join(work, "package")
        shutil.copytree(args.binding, stage)
        shutil.copyfile(args.license, os.path.join(stage, "LICENSE"))
        with open(os.path.join(stage, "package.json")) as file:
            manifest = json.load(file)
        for platform, libraries in sorted(groups.items()):
            os.makedirs(os.path.join(stage, platform))
            for path, facts in libraries:
                shutil.copyfile(path, os.path.join(stage, platform, facts["name"]))
            manifest["files"].append(f"{platform}/")
        with open(os.path.join(stage, "package.json"), "w") as file:
            json.dump(manifest, file, indent=2)
            file.write("\n")
        fixed_modes(stage)
        out = run([args.npm, "pack", "--json", "--ignore-scripts", "--offline", "--no-update-notifier",
                   "--cache", os.path.join(work, "npm-cache"), "--pack-destination", os.path.abspath(args.out)],
                  cwd=stage)
        tarball, = json.loads(out[out.index("["):])
    print(os.path.join(args.out, tarball["filename"]))


def file_hash(data):
    return "sha256=" + base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()


def same_libraries(found, same, problems, where):
    """found: {(platform, file name): bytes}; same: library files they must equal."""
    for path, key in same:
        with open(path, "rb") as file:
            if found.get(key) != file.read():
                problems.append(f"{where}: {key[0]}/{key[1]} is not {path}")


def check_wheel(path, args):
    problems = []
    match = WHEEL_NAME.fullmatch(os.path.basename(path))
    if not match:
        return [f"{path}: not named corvanelumedra-<version>-py3-none-<platform>.whl"]
    version, platform = match.groups()
    if args.version and version != args.version:
        problems.append(f"{path}: version {version}, the build's is {args.version}")
    with zipfile.ZipFile(path) as wheel:
        files = {name: wheel.read(name) for name in wheel.namelist() if not name.endswith("/")}
    info = f"corvanelumedra-{version}.dist-info/"
    record_name = info + "RECORD"
    if record_name not in files:
        return problems + [f"{path}: no {record_name}"]
    rows = list(csv.reader(io.StringIO(files[record_name].decode())))
    listed = [row[0] for row in rows]
    if sorted(listed) != sorted(files) or len(set(listed)) != len(listed):
        problems.append(f"{path}: RECORD lists {sorted(listed)}, the wheel holds {sorted(files)}")
    for name, digest, size in rows:
        if name == record_name:
            if digest or size:
                problems.append(f"{path}: RECORD gives itself a hash")
        elif name in files and (digest != file_hash(files[name]) or size != str(len(files[name]))):
            problems.append(f"{path}: RECORD's hash or size of {name} is wrong")
    wheel_fields = files.get(info + "WHEEL", b"").decode().splitlines()
    for field in ("Wheel-Version: 1.0", "Root-Is-Purelib: true", f"Tag: py3-none-{platform}"):
        if field not in wheel_fields:
            problems.append(f"{path}: WHEEL has no line {field!r}")
    if [line for line in wheel_fields if line.startswith("Tag:")] != [f"Tag: py3-none-{platform}"]:
        problems.append(f"{path}: WHEEL's tags are not exactly the name's")
    metadata = files.get(info + "METADATA", b"").decode().splitlines()
    for field in ("Name: corvanelumedra", f"Version: {version}"):
        if field not in metadata:
            problems.append(f"{path}: METADATA has no line {field!r}")
    module = files.get("corvanelumedra/__init__.py", b"").decode()
    if f'__version__ = "{version}"' not in module:
        problems.append(f"{path}: corvanelumedra/__init__.py has no __version__ {version}")
    libraries = {}
    packaged = []
    for name, data in files.items():
        if name.startswith("corvanelumedra/") and name not in ("corvanelumedra/__init__.py", "corvanelumedra/py.typed"):
            try:
                facts = library_facts(name, data)
            except Failed as error:
                problems.append(f"{path}: {error}")
                continue
            if facts["name"] != name.split("/", 1)[1]:
                problems.append(f"{path}: {name} is named {facts['name']} by its soname")
            packaged.append((name, facts))
            libraries[(platform, facts["name"])] = data
    if packaged and (len({facts["node"] for _, facts in packaged}) != 1 or wheel_platform(packaged) != platform):
        machines = ", ".join(f"{name}: {facts['node']}" for name, facts in packaged)
        problems.append(f"{path}: its libraries ({machines}) make the platform {wheel_platform(packaged)}, "
                        f"not {platform}")
    if "corvanelumedra/py.typed" not in files:
        problems.append(f"{path}: no corvanelumedra/py.typed")
    if len(libraries) != len(LIBRARIES):
        problems.append(f"{path}: holds {sorted(name for _, name in libraries)}, not both libraries")
    same_libraries(libraries, [(p, (platform, f["name"])) for p, f in args.same_facts
                               if packaged and f["node"] == packaged[0][1]["node"]], problems, path)
    return problems


def check_npm(args):
    problems = []
    with tarfile.open(args.tarball) as tar:
        members = [member for member in tar.getmembers() if member.isfile()]
        files = {member.name: tar.extractfile(member).read() for member in members}
    if any(not name.startswith("package/") for name in files):
        problems.append("entries outside package/")
    files = {name[len("package/"):]: data for name, data in files.items()}
    manifest = json.loads(files.get("package.json", b"{}"))
    version = manifest.get("version")
    if args.version and version != args.version:
        problems.append(f"version {version}, the build's is {args.version}")
    if not os.path.basename(args.tarball) == f"corvanelumedra-{version}.tgz":
        problems.append(f"{args.tarball} is not named corvanelumedra-{version}.tgz")
    if args.koffi and manifest.get("dependencies") != {"koffi": args.koffi}:
        problems.append(f"dependencies {manifest.get('dependencies')}, not koffi {args.koffi} alone")
    patterns = manifest.get("files", [])
    always = {"package.json", "README.md", "LICENSE"}
    for pattern in patterns:
        if not any(name == pattern or (pattern.endswith("/") and name.startswith(pattern)) for name in files):
            problems.append(f'"files" names {pattern}, which the tarball lacks')
    for name in files:
        if name not in always and not any(name == p or (p.endswith("/") and name.startswith(p)) for p in patterns):
            problems.append(f'{name} is in the tarball but not in "files"')
    for name in always:
        if name not in files:
            problems.append(f"no {name}")
    exports = manifest.get("exports", {})
    for target in [manifest.get("main"), manifest.get("types"), exports.get("./package.json"),
                   *exports.get(".", {}).values()]:
        if not isinstance(target, str) or target.lstrip("./") not in files:
            problems.append(f"package.json points at {target}, which the tarball lacks")
    if exports.get("./package.json") != "./package.json" or "types" not in exports.get(".", {}):
        problems.append('"exports" lacks "./package.json" or the types')
    if f"const version = '{version}';" not in files.get("corvanelumedra.cjs", b"").decode():
        problems.append(f"corvanelumedra.cjs exports no version {version}")
    platforms = {}
    for name, data in files.items():
        if "/" in name:
            folder, file_name = name.split("/", 1)
            try:
                facts = library_facts(name, data)
            except Failed as error:
                problems.append(str(error))
                continue
            if facts["node"] != folder or facts["name"] != file_name:
                problems.append(f"{name} is a library of {facts['node']} named {facts['name']}")
            platforms.setdefault(folder, {})[(folder, file_name)] = data
    for folder, libraries in platforms.items():
        if len(libraries) != len(LIBRARIES):
            problems.append(f"{folder}/ holds {sorted(name for _, name in libraries)}, not both libraries")
    every = sorted(node for _, node in [*PE_MACHINES.values(), *ELF_MACHINES.values()])
    if not platforms or (args.all and sorted(platforms) != every):
        problems.append(f"platform folders {', '.join(sorted(platforms)) or 'none'}"
                        + (f"; needed: {', '.join(every)}" if args.all else ""))
    found = {key: data for libraries in platforms.values() for key, data in libraries.items()}
    same_libraries(found, [(p, (f["node"], f["name"])) for p, f in args.same_facts], problems, args.tarball)
    return problems


def check_pip(args):
    problems = []
    wheels = {}
    for name in sorted(os.listdir(args.find_links)):
        match = WHEEL_NAME.fullmatch(name)
        if match:
            wheels[match[2]] = name
    if not wheels:
        return [f"no wheel in {args.find_links}"]
    for platform in sorted(set(wheels) | {wheel for wheel, _ in PE_MACHINES.values()}):
        with tempfile.TemporaryDirectory() as target:
            result = subprocess.run(
                [sys.executable, "-m", "pip", "install", "--disable-pip-version-check", "--no-cache-dir", "--quiet",
                 "--platform", platform, "--only-binary=:all:", "--no-deps", "--no-index",
                 "--find-links", args.find_links, "--target", target, "corvanelumedra"],
                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
            if platform not in wheels:
                if result.returncode == 0:
                    problems.append(f"pip --platform {platform} installed a wheel where there is none of {platform}")
                continue
            if result.returncode:
                problems.append(f"pip --platform {platform} picked no wheel:\n{result.stdout}")
                continue
            tags = []
            for info in os.listdir(target):
                if info.endswith(".dist-info"):
                    with open(os.path.join(target, info, "WHEEL")) as file:
                        tags += [line for line in file.read().splitlines() if line.startswith("Tag:")]
            package = os.path.join(target, "corvanelumedra")
            found = [(os.path.join(package, name), library_facts(os.path.join(package, name)))
                     for name in sorted(os.listdir(package)) if name not in ("__init__.py", "py.typed", "__pycache__")]
            if (tags != [f"Tag: py3-none-{platform}"] or len(found) != len(LIBRARIES)
                    or len({facts["node"] for _, facts in found}) != 1 or wheel_platform(found) != platform):
                libraries = ", ".join(f"{facts['name']} ({facts['node']})" for _, facts in found)
                problems.append(f"pip --platform {platform} installed {tags} with the libraries {libraries}")
            else:
                names = ", ".join(facts["name"] for _, facts in found)
                print(f"pip --platform {platform}: {wheels[platform]}, {names}")
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    commands = parser.add_subparsers(dest="command", required=True)
    for name in ("wheel", "npm"):
        command = commands.add_parser(name)
        command.add_argument("--binding", required=True)
        command.add_argument("--license", required=True)
        command.add_argument("--out", required=True)
        command.add_argument("libraries", nargs="+")
        if name == "npm":
            command.add_argument("--all", action="store_true")
            command.add_argument("--npm", default="npm")
    command = commands.add_parser("check-wheel")
    command.add_argument("--version")
    command.add_argument("--same", action="append", default=[])
    command.add_argument("wheels", nargs="+")
    command = commands.add_parser("check-npm")
    command.add_argument("--version")
    command.add_argument("--koffi")
    command.add_argument("--all", action="store_true")
    command.add_argument("--same", action="append", default=[])
    command.add_argument("tarball")
    command = commands.add_parser("check-pip")
    command.add_argument("--find-links", required=True)
    args = parser.parse_args()
    try:
        if args.command == "wheel":
            make_wheel(args)
            return
        if args.command == "npm":
            make_npm(args)
            return
        args.same_facts = [(path, library_facts(path)) for path in getattr(args, "same", [])]
        if args.command == "check-wheel":
            # A folder: every wheel in it.
            args.wheels = [os.path.join(wheel, name) for wheel in args.wheels if os.path.isdir(wheel)
                           for name in sorted(os.listdir(wheel)) if WHEEL_NAME.fullmatch(name)] + [
                wheel for wheel in args.wheels if not os.path.isdir(wheel)]
            if not args.wheels:
                sys.exit("make_packages: no wheel given")
            problems = [problem for wheel in args.wheels for problem in check_wheel(wheel, args)]
            subject = ", ".join(os.path.basename(wheel) for wheel in args.wheels)
        elif args.command == "check-npm":
            problems = check_npm(args)
            subject = os.path.basename(args.tarball)
        else:
            problems = check_pip(args)
            subject = f"pip in {args.find_links}"
    except Failed as error:
        sys.exit(f"make_packages: {error}")
    for problem in problems:
        print(f"FAIL {problem}")
    if problems:
        print(f"FAILED {subject}: {len(problems)} failure{'s' if len(problems) > 1 else ''}")
        sys.exit(1)
    print(f"OK {subject}")


if __name__ == "__main__":
    main()
