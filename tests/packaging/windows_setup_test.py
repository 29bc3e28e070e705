"""orvane-VERSION-setup.exe under Wine, in a fresh 64-bit prefix of its own
made once for all the cases, which run in order on it: a system too old is
refused; a registration that fails fails the install and leaves nothing; an
older version installed silently, then this one over it; what a host sees
then (installed_setup_tests.exe of both bitnesses), orvane.exe from the
install folders; the uninstaller run silently from its entry, and after it
(and the restart that takes the uninstaller's own copy) nothing of ours in
the registry or on drive C: but the user's remembered plug-in path.

Environment: ORVANE_TEST_SCRATCH, ORVANE_PROJECT_VERSION (support.py);
ORVANE_SETUP_PROBE_32 and _64, the two host programs; ORVANE_SETUP_WINDOW_DRIVER,
setup_window_driver.exe; ORVANE_WINE_DESKTOP_KEEPER, wine_desktop_keeper.exe.
"""
import filecmp
import os
import re
import shutil
import subprocess
import unittest

import support
import setup_program
import windows_trees
from orvane_front import wine_env, wine_paths, wine_prefix

PROBES = {"32": os.environ.get("ORVANE_SETUP_PROBE_32"), "64": os.environ.get("ORVANE_SETUP_PROBE_64")}
DRIVER = os.environ.get("ORVANE_SETUP_WINDOW_DRIVER")
KEEPER = os.environ.get("ORVANE_WINE_DESKTOP_KEEPER")
OLDER = "0.9.0"  # the version an upgrade starts from
FOLDERS = {"64": r"C:\Program Files\Orvane", "32": r"C:\Program Files (x86)\Orvane"}
UNINSTALL_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Orvane"
OURS = re.compile(rb"orvane|a2d87a90-51be-4ada-8411-3cdc84b0d89c|d02e3b91-4afa-46ab-9c7c-0a46a78387c4", re.I)


class WindowsSetupTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = support.scratch("windows_setup")
        cls.prefix = os.path.join(cls.work, "wine")
        with open(os.path.join(cls.work, "wine-prefix.log"), "w") as log:
            wine_prefix.make(cls.prefix, log=log)
        cls.env = wine_env.environment(os.environ, cls.prefix)
        cls.drive_c = os.path.join(cls.prefix, "drive_c")
        cls.entries_before = cls.entries_on_c()
        # One wineserver and desktop process for every case, started without
        # our pipes: else each run's output would stay open until they end.
        quiet = {"env": cls.env, "stdin": subprocess.DEVNULL, "stdout": subprocess.DEVNULL,
                 "stderr": subprocess.DEVNULL}
        subprocess.run(["wineserver", "-p"], check=True, **quiet)
        cls.keeper = subprocess.Popen(wine_env.command(KEEPER), **quiet)

        cls.version = support.VERSION
        cls.trees = windows_trees.stage(support.DIST, os.path.join(cls.work, "trees"))
        cls.icon = os.path.join(cls.work, "current-work", "orvane.ico")
        cls.setups = {"current": cls.build("current", cls.version, cls.trees),
                      "older": cls.build("older", OLDER, cls.changed_trees("older", _older)),
                      "broken": cls.build("broken", cls.version, cls.changed_trees("broken", _broken))}

    @classmethod
    def tearDownClass(cls):
        cls.stop_wine()

    @classmethod
    def stop_wine(cls):
        """Ends every process of the prefix; the registry is then on disk."""
        if cls.keeper.poll() is None:
            cls.keeper.kill()
            cls.keeper.wait()
        subprocess.run(["wineserver", "-k"], env=cls.env, stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "-w"], env=cls.env)

    @classmethod
    def build(cls, name, version, trees):
        return setup_program.build(trees, version, os.path.join(cls.work, name), os.path.join(cls.work, name + "-work"))

    @classmethod
    def changed_trees(cls, name, change):
        copy = os.path.join(cls.work, name + "-trees")
        shutil.copytree(cls.trees, copy)
        change(copy)
        return copy

    @classmethod
    def entries_on_c(cls):
        """Every file and folder on drive C:."""
        found = set()
        for folder, folders, names in os.walk(cls.drive_c):
            found.update(os.path.relpath(os.path.join(folder, name), cls.drive_c) for name in folders + names)
        return found

    def wine(self, program, *arguments, check_code=None):
        run = subprocess.run(wine_env.command(program, arguments), env=self.env, stdin=subprocess.DEVNULL,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        if check_code is not None:
            self.assertEqual(check_code, run.returncode,
                             f"{program} {arguments}: {run.stdout.decode()} {run.stderr.decode()}")
        return run

    def setup(self, name, *arguments):
        return self.wine(wine_paths.to_windows(self.setups[name]), *arguments)

    def with_a_user(self, name):
        """Runs a setup program with its windows answered; (exit code, its messages)."""
        run = self.wine(DRIVER, wine_paths.to_windows(self.setups[name]))
        return run.returncode, run.stdout.decode().splitlines()

    def hosts_see(self, cases, version=None):
        """Runs the host program of both bitnesses on the gtest cases named."""
        env = dict(self.env, ORVANE_SETUP_VERSION=version or self.version,
                   ORVANE_SETUP_ICON=wine_paths.to_windows(self.icon))
        for bits, probe in PROBES.items():
            run = subprocess.run(wine_env.command(probe, [f"--gtest_filter={cases}"]), env=env,
                                 stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
            self.assertEqual(0, run.returncode, f"{bits}-bit host:\n{run.stdout.decode()}")

    def installed(self):
        return [bits for bits, folder in FOLDERS.items() if os.path.exists(self.on_c(folder))]

    def on_c(self, windows_path):
        return os.path.join(self.drive_c, *windows_path[3:].split("\\"))

    def test_1_a_system_too_old_is_refused(self):
        self.wine("reg", "add", r"HKCU\Software\Wine", "/v", "Version", "/d", "vista", "/f", check_code=0)
        try:
            self.assertEqual(2, self.setup("current", "/S").returncode)
            code, messages = self.with_a_user("current")
            self.assertEqual(2, code)
            self.assertEqual([f"Orvane {self.version} Setup: Orvane {self.version} needs Windows 7 or later; "
                              "this system is older. Nothing was installed."], messages)
        finally:
            self.wine("reg", "delete", r"HKCU\Software\Wine", "/v", "Version", "/f", check_code=0)
        self.assertEqual([], self.installed())

    def test_2_a_failed_registration_fails_the_install(self):
        code, messages = self.with_a_user("broken")
        self.assertEqual(2, code)
        self.assertEqual([f"Orvane {self.version} Setup: The 32-bit Orvane filter could not be registered: the "
                          rf"module has no DllRegisterServer ({FOLDERS['32']}\Orvane.ax). Orvane is not installed: "
                          "setup has removed what it installed."], messages)
        self.assertEqual([], self.installed())
        self.hosts_see("Removed.*")  # the 64-bit module, registered first, was unregistered again

    def test_3_an_upgrade_in_place(self):
        self.assertEqual(0, self.setup("older", "/S").returncode)
        self.hosts_see("Installed.TheUninstallerEntry*", version=OLDER)
        self.assertTrue(os.path.isfile(self.on_c(FOLDERS["32"] + r"\plugins\retired.dll")))
        self.assertEqual(0, self.setup("current", "/S").returncode)
        self.hosts_see("Installed.*")
        for bits, tree in (("32", "win32"), ("64", "win64")):
            installed = self.on_c(FOLDERS[bits])
            names = windows_trees.files(installed)
            expected = windows_trees.files(os.path.join(self.trees, tree)) + (["uninstall.exe"] if bits == "64" else [])
            self.assertEqual(sorted(expected), names, "this version's files, the older one's gone")
            for name in windows_trees.files(os.path.join(self.trees, tree)):
                self.assertTrue(filecmp.cmp(os.path.join(self.trees, tree, name), os.path.join(installed, name),
                                            shallow=False), name)

    def test_4_orvane_exe_runs_from_the_install_folders(self):
        clip = os.path.join(self.work, "clip.avi")
        support.make_clip(clip)
        for bits in FOLDERS:
            exe = FOLDERS[bits] + r"\orvane.exe"
            version = self.wine(exe, "--version", check_code=0)
            self.assertEqual(f"orvane {self.version} ({bits}-bit)", version.stdout.decode().strip())
            output = os.path.join(self.work, f"negative-{bits}.avi")
            self.wine(exe, "apply", "--plugin", "invert", "--quiet", wine_paths.to_windows(clip),
                      wine_paths.to_windows(output), check_code=0)
            self.assertEqual(support.negative(support.raw_frames(clip)), support.raw_frames(output))

    def test_5_the_uninstaller_leaves_nothing_but_the_profile(self):
        entry = self.wine("reg", "query", UNINSTALL_KEY, "/v", "QuietUninstallString", "/reg:64", check_code=0)
        quiet = re.search(r'REG_SZ\s+"([^"]+)" /S', entry.stdout.decode()).group(1)
        self.wine(quiet, "/S", check_code=0)
        self.hosts_see("Removed.*")
        # The uninstaller ran as a copy in TEMP, which goes at the next restart.
        self.wine("wineboot", "-r")
        self.stop_wine()
        self.assertEqual([], sorted(self.entries_on_c() - self.entries_before))
        self.assertEqual([], self.installed())
        for hive in ("system.reg", "user.reg", "userdef.reg"):
            with open(os.path.join(self.prefix, hive), "rb") as registry:
                self.assertEqual([], [line for line in registry.read().splitlines() if OURS.search(line)], hive)
        with open(os.path.join(self.drive_c, "windows", "win.ini"), encoding="latin-1") as profile:
            remembered = f"[Orvane]\nparam1={FOLDERS['64']}\\plugins\\invert.dll\n"
            self.assertIn(remembered, profile.read().replace("\r\n", "\n"))


def _older(trees):
    """An older version: an effect this one no longer ships, another header."""
    plugins = os.path.join(trees, "win32", "plugins")
    shutil.copy(os.path.join(plugins, "invert.dll"), os.path.join(plugins, "retired.dll"))
    with open(os.path.join(trees, "win64", "include", "orvane.h"), "w") as header:
        header.write("/* older */\n")


def _broken(trees):
    """A 32-bit module without the export regsvr32 calls."""
    shutil.copy(os.path.join(trees, "win32", "plugins", "invert.dll"), os.path.join(trees, "win32", "Orvane.ax"))


if __name__ == "__main__":
    unittest.main()
