#!/usr/bin/env python3
"""The page in a real browser engine, opened from the disk and from `python3 -m http.server`: its
files against linecipher-cli's, its fixed-seed output against the native command's, its boxes,
its progress bar on a large file, its hidden key tools, and that it asks the network for
nothing. The same checks run in each engine: headless Chromium (Selenium and chromedriver),
Firefox ESR (WebDriver BiDi through puppeteer-core, bidi_bridge.mjs) and WebKit (Selenium and
WebKitWebDriver under Xvfb); `--engine phone` checks the layout on phone screens in Chromium's
mobile emulation instead.

Usage: page_test.py --engine chromium|firefox|webkit|phone --page build/web/web/index.html
                    --cli linecipher-cli --seeded seeded_encrypt [--puppeteer FOLDER]
"""

import argparse
import base64
import hashlib
import json
import os
import random
import socket
import struct
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By

ARGS = None

INFORMATION = "Информация"
ERROR = "Ошибка"
NOTICE = ("Файл для шифрования  1.txt  должен содержать не более 150 символов в строке! "
          "Файл для расшифровки  2.txt .")
ENCRYPT_DONE = "Вы можете зашифрованный результат забрать в файле  2.txt !"
DECRYPT_DONE = "Вы можете расшифрованный результат забрать в файле  1.txt !"
LINE_TOO_LONG = "Неправильно! Длина строки не более 150 знаков!"
NUL_BYTE = ("Файл  {name}  содержит нулевой байт (смещение {offset}): это не текст в кодировке "
            "Windows-1251, возможно UTF-16. Файл не обработан.")

# Lines with a tab, spaces at the ends, an empty line, a line of exactly 150 characters and a
# last line without a line end, with every kind of line end.
PLAIN_LINES = ["Привет, мир! Съешь же ещё этих мягких французских булок.",
               "\tтабуляция и пробелы  ", "", "Ёлка № 5: [x] {y} <z> @$%^&*~_|", "Я" * 150,
               "last line"]
PLAIN = ("Привет, мир! Съешь же ещё этих мягких французских булок.\r\n"
         "\tтабуляция и пробелы  \n\rЁлка № 5: [x] {y} <z> @$%^&*~_|\r\n" + "Я" * 150 +
         "\rlast line").encode("cp1251")
PLAIN_SAVED = "".join(line + "\r\n" for line in PLAIN_LINES).encode("cp1251")
TOO_LARGE = ("Результат  {name}  больше, чем браузер может собрать в памяти (до {mb} МБ). "
             "Файл не обработан. Chrome и Edge на компьютере записывают результат прямо в файл, "
             "если начать команду её кнопкой; или воспользуйтесь программой linecipher.")


# The files of the page's folder that a served page asks for: the page, its service worker, the
# web manifest and its icons.
APP_FILES = ("index.html", "service-worker.js", "manifest.webmanifest", "linecipher-192.png",
             "linecipher-512.png", "linecipher.svg")


def cli(*args, cwd=None):
    return subprocess.run([ARGS.cli, *args], cwd=cwd, capture_output=True, check=True).stdout


def listening(port):
    with socket.socket() as s:
        return s.connect_ex(("127.0.0.1", port)) == 0


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def serve(folder):
    """`python3 -m http.server` on `folder`: the process and the address it serves."""
    port = free_port()
    server = subprocess.Popen(
        [sys.executable, "-m", "http.server", "--bind", "127.0.0.1", "--directory", str(folder),
         str(port)], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    deadline = time.monotonic() + 20
    while not listening(port):
        if time.monotonic() > deadline:
            server.kill()
            raise TimeoutError("the web server did not start")
        time.sleep(0.05)
    return server, f"http://127.0.0.1:{port}"


def large_text(size):
    """About `size` bytes of code page 1251 text in lines of 0 to 150 characters."""
    rng = random.Random(17)
    letters = ("абвгдеёжзийклмнопрстуфхцчшщъыьэюяАБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ"
               "abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789 .,;:!?-()").encode("cp1251")
    parts = []
    total = 0
    while total < size:
        n = rng.randrange(151)
        line = bytes(rng.choice(letters) for _ in range(n)) if n < 40 else (
            (letters * 3)[rng.randrange(len(letters)):][:n])
        parts.append(line + b"\r\n")
        total += n + 2
    return b"".join(parts)


class SeleniumDriver:
    """Chromium or WebKit through Selenium."""

    def __init__(self, engine, profile, downloads):
        self.engine = engine
        if engine == "webkit":
            from selenium.webdriver.webkitgtk.options import Options
            options = Options()
            options.binary_location = ARGS.minibrowser
            options.add_argument("--automation")
            # WebKit saves a download into the user's download folder, which it takes from the
            # user's folders file under XDG_CONFIG_HOME.
            config = Path(profile + "-config")
            config.mkdir(parents=True, exist_ok=True)
            (config / "user-dirs.dirs").write_text(f'XDG_DOWNLOAD_DIR="{downloads}"\n')
            kept = os.environ.get("XDG_CONFIG_HOME")
            os.environ["XDG_CONFIG_HOME"] = str(config)  # the driver and the browser inherit it
            try:
                self.driver = webdriver.WebKitGTK(executable_path=ARGS.webkitdriver,
                                                  options=options)
            finally:
                if kept is None:
                    del os.environ["XDG_CONFIG_HOME"]
                else:
                    os.environ["XDG_CONFIG_HOME"] = kept
            self.driver.set_window_size(900, 500)
        else:
            options = webdriver.ChromeOptions()
            options.binary_location = ARGS.chromium
            for flag in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-quic",
                         "--no-first-run", "--disable-background-networking",
                         "--disable-component-update", "--disable-sync", "--window-size=900,500",
                         "--user-data-dir=" + profile):
                options.add_argument(flag)
            options.set_capability("goog:loggingPrefs", {"browser": "ALL", "performance": "ALL"})
            self.driver = webdriver.Chrome(service=Service(ARGS.chromedriver), options=options)
            self.driver.execute_cdp_cmd("Browser.setDownloadBehavior",
                                        {"behavior": "allow", "downloadPath": str(downloads)})
        self.driver.set_script_timeout(120)

    def get(self, url):
        self.driver.get(url)

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def js_async(self, script, *args):
        return self.driver.execute_async_script(script, *args)

    def click(self, element_id):
        self.driver.find_element(By.ID, element_id).click()

    def upload(self, element_id, path):
        self.driver.find_element(By.ID, element_id).send_keys(str(path))

    def title(self):
        return self.driver.title

    def quit(self):
        self.driver.quit()


class BidiDriver:
    """Firefox over WebDriver BiDi, through bidi_bridge.mjs and puppeteer-core."""

    def __init__(self, profile):
        Path(profile).mkdir(parents=True, exist_ok=True)
        self.process = subprocess.Popen(
            ["node", str(Path(__file__).with_name("bidi_bridge.mjs")), str(Path(ARGS.puppeteer).resolve()),
             ARGS.firefox, profile], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.next_id = 0

    def call(self, op, *args):
        self.next_id += 1
        self.process.stdin.write(json.dumps({"id": self.next_id, "op": op, "args": args}) + "\n")
        self.process.stdin.flush()
        answer = json.loads(self.process.stdout.readline() or "{}")
        if answer.get("id") != self.next_id:
            raise RuntimeError(f"the Firefox bridge answered {answer!r} to {op}")
        if "error" in answer:
            raise RuntimeError(answer["error"])
        return answer["value"]

    def get(self, url):
        self.call("get", url)

    def js(self, script, *args):
        return self.call("script", script, args)

    def js_async(self, script, *args):
        return self.call("asyncScript", script, args)

    def click(self, element_id):
        self.call("click", element_id)

    def upload(self, element_id, path):
        self.call("upload", element_id, str(path))

    def title(self):
        return self.call("title")

    def quit(self):
        try:
            self.call("quit")
        finally:
            self.process.wait(timeout=30)


# Every Blob the page offers as a download, kept for the test to read (installed on each load),
# and no save picker, which a headless browser cannot answer: the result is offered as a download,
# a Blob behind the link also where the page is served (the service worker's download is tested
# on its own).
KEEP_RESULTS = """
    window.linecipherSavePicker = null;
    window.linecipherServiceWorkerDownload = false;
    if (!window.keptResults) {
      window.keptResults = [];
      const make = URL.createObjectURL.bind(URL);
      URL.createObjectURL = (blob) => { keptResults.push(blob); return make(blob); };
    }"""


# The accessibility checker (axe-core, from npm beside puppeteer-core): the page's faults as
# [rule, impact, [elements]], every rule of the checker's default set.
AXE_RUN = """
    const done = arguments[arguments.length - 1];
    axe.run(document, {resultTypes: ['violations']}).then(
        (r) => done(r.violations.map((v) => [v.id, v.impact, v.nodes.map((n) => n.target.join(' '))])),
        (e) => done([['axe failed', String(e), []]]));"""


def accessibility_faults(page):
    """What the checker finds on the page as it stands now."""
    if not page.js("return typeof axe === 'object'"):
        axe = Path(ARGS.puppeteer, "node_modules", "axe-core", "axe.min.js").read_text()
        page.js(axe)
    return page.driver.js_async(AXE_RUN)


class Page:
    """One browser on the page, with the steps a user takes."""

    def __init__(self, engine, profile):
        self.engine = engine
        # Where Chromium and WebKit save a download, until the test takes it.
        self.incoming = Path(profile + "-downloads")
        self.incoming.mkdir(parents=True, exist_ok=True)
        self.driver = BidiDriver(profile) if engine == "firefox" else SeleniumDriver(
            engine, profile, self.incoming)
        self.requests = []  # every URL the page asked for, from Chromium's network log
        self.console = []

    def quit(self):
        self.driver.quit()

    def js(self, script, *args):
        return self.driver.js(script, *args)

    def wait(self, condition, timeout=120, what="the page"):
        deadline = time.monotonic() + timeout
        while True:
            value = condition()
            if value:
                return value
            if time.monotonic() > deadline:
                raise TimeoutError("waiting for " + what)
            time.sleep(0.05)

    def displayed(self, element_id):
        return self.js("const e = document.getElementById(arguments[0]);"
                       "return e.getClientRects().length > 0 &&"
                       "       getComputedStyle(e).visibility !== 'hidden'", element_id)

    def text(self, element_id):
        return self.js("return document.getElementById(arguments[0]).textContent", element_id)

    def collect_logs(self):
        """Chromium's network and console logs (the other engines' drivers give none)."""
        driver = self.driver.driver
        for entry in driver.get_log("performance"):
            message = json.loads(entry["message"])["message"]
            if message["method"] == "Network.requestWillBeSent":
                self.requests.append(message["params"]["request"]["url"])
        self.console += driver.get_log("browser")

    def box(self):
        """The open message box as (caption, text, icon), or None."""
        box = self.js("""
            const box = document.getElementById('box');
            if (!box.open) return null;
            return [document.getElementById('box-caption').textContent,
                    document.getElementById('box-text').textContent,
                    document.getElementById('box-icon').className.replace('icon ', '')];""")
        return tuple(box) if box else None

    def wait_box(self, timeout=120):
        return self.wait(self.box, timeout, "a message box")

    def close_box(self):
        self.click("box-ok")
        self.wait(lambda: self.box() is None, what="the box to close")

    def open(self, url):
        """Opens the page; gives the start-up notice and whether the window was hidden then."""
        self.driver.get(url)
        self.js(KEEP_RESULTS)
        notice = self.wait_box(30)
        hidden = not self.displayed("Form1")
        self.close_box()
        self.wait(lambda: self.displayed("Form1"), what="the window")
        return notice, hidden

    def choose(self, path):
        self.driver.upload("chooser", path)

    def click(self, element_id):
        self.driver.click(element_id)

    def lines(self):
        return self.js("return [...document.querySelectorAll('#ListBox2 > div')]"
                       ".map((e) => e.textContent)")

    def run(self, command, path):
        """Chooses the file, starts the command and gives its box, still open."""
        self.choose(path)
        self.click("BPlim" if command == "encrypt" else "BRPlim")
        return self.wait_box()

    def saving(self):
        """How the page saved the last command's result: "download" (a Blob behind the link),
        "service-worker" (streamed into the browser's download) or "picker"."""
        return self.js("return document.documentElement.dataset.saving")

    def download(self, folder):
        """Saves the offered result into `folder`; gives its path. Chromium saves it through
        the link, as a user does; elsewhere the test reads the Blob behind the link. A result
        that the service worker streamed is already the browser's download: it is taken from
        the browser's download folder."""
        folder.mkdir(parents=True, exist_ok=True)
        streamed = self.saving() == "service-worker"
        name = self.js("return document.getElementById('download').getAttribute('download')")
        if streamed:
            name = self.js("return document.querySelector('iframe').title")
        target = folder / name
        if streamed or self.engine == "chromium":
            if not streamed:
                self.click("download")
            saved = self.incoming / name
            seen = []

            def complete():
                # Chromium and WebKit write a download under a name of their own, then rename it;
                # WebKit makes the file of the final name (empty) first: there, complete once it
                # has stayed the same for half a second.
                partial = any(p.suffix in (".crdownload", ".wkdownload")
                              for p in self.incoming.iterdir())
                if self.engine == "chromium":
                    return saved.exists() and not partial
                seen.append((time.monotonic(), saved.stat().st_size
                             if saved.exists() and not partial else -1))
                return seen[-1][1] > 0 and all(
                    size == seen[-1][1] for at, size in seen if at > seen[-1][0] - 0.5) and (
                        seen[0][0] < seen[-1][0] - 0.5)
            self.wait(complete, what="the download of " + name)
            saved.rename(target)
            return target
        data = self.driver.js_async("""
            const done = arguments[arguments.length - 1];
            const blob = keptResults.at(-1);
            const reader = new FileReader();
            reader.onload = () => done(reader.result.slice(reader.result.indexOf(',') + 1));
            reader.onerror = () => done(null);
            reader.readAsDataURL(blob);""")
        target.write_bytes(base64.b64decode(data))
        return target

    def result_offered(self):
        return self.displayed("result-row")


class PageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = Path(tempfile.mkdtemp(prefix="page_test."))
        cls.page = Page(ARGS.engine, str(cls.work / "profile"))
        cls.server = None
        if ARGS.served:
            cls.server, base = serve(Path(ARGS.page).resolve().parent)
            cls.url = base + "/" + Path(ARGS.page).name
        else:
            cls.url = Path(ARGS.page).resolve().as_uri()
        cls.notice, cls.hidden_at_notice = cls.page.open(cls.url)
        cls.focus_at_start = cls.page.js("return document.activeElement.id")
        cls.utf8_at_start = cls.page.js("return document.getElementById('plain-utf8').checked")
        cls.downloads = 0
        cls.served = []  # the addresses of the page from servers of other tests

    @classmethod
    def tearDownClass(cls):
        cls.page.quit()
        if cls.server:
            cls.server.terminate()
            cls.server.communicate(timeout=10)
        subprocess.run(["rm", "-rf", str(cls.work)], check=False)

    def native(self, seed, source, name):
        """The 2.txt that the native command makes of `source` with its header numbers drawn
        from `seed`, as `name` in the work folder."""
        reference = self.work / name
        subprocess.run([ARGS.seeded, seed, str(source), str(reference)], check=True)
        return reference

    def encrypt_seeded(self, page, source, seed, name):
        """Encrypts `source` in the page with its header numbers drawn from `seed`, and leaves
        the completion box open; gives the 2.txt that the native command makes (`name`)."""
        reference = self.native(seed, source, name)
        page.js("window.linecipherHeaderSeed = arguments[0]", seed)
        try:
            self.assertEqual((INFORMATION, ENCRYPT_DONE, "information"),
                             page.run("encrypt", source))
        finally:
            page.js("delete window.linecipherHeaderSeed")
        return reference

    def file(self, name, data):
        path = self.work / "in" / name
        path.parent.mkdir(exist_ok=True)
        path.write_bytes(data)
        return path

    def download(self):
        PageTest.downloads += 1
        return self.page.download(self.work / "downloads" / str(self.downloads))

    def test_served_offline_app_and_streamed_download(self):
        """Served, the page is an installable offline app: its manifest names icons that are
        there, its service worker keeps it, and, in Chromium and WebKit, streams a command's
        result into the browser's download, byte for byte what the native command writes
        (Firefox keeps the Blob download). With the server stopped, the page opens and works."""
        folder = Path(ARGS.page).resolve().parent
        manifest = json.loads((folder / "manifest.webmanifest").read_text(encoding="utf-8"))
        for icon in manifest["icons"]:
            path = folder / icon["src"]
            self.assertTrue(path.is_file(), icon["src"])
            if icon["type"] == "image/png":
                self.assertEqual(b"\x89PNG", path.read_bytes()[:4])
                width, height = struct.unpack(">II", path.read_bytes()[16:24])
                self.assertEqual(icon["sizes"], f"{width}x{height}", icon["src"])
        self.assertTrue({"192x192", "512x512"} <= {icon["sizes"] for icon in manifest["icons"]})
        streams = ARGS.engine != "firefox"
        page = self.page
        server, base = serve(folder)
        url = base + "/" + Path(ARGS.page).name
        PageTest.served.append(url)
        try:
            page.open(url)
            page.wait(lambda: page.js("return navigator.serviceWorker.controller !== null"),
                      timeout=30, what="the service worker to control the page")
            page.js("delete window.linecipherServiceWorkerDownload")  # the page's own choice
            # Some 18 MB of 2.txt, more than one part.
            source = self.file("served-large.txt", large_text(9 << 20))
            reference = self.encrypt_seeded(page, source, "5550123", "served-reference.txt")
            self.assertEqual("service-worker" if streams else "download", page.saving())
            self.assertEqual([], accessibility_faults(page), "the box, a download under way")
            page.close_box()
            self.assertEqual(not streams, page.result_offered(), "a Blob only in Firefox")
            self.assertEqual(reference.read_bytes(), self.download().read_bytes())

            # And back: the streamed 1.txt is what linecipher-cli writes.
            page.click("plain-utf8")
            cipher = self.file("served-large-2.txt", reference.read_bytes())
            self.assertEqual((INFORMATION, DECRYPT_DONE, "information"),
                             page.run("decrypt", cipher))
            page.close_box()
            self.assertEqual(cli("decrypt", "-i", str(cipher), "-o", "-"),
                             self.download().read_bytes())
            page.click("plain-cp1251")

            # A command that stops offers nothing.
            self.assertEqual((ERROR, LINE_TOO_LONG, "error"), page.run(
                "encrypt", self.file("served-long.txt", b"ok\r\n" * 1000 + b"0" * 151)))
            page.close_box()
            self.assertFalse(page.result_offered())

            if ARGS.engine == "chromium":
                # A download that the browser stops (here: refuses) stops the command with the
                # standard error box, and the page goes on.
                cdp = page.driver.driver.execute_cdp_cmd
                cdp("Browser.setDownloadBehavior", {"behavior": "deny"})
                try:
                    box = page.run("encrypt", source)
                finally:
                    cdp("Browser.setDownloadBehavior",
                        {"behavior": "allow", "downloadPath": str(page.incoming)})
                self.assertEqual(("linecipher", "Stream write error.", "error"), box)
                page.close_box()
                self.assertFalse(page.result_offered())
                self.assertFalse(page.js("return document.getElementById('BPlim').disabled"))
                # Installable: the browser finds the manifest sound and nothing missing.
                self.assertEqual([], cdp("Page.getAppManifest", {})["errors"])
                self.assertEqual([], cdp("Page.getInstallabilityErrors", {})["installabilityErrors"])
        finally:
            server.terminate()
            server.communicate(timeout=10)

        # Offline: the page opens from what its service worker kept, and works.
        notice, _ = page.open(url)
        self.assertEqual((INFORMATION, NOTICE, "information"), notice)
        page.js("delete window.linecipherServiceWorkerDownload")
        self.assertEqual((INFORMATION, ENCRYPT_DONE, "information"),
                         page.run("encrypt", self.file("offline.txt", PLAIN)))
        page.close_box()
        cli("decrypt", "--encoding", "cp1251", "-i", str(self.download()), "-o",
            str(self.work / "offline-back.txt"))
        self.assertEqual(PLAIN_SAVED, (self.work / "offline-back.txt").read_bytes())

    def test_served_without_its_app_files(self):
        """A served page whose service worker cannot be registered (the page copied alone) or
        cannot keep its files (an icon missing) offers its result as a download, as from the
        disk."""
        folder = Path(ARGS.page).resolve().parent
        source = self.file("served-alone.txt", PLAIN)
        if ARGS.engine == "chromium":
            self.page.collect_logs()
            logged = len(self.page.console)
        for files in (["index.html"], ["index.html", "service-worker.js"]):
            with self.subTest(files=files):
                copy = self.work / ("alone-" + str(len(files)))
                copy.mkdir()
                for name in files:
                    (copy / name).write_bytes((folder / name).read_bytes())
                server, base = serve(copy)
                PageTest.served.append(base + "/index.html")
                try:
                    self.page.open(base + "/index.html")
                    self.page.js("delete window.linecipherServiceWorkerDownload")
                    self.assertEqual((INFORMATION, ENCRYPT_DONE, "information"),
                                     self.page.run("encrypt", source))
                    self.page.close_box()
                    self.assertEqual("download", self.page.saving())
                    self.assertTrue(self.page.result_offered())
                    self.assertEqual(len(PLAIN_LINES), len(self.download().read_bytes()
                                                           .split(b"\r\n")) - 1)
                finally:
                    server.terminate()
                    server.communicate(timeout=10)
        if ARGS.engine == "chromium":
            # The browser says that the files are missing, and nothing else goes wrong.
            self.page.collect_logs()
            faults = [e["message"] for e in self.page.console[logged:] if e["level"] == "SEVERE"]
            del self.page.console[logged:]
            self.assertTrue(faults)
            self.assertEqual([], [fault for fault in faults if "404" not in fault])

    def test_start(self):
        self.assertEqual((INFORMATION, NOTICE, "information"), self.notice)
        self.assertTrue(self.hidden_at_notice, "the window appears only after the notice")
        self.assertEqual("ъх0Кя5", self.page.driver.title())
        self.assertEqual("BPlim", self.focus_at_start)
        # The decrypted text as the programs write it here (Linux): UTF-8.
        self.assertTrue(self.utf8_at_start)
        for hidden in ("Bkluch", "BMKey", "E1"):
            self.assertFalse(self.page.displayed(hidden), hidden)

    def test_page_is_one_small_file(self):
        self.assertLessEqual(Path(ARGS.page).stat().st_size, 300 * 1024)

    def test_dropped_file(self):
        # Dropped onto a command's button, a file starts that command; elsewhere it is chosen.
        drop = """
            const [target, name, text] = arguments;
            const data = new DataTransfer();
            data.items.add(new File([text], name));
            document.getElementById(target).dispatchEvent(
                new DragEvent('drop', {bubbles: true, cancelable: true, dataTransfer: data}));"""
        self.page.js(drop, "files", "dropped.txt", "abc")
        self.assertIsNone(self.page.box())
        self.assertIn("dropped.txt", self.page.text("chosen"))
        self.page.js(drop, "BPlim", "dropped2.txt", "abc\r\n")
        self.assertEqual((INFORMATION, ENCRYPT_DONE, "information"), self.page.wait_box())
        self.page.close_box()
        self.assertEqual(1, len(self.page.lines()))
        self.assertIn("dropped2.txt", self.page.text("chosen"))

    def test_encrypt_in_page_decrypt_with_cli(self):
        source = self.file("text.txt", PLAIN)
        self.assertEqual((INFORMATION, ENCRYPT_DONE, "information"),
                         self.page.run("encrypt", source))
        self.page.close_box()
        cipher = self.download()
        self.assertEqual("2.txt", cipher.name)
        lines = cipher.read_bytes().split(b"\r\n")
        self.assertEqual(len(PLAIN_LINES) + 1, len(lines))
        self.assertEqual([2 * len(line.encode("cp1251")) + 4 for line in PLAIN_LINES],
                         [len(line) for line in lines[:-1]])
        # The result list shows the last lines made.
        self.assertEqual([line.decode("cp1251") for line in lines[:-1]], self.page.lines())
        cli("decrypt", "--encoding", "cp1251", "-i", str(cipher), "-o", str(self.work / "back.txt"))
        self.assertEqual(PLAIN_SAVED, (self.work / "back.txt").read_bytes())

    def test_encodings_recognised_as_by_the_programs(self):
        # The same lines in every encoding that the programs recognise (UTF-8 with a byte-order
        # mark is Notepad's): under one seed each gives the 2.txt that the native command gives
        # for it, and that is the 2.txt of the code page 1251 file.
        text = PLAIN.decode("cp1251")
        seed = "20260917"
        reference = self.native(seed, self.file("plain1251.txt", PLAIN), "reference-cp1251.txt")
        cases = [("cp1251", PLAIN), ("utf-8", text.encode("utf-8")),
                 ("utf-8 with BOM", b"\xef\xbb\xbf" + text.encode("utf-8")),
                 ("utf-16le with BOM", b"\xff\xfe" + text.encode("utf-16-le")),
                 ("utf-16be with BOM", b"\xfe\xff" + text.encode("utf-16-be"))]
        self.page.js("window.linecipherHeaderSeed = arguments[0]", seed)
        try:
            for name, data in cases:
                with self.subTest(encoding=name):
                    source = self.file(name.replace(" ", "-") + ".txt", data)
                    native = self.native(seed, source, "native-" + source.name)
                    self.assertEqual((INFORMATION, ENCRYPT_DONE, "information"),
                                     self.page.run("encrypt", source))
                    self.page.close_box()
                    cipher = self.download().read_bytes()
                    self.assertEqual(native.read_bytes(), cipher)
                    self.assertEqual(reference.read_bytes(), cipher)
            # Text with a character that code page 1251 lacks is encrypted byte for byte, and
            # decrypted to UTF-8 it comes back as it was.
            emoji = "Привет, 😀 мир!\r\nвторая строка\r\n".encode("utf-8")
            source = self.file("emoji.txt", emoji)
            reference = self.native(seed, source, "reference-emoji.txt")
            self.page.run("encrypt", source)
            self.page.close_box()
            cipher = self.download()
            self.assertEqual(reference.read_bytes(), cipher.read_bytes())
        finally:
            self.page.js("delete window.linecipherHeaderSeed")
        self.page.click("plain-utf8")
        self.assertEqual((INFORMATION, DECRYPT_DONE, "information"),
                         self.page.run("decrypt", cipher))
        self.page.close_box()
        # UTF-8 is written with the line ends of a system whose text it is: LF, as the page's
        # line-ends choice follows the encoding's.
        self.assertEqual(emoji.replace(b"\r\n", b"\n"), self.download().read_bytes())
        self.page.click("plain-cp1251")

    def test_encrypt_with_cli_decrypt_in_page(self):
        source = self.file("plain.txt", PLAIN)
        cipher = self.work / "in" / "cipher.txt"
        cli("encrypt", "-i", str(source), "-o", str(cipher))
        # UTF-8 is what linecipher-cli writes here (Linux) by default.
        for utf8, expected in ((False, PLAIN_SAVED), (True, cli("decrypt", "-i", str(cipher),
                                                                "-o", "-"))):
            with self.subTest(utf8=utf8):
                self.page.click("plain-utf8" if utf8 else "plain-cp1251")
                self.assertEqual((INFORMATION, DECRYPT_DONE, "information"),
                                 self.page.run("decrypt", cipher))
                self.page.close_box()
                plain = self.download()
                self.assertEqual("1.txt", plain.name)
                self.assertEqual(expected, plain.read_bytes())
                self.assertEqual(PLAIN_LINES, self.page.lines())
        self.page.click("plain-cp1251")

    def test_command_stops(self):
        cases = [
            ("encrypt", "long.txt", b"short\r\n" + b"0" * 151 + b"\r\nafter\r\n",
             LINE_TOO_LONG, 1),
            ("encrypt", "long-first.txt", b"1" * 151, LINE_TOO_LONG, 0),
            ("encrypt", "nul.txt", b"abc\r\nd\x00ef\r\n",
             NUL_BYTE.format(name="nul.txt", offset=6), None),
            ("decrypt", "nul2.txt", b"\x00", NUL_BYTE.format(name="nul2.txt", offset=0), None),
            ("encrypt", "empty.txt", b"", "Файл  1.txt  пуст!", 0),
            ("decrypt", "empty2.txt", b"", "Файл  2.txt  пуст!", 0),
        ]
        for command, name, data, message, shown in cases:
            with self.subTest(file=name):
                self.assertEqual((ERROR, message, "error"),
                                 self.page.run(command, self.file(name, data)))
                self.page.close_box()
                self.assertFalse(self.page.result_offered(), "no result is offered")
                if shown is not None:
                    # The cipher lines made before the over-long line stay in view.
                    self.assertEqual(shown, len(self.page.lines()))
                if shown == 1:
                    self.assertEqual(2 * len("short") + 4, len(self.page.lines()[0]))

    def test_result_too_large_for_a_download(self):
        """A result larger than the page may assemble for a download (the limit lowered here
        from the device's memory to 2 MB) ends with the page's box, and the page goes on."""
        source = self.file("big.txt", large_text(3 << 20))
        cipher = self.work / "in" / "big-2.txt"
        cli("encrypt", "-i", str(source), "-o", str(cipher))
        self.page.js("window.linecipherDownloadLimit = arguments[0]", 2 << 20)
        try:
            for command, path, name in (("encrypt", source, "2.txt"),
                                        ("decrypt", cipher, "1.txt")):
                with self.subTest(command=command):
                    self.assertEqual((ERROR, TOO_LARGE.format(name=name, mb=2), "error"),
                                     self.page.run(command, path))
                    self.page.close_box()
                    self.assertFalse(self.page.result_offered(), "no result is offered")
                    self.assertFalse(self.page.js(
                        "return document.getElementById('BPlim').disabled"))
        finally:
            self.page.js("delete window.linecipherDownloadLimit")
        self.assertEqual((INFORMATION, ENCRYPT_DONE, "information"),
                         self.page.run("encrypt", self.file("small.txt", PLAIN)))
        self.page.close_box()
        self.assertTrue(self.page.result_offered())

    def test_download_the_browser_cannot_keep(self):
        """A part of a download that the browser refuses memory for stops the command with the
        page's box. No result is offered, and the page goes on."""
        source = self.file("refused.txt", large_text(1 << 20))
        self.page.js("""
            window.RealBlob = window.RealBlob || Blob;
            window.Blob = function(parts, options) {
              if (parts.length === 1 && ArrayBuffer.isView(parts[0])) {
                throw new RangeError('Array buffer allocation failed');
              }
              return new RealBlob(parts, options);
            };""")
        try:
            box = self.page.run("encrypt", source)
        finally:
            self.page.js("window.Blob = window.RealBlob")
        refused = TOO_LARGE.format(name="2.txt", mb=0).replace(" (до 0 МБ)", "")
        self.assertEqual((ERROR, refused, "error"), box)
        self.page.close_box()
        self.assertFalse(self.page.result_offered(), "no result is offered")
        self.assertEqual((INFORMATION, ENCRYPT_DONE, "information"),
                         self.page.run("encrypt", self.file("kept.txt", PLAIN)))
        self.page.close_box()
        self.assertTrue(self.page.result_offered())

    def test_file_gone(self):
        # A name with a character that code page 1251 lacks, shown exactly.
        source = self.file("gone-ß.txt", PLAIN)
        self.page.choose(source)
        source.unlink()
        self.page.click("BPlim")
        caption, text, icon = self.page.wait_box()
        self.page.close_box()
        # The standard error box, under the title that the window takes from its program file.
        self.assertEqual(("linecipher", "error"), (caption, icon))
        # The browser's reason as a sentence, without the call or the frame that failed.
        self.assertRegex(text, r'^Cannot open file "gone-ß\.txt"\. [A-Z][^\[\]"]*\.$')
        self.assertNotIn("Failed to execute", text)
        self.assertFalse(self.page.result_offered())

    def test_large_file_fixed_seed_matches_native(self):
        data = large_text(20 << 20)
        source = self.file("large.txt", data)
        seed = "1234567890123456789"
        reference = self.native(seed, source, "reference.txt")
        self.page.js("""
            window.linecipherHeaderSeed = arguments[0];
            const bar = document.getElementById('ProgressBar1');
            window.progressSeen = [];
            new MutationObserver(() => progressSeen.push(Number(bar.getAttribute('aria-valuenow'))))
                .observe(bar, {attributes: true, attributeFilter: ['aria-valuenow']});""", seed)
        try:
            box = self.page.run("encrypt", source)
            at_box = self.page.js("const bar = document.getElementById('ProgressBar1');"
                                  "return [bar.getAttribute('aria-valuenow'),"
                                  "        bar.getAttribute('aria-valuemax')]")
            self.assertEqual((INFORMATION, ENCRYPT_DONE, "information"), box)
            self.page.close_box()
        finally:
            self.page.js("delete window.linecipherHeaderSeed")
        self.assertEqual([str(len(data))] * 2, at_box, "the bar is at its end during the box")
        # The observer reports the bar's return to 0 after the box closes, in its own time.
        self.page.wait(lambda: self.page.js("return progressSeen.at(-1)") == 0, timeout=10,
                       what="the bar to return to 0")
        seen = self.page.js("return progressSeen")
        moving = [p for p in seen if 0 < p < len(data)]
        self.assertGreaterEqual(len(set(moving)), 5, f"the bar moves: {seen}")
        self.assertEqual(sorted(seen[:-1]), seen[:-1], "the bar only moves on")
        self.assertEqual(0, seen[-1], "the bar returns to 0 after the box")
        cipher = self.download()
        self.assertEqual(reference.read_bytes(), cipher.read_bytes(),
                         "the page's core writes what the native core writes for the seed")
        # Without the fixed seed the headers are drawn afresh.
        self.page.run("encrypt", source)
        self.page.close_box()
        self.assertNotEqual(reference.read_bytes(), self.download().read_bytes())

    def test_accessibility(self):
        """The checker finds nothing on the window, on a box over it, and with a result offered."""
        self.assertEqual([], accessibility_faults(self.page), "the window")
        self.page.run("encrypt", self.file("checked.txt", PLAIN))
        self.assertEqual([], accessibility_faults(self.page), "a box over the window")
        self.page.close_box()
        self.assertTrue(self.page.result_offered())
        self.assertEqual([], accessibility_faults(self.page), "a result offered")

    def test_hidden_key_tools(self):
        # Hidden as in the window: reached here only through the page's own script.
        self.page.js("document.getElementById('BMKey').click()")
        key = self.page.wait(lambda: self.page.js("return document.getElementById('E1').value"),
                             what="a key alphabet")
        self.assertEqual(160, len(key))
        self.assertEqual(sorted(cli("key").decode().rstrip("\n")), sorted(key))
        self.page.js("document.getElementById('Bkluch').click()")
        fingerprint = cli("fingerprint").decode().rstrip("\n")
        self.page.wait(lambda: self.page.lines() == [fingerprint], what="the fingerprint")

    def test_streamed_save(self):
        """Where the browser has a save picker, the result goes into the picked file as it is
        made. A file of the origin-private file system stands in for the picked one, on the
        page served from 127.0.0.1 (a file:// page has a picker but no private file system)."""
        if ARGS.engine != "chromium":
            self.skipTest("only Chromium has showSaveFilePicker")
        server, base = serve(Path(ARGS.page).resolve().parent)
        page = self.page
        PageTest.served.append(base + "/" + Path(ARGS.page).name)
        try:
            page.open(base + "/" + Path(ARGS.page).name)
            self.assertTrue(page.js("return typeof showSaveFilePicker === 'function'"))
            page.js("""
                window.picked = [];
                window.privateFile = async (name) =>
                    (await navigator.storage.getDirectory()).getFileHandle(name, {create: true});
                window.linecipherSavePicker = async (options) => {
                  picked.push(options.suggestedName);
                  return privateFile('saved-' + options.suggestedName);
                };""")

            def saved(name):
                data = page.driver.js_async("""
                    const done = arguments[arguments.length - 1];
                    privateFile(arguments[0]).then((h) => h.getFile()).then((file) => {
                      const reader = new FileReader();
                      reader.onload = () => done(reader.result.slice(reader.result.indexOf(',') + 1));
                      reader.readAsDataURL(file);
                    }, (e) => done('failed: ' + e));""", name)
                return base64.b64decode(data)

            # Some 5 MB, written in two parts: byte for byte what the native command writes.
            source = self.file("streamed.txt", large_text(5 << 20))
            reference = self.encrypt_seeded(page, source, "987654321", "streamed-reference.txt")
            page.close_box()
            self.assertEqual(["2.txt"], page.js("return picked"))
            self.assertFalse(page.result_offered(), "saved, so not offered as a download")
            self.assertEqual(reference.read_bytes(), saved("saved-2.txt"))

            # And back: the streamed 1.txt is what linecipher-cli writes.
            page.click("plain-utf8")
            cipher = self.file("streamed-2.txt", reference.read_bytes())
            self.assertEqual((INFORMATION, DECRYPT_DONE, "information"),
                             page.run("decrypt", cipher))
            page.close_box()
            self.assertEqual(cli("decrypt", "-i", str(cipher), "-o", "-"), saved("saved-1.txt"))

            # A command that stops leaves the picked file as it was.
            self.assertEqual((ERROR, LINE_TOO_LONG, "error"), page.run(
                "encrypt", self.file("streamed-long.txt", b"ok\r\n" * 1000 + b"0" * 151)))
            page.close_box()
            self.assertEqual(reference.read_bytes(), saved("saved-2.txt"))

            # A file that cannot be written ends with the standard error box.
            page.js("""
                window.linecipherSavePicker = async () => ({createWritable: async () => ({
                  write: async () => { throw new DOMException('No space left.', 'QuotaExceededError'); },
                  truncate: async () => {}, close: async () => {}, abort: async () => {},
                })});""")
            self.assertEqual(("linecipher", "Stream write error.", "error"),
                             page.run("encrypt", source))
            page.close_box()
            self.assertFalse(page.result_offered())

            # Cancelled, the picker starts nothing.
            page.js("window.linecipherSavePicker = async () => {"
                    "  throw new DOMException('The user aborted a request.', 'AbortError'); }")
            page.choose(source)
            page.click("BPlim")
            time.sleep(1)
            self.assertIsNone(page.box())
            self.assertFalse(page.js("return document.getElementById('BPlim').disabled"))
        finally:
            page.js("window.linecipherSavePicker = null")
            page.click("plain-cp1251")
            server.terminate()
            server.communicate(timeout=10)

    def test_streamed_save_waits_for_the_disk(self):
        """A result streamed into a file is made no faster than the file takes it: while the
        writes hang, the command stops after a few parts; once they go on, the file gets every
        byte. (A picker of the test's own gives a file whose writes wait for the test.)"""
        data = large_text(5 << 20) * 16
        source = self.file("stalled.txt", data)
        seed = "4242"
        reference = self.native(seed, source, "stalled-reference.txt")
        self.page.js("""
            window.linecipherHeaderSeed = arguments[0];
            window.stalled = {parts: [], closed: false};
            const gate = new Promise((resolve) => { stalled.release = resolve; });
            window.linecipherSavePicker = async () => ({createWritable: async () => ({
              write: async (part) => { await gate; stalled.parts.push(part.slice()); },
              truncate: async () => { stalled.parts = []; },
              close: async () => { stalled.closed = true; }, abort: async () => {},
            })});""", seed)
        try:
            self.page.choose(source)
            self.page.click("BPlim")
            read = "return Number(document.getElementById('ProgressBar1')" \
                   ".getAttribute('aria-valuenow'))"
            seen = [-1]

            def still():
                time.sleep(1)
                seen.append(self.page.js(read))
                return seen[-1] > 0 and seen[-1] == seen[-2]
            self.page.wait(still, timeout=120, what="the command to stop for the writes")
            self.assertIsNone(self.page.box())
            # While the writes hang, at most three 16 MB parts of 2.txt are on their way and a
            # fourth is gathered: some 30 MB of 1.txt (the cipher text is about twice as long),
            # and the blocks read meanwhile; far from the 80 MB.
            print(f"held back at {seen[-1]} of {len(data)} bytes", file=sys.stderr)
            self.assertLess(seen[-1], 40 << 20, "the command waits for the file")
            self.page.js("stalled.release()")
            self.assertEqual((INFORMATION, ENCRYPT_DONE, "information"), self.page.wait_box())
            self.page.close_box()
        finally:
            self.page.js("delete window.linecipherHeaderSeed; window.linecipherSavePicker = null")
        digest = self.page.driver.js_async("""
            const done = arguments[arguments.length - 1];
            new Blob(stalled.parts).arrayBuffer().then((b) => crypto.subtle.digest('SHA-256', b))
                .then((d) => done([...new Uint8Array(d)].map((x) => x.toString(16)
                                                                  .padStart(2, '0')).join('')));""")
        self.assertTrue(self.page.js("return stalled.closed"))
        self.assertEqual(hashlib.sha256(reference.read_bytes()).hexdigest(), digest)

    def test_zz_served_and_offline(self):
        """Last: opened from `python3 -m http.server`, then the network log of the whole run."""
        server, base = serve(Path(ARGS.page).resolve().parent)
        try:
            notice, _ = self.page.open(base + "/" + Path(ARGS.page).name)
            self.assertEqual((INFORMATION, NOTICE, "information"), notice)
            source = self.file("served.txt", PLAIN)
            # A command given before any file is chosen starts once one is.
            self.page.click("BPlim")
            self.page.choose(source)
            self.assertEqual((INFORMATION, ENCRYPT_DONE, "information"), self.page.wait_box())
            self.page.close_box()
            cipher = self.download()
            cli("decrypt", "--encoding", "cp1251", "-i", str(cipher), "-o",
                str(self.work / "served-back.txt"))
            self.assertEqual(PLAIN_SAVED, (self.work / "served-back.txt").read_bytes())

            # The policy is in force: a request of the page's own script is refused.
            probe = self.page.driver.js_async("""
                const done = arguments[arguments.length - 1];
                let violated = null;
                document.addEventListener('securitypolicyviolation',
                                          (e) => { violated = e.effectiveDirective; });
                fetch(arguments[0]).then(() => done('fetched'),
                                         () => setTimeout(() => done(violated), 100));""",
                                                          base + "/probe")
            self.assertEqual("connect-src", probe)
        finally:
            server.terminate()
            log = server.communicate(timeout=10)[1]
        served = {line.split('"')[1] for line in log.splitlines() if '"' in line}
        # The page, and its service worker with the files it keeps for offline use.
        self.assertIn("GET /" + Path(ARGS.page).name + " HTTP/1.1", served)
        self.assertLessEqual(served, {f"GET /{name} HTTP/1.1" for name in APP_FILES},
                             "the server saw the page's files and nothing else")

        if ARGS.engine != "chromium":
            return  # only Chromium's driver gives the network log
        self.page.collect_logs()
        allowed = (self.url, base + "/" + Path(ARGS.page).name, *self.served)
        # The served pages' own files, and their service workers' downloads.
        folders = {url.rsplit("/", 1)[0] + "/" for url in allowed if url.startswith("http")}

        def own(url):
            folder, _, name = url.rpartition("/")
            return url in allowed or (
                folder + "/" in folders and name in APP_FILES) or any(
                    url.startswith(f + "download/") for f in folders)
        # The browser's own pages (its first empty tab) are no request of the page's.
        asked = [url for url in self.page.requests
                 if not url.startswith(("data:", "blob:", "chrome:", "chrome-untrusted:", "about:"))
                 and not own(url)]
        self.assertEqual([], asked, "no request but the page itself")
        self.assertLessEqual(set(allowed), set(self.page.requests), "the log shows the page")
        faults = [e["message"] for e in self.page.console if e["level"] == "SEVERE"
                  and "/probe" not in e["message"]]
        self.assertEqual([], faults)


# The controls of the window and of the file row, and what a phone layout asks of each.
CONTROLS = ("BPlim", "BRPlim", "ListBox2", "choose", "plain-cp1251", "plain-utf8", "download")
MEASURE = """
    const viewport = [innerWidth, innerHeight];
    const page = [document.documentElement.scrollWidth, document.body.scrollWidth];
    const controls = {};
    for (const id of arguments[0]) {
      const element = document.getElementById(id);
      // A radio button is tapped through its label, which holds it.
      const target = element.closest('label') || element;
      if (target.getClientRects().length === 0) continue;
      const r = target.getBoundingClientRect();
      const x = r.left + r.width / 2, y = r.top + r.height / 2;
      const hit = document.elementFromPoint(x, y);
      controls[id] = {rect: [r.left, r.top, r.right, r.bottom, r.width, r.height],
                      tapped: hit !== null && (target === hit || target.contains(hit)),
                      font: parseFloat(getComputedStyle(element).fontSize)};
    }
    const texts = [...document.querySelectorAll('.caption, .hint, .note, legend, #chosen, ' +
                                                '#box-text, #box-ok')]
        .filter((e) => e.getClientRects().length > 0)
        .map((e) => [e.id || e.className || e.tagName, parseFloat(getComputedStyle(e).fontSize)]);
    const box = document.getElementById('box');
    const b = box.open ? box.getBoundingClientRect() : null;
    return {viewport, page, controls, texts,
            box: b && [b.left, b.top, b.right, b.bottom]};"""


class PhoneLayoutTest(unittest.TestCase):
    """The page on phone screens, in Chromium's mobile emulation with touch: everything inside
    the viewport, no horizontal scrolling, text of 16 px, targets of 44 by 44 px that a tap
    reaches; the desktop look at desktop sizes; landscape, dark mode and zoom to 200 %."""

    SCREENS = [(390, 844, True), (320, 568, True), (844, 390, True), (450, 250, False)]

    @classmethod
    def setUpClass(cls):
        cls.work = Path(tempfile.mkdtemp(prefix="page_test."))
        cls.page = Page("phone", str(cls.work / "profile"))
        cls.cdp = cls.page.driver.driver.execute_cdp_cmd
        cls.url = Path(ARGS.page).resolve().as_uri()

    @classmethod
    def tearDownClass(cls):
        cls.page.quit()
        subprocess.run(["rm", "-rf", str(cls.work)], check=False)

    def screen(self, width, height, touch, scale=3):
        self.cdp("Emulation.setDeviceMetricsOverride", {
            "width": width, "height": height, "deviceScaleFactor": scale, "mobile": touch})
        self.cdp("Emulation.setTouchEmulationEnabled", {"enabled": touch, "maxTouchPoints": 5})
        self.cdp("Emulation.setEmitTouchEventsForMouse", {"enabled": touch})

    def tap(self, element_id):
        """A finger's tap at the middle of the element."""
        x, y = self.page.js("const r = document.getElementById(arguments[0])"
                            ".getBoundingClientRect(); return [r.x + r.width / 2,"
                            " r.y + r.height / 2]", element_id)
        for kind, points in (("touchStart", [{"x": x, "y": y}]), ("touchEnd", [])):
            self.cdp("Input.dispatchTouchEvent", {"type": kind, "touchPoints": points})

    def open(self, touch):
        """Opens the page and closes its notice as a finger or the mouse does."""
        self.page.driver.get(self.url)
        self.page.js(KEEP_RESULTS)  # no save picker: the headless browser cannot answer one
        self.page.wait_box(30)
        self.tap("box-ok") if touch else self.page.click("box-ok")
        self.page.wait(lambda: self.page.box() is None, what="the box to close")
        self.page.wait(lambda: self.page.displayed("Form1"), what="the window")

    def check_layout(self, what, touch):
        self.assertEqual(touch, self.page.js("return matchMedia('(pointer: coarse)').matches"))
        m = self.page.js(MEASURE, CONTROLS)
        width, height = m["viewport"]
        self.assertLessEqual(max(m["page"]), width, f"{what}: no horizontal scrolling")
        for name, size in m["texts"]:
            self.assertGreaterEqual(size, 16, f"{what}: the text of {name}")
        if m["box"]:
            left, top, right, bottom = m["box"]
            self.assertTrue(left >= 0 and right <= width and top >= 0 and bottom <= height,
                            f"{what}: the box {m['box']} fits the viewport")
            return
        self.assertTrue({"BPlim", "BRPlim", "ListBox2", "choose"} <= set(m["controls"]), what)
        for name, c in m["controls"].items():
            left, top, right, bottom, w, h = c["rect"]
            self.assertTrue(left >= 0 and right <= width, f"{what}: {name} {c['rect']} is inside")
            self.assertGreaterEqual(c["font"], 16, f"{what}: the text of {name}")
            if touch:
                self.assertGreaterEqual(min(w, h), 44, f"{what}: {name} is a touch target")
            if top >= 0 and bottom <= height:  # in view: scrolled to, it is tapped
                self.assertTrue(c["tapped"], f"{what}: a tap on {name} reaches it")

    def test_every_screen(self):
        source = self.work / "phone.txt"
        source.write_bytes(PLAIN)
        for width, height, touch in self.SCREENS:
            with self.subTest(screen=f"{width}x{height}"):
                self.screen(width, height, touch)
                self.page.driver.get(self.url)
                self.page.js(KEEP_RESULTS)
                self.page.wait_box(30)
                self.check_layout(f"{width}x{height}, the start-up notice", touch)
                self.tap("box-ok") if touch else self.page.click("box-ok")
                self.page.wait(lambda: self.page.box() is None, what="a tap to close the box")
                self.page.wait(lambda: self.page.displayed("Form1"), what="the window")
                self.check_layout(f"{width}x{height}, the window", touch)
                # A command's result: the link to it is a target as well.
                self.assertEqual((INFORMATION, ENCRYPT_DONE, "information"),
                                 self.page.run("encrypt", source))
                self.check_layout(f"{width}x{height}, the completion box", touch)
                self.tap("box-ok") if touch else self.page.click("box-ok")
                self.page.wait(lambda: self.page.box() is None, what="the box to close")
                self.assertTrue(self.page.result_offered())
                self.check_layout(f"{width}x{height}, the window with a result", touch)
                self.page.js("window.scrollTo(0, document.body.scrollHeight)")
                self.check_layout(f"{width}x{height}, scrolled down", touch)

    def test_keyboard_order_and_names(self):
        self.screen(390, 844, True)
        self.open(True)
        order = self.page.js("""
            return [...document.querySelectorAll('button, [tabindex], input, a[href]')]
                .filter((e) => e.getClientRects().length > 0 && e.tabIndex >= 0)
                .map((e) => e.id)""")
        self.assertEqual(["BPlim", "BRPlim", "ListBox2", "choose", "plain-cp1251", "plain-utf8",
                          "plain-crlf", "plain-lf"], order)
        positions = self.page.js("""return arguments[0].map((id) => {
            const r = document.getElementById(id).getBoundingClientRect(); return [r.y, r.x]; })""",
                                 order[:4])
        self.assertEqual(sorted(positions), positions, "the order on the screen is the tab order")
        self.assertEqual("Результат", self.page.js(
            "return document.getElementById('ListBox2').getAttribute('aria-label')"))

    def test_desktop_keeps_the_window(self):
        self.screen(900, 500, False, scale=1)
        self.open(False)
        rects = self.page.js("""return ['Form1', 'BPlim', 'BRPlim', 'ProgressBar1', 'ListBox2']
            .map((id) => { const r = document.getElementById(id).getBoundingClientRect();
                           return [Math.round(r.width), Math.round(r.height)]; })""")
        self.assertEqual([85, 25], rects[1])
        self.assertEqual([85, 25], rects[2])
        self.assertEqual([265, 17], rects[3])
        self.assertEqual([517, 21], rects[4])
        self.assertEqual(11, self.page.js(
            "return parseFloat(getComputedStyle(document.getElementById('BPlim')).fontSize)"))

    def test_dark_mode(self):
        self.screen(390, 844, True)
        colours = {}
        for scheme in ("light", "dark"):
            self.cdp("Emulation.setEmulatedMedia",
                     {"features": [{"name": "prefers-color-scheme", "value": scheme}]})
            self.open(True)
            colours[scheme] = self.page.js("""return ['.window', '#ListBox2', '#BPlim'].map((s) => {
                const style = getComputedStyle(document.querySelector(s));
                return [style.color, style.backgroundColor]; })""")
        self.cdp("Emulation.setEmulatedMedia", {"features": []})

        def luminance(colour):
            r, g, b = (float(v) for v in colour[colour.index("(") + 1:-1].split(",")[:3])
            return 0.2126 * r + 0.7152 * g + 0.0722 * b
        for text, background in colours["dark"]:
            self.assertLess(luminance(background), 80, "a dark background")
            self.assertGreater(luminance(text) - luminance(background), 120, "legible text")
        self.assertNotEqual(colours["light"], colours["dark"])

    def test_accessibility_in_each_layout_and_scheme(self):
        source = self.work / "checked.txt"
        source.write_bytes(PLAIN)
        layouts = {"desktop": (900, 500, False, 1), "phone": (390, 844, True, 3)}
        try:
            for scheme in ("light", "dark"):
                self.cdp("Emulation.setEmulatedMedia",
                         {"features": [{"name": "prefers-color-scheme", "value": scheme}]})
                for layout, (width, height, touch, scale) in layouts.items():
                    with self.subTest(layout=layout, scheme=scheme):
                        self.screen(width, height, touch, scale)
                        self.page.driver.get(self.url)
                        self.page.js(KEEP_RESULTS)
                        self.page.wait_box(30)
                        self.assertEqual([], accessibility_faults(self.page), "the notice")
                        self.tap("box-ok") if touch else self.page.click("box-ok")
                        self.page.wait(lambda: self.page.box() is None, what="the box to close")
                        self.page.wait(lambda: self.page.displayed("Form1"), what="the window")
                        self.assertEqual([], accessibility_faults(self.page), "the window")
                        self.page.run("encrypt", source)
                        self.tap("box-ok") if touch else self.page.click("box-ok")
                        self.page.wait(lambda: self.page.box() is None, what="the box to close")
                        self.assertEqual([], accessibility_faults(self.page), "a result offered")
        finally:
            self.cdp("Emulation.setEmulatedMedia", {"features": []})

    def test_zz_screenshot(self):
        """The phone screenshot of the README, when asked for (--screenshot FILE)."""
        if not ARGS.screenshot:
            self.skipTest("no --screenshot")
        self.screen(390, 844, True, scale=2)
        self.open(True)
        source = self.work / "phone.txt"
        source.write_bytes(PLAIN)
        self.page.run("encrypt", source)
        self.tap("box-ok")
        self.page.wait(lambda: self.page.box() is None, what="the box to close")
        self.page.driver.driver.save_screenshot(ARGS.screenshot)


def main():
    global ARGS
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--page", required=True)
    parser.add_argument("--cli", required=True)
    parser.add_argument("--seeded", required=True)
    parser.add_argument("--chromium", default="/usr/bin/chromium")
    parser.add_argument("--chromedriver", default="/usr/bin/chromedriver")
    parser.add_argument("--engine", choices=("chromium", "firefox", "webkit", "phone"),
                        default="chromium")
    parser.add_argument("--firefox", default="/usr/bin/firefox-esr")
    parser.add_argument("--puppeteer", help="the folder that holds node_modules/puppeteer-core")
    parser.add_argument("--webkitdriver", default="/usr/bin/WebKitWebDriver")
    parser.add_argument("--minibrowser",
                        default="/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser")
    parser.add_argument("--screenshot", help="the phone screenshot to make (--engine phone)")
    parser.add_argument("--served", action="store_true",
                        help="every test on the page from `python3 -m http.server`, not file://")
    ARGS, rest = parser.parse_known_args()
    tests = ["PhoneLayoutTest"] if ARGS.engine == "phone" else ["PageTest"]
    unittest.main(argv=[sys.argv[0], "-v", *(rest or tests)])


if __name__ == "__main__":
    main()
