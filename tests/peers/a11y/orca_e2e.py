#!/usr/bin/python3
"""orca_e2e.py: what Orca speaks for the demo window, asserted. Runs as run.sh's probe (--demo --orca).

Keys go to the window through xdotool; what Orca said is read from its debug file as it grows. Every wait has a
deadline. Prints the transcript, one line per key or event, and the failed checks; exits 1 on any failure.
  ORCA_E2E_TRANSCRIPT=FILE  also writes the transcript there
"""
import os, re, subprocess, sys, time

RUN_DIR = os.environ["RUN_DIR"]
APP_PID = os.environ["APP_PID"]
ROOT = os.environ.get("ROOT", ".")
BUILD = os.environ.get("ORCA_E2E_BUILD", os.path.join(ROOT, "build"))
DEBUG = os.path.join(RUN_DIR, "orca-debug.out")
SPOKEN = re.compile(r"SPEECH OUTPUT: '(.*?)'\s*\{'")
START = time.monotonic()
transcript, failures = [], []


class Speech:
    """Orca's utterances from its debug file, in order, read as the file grows."""

    def __init__(self):
        self.pos, self.lines, self.partial = 0, [], ""

    def poll(self):
        try:
            with open(DEBUG, errors="replace") as f:
                f.seek(self.pos)
                data = f.read()
                self.pos = f.tell()
        except OSError:
            return
        data = self.partial + data
        parts = data.split("\n")
        self.partial = parts.pop()
        for line in parts:
            m = SPOKEN.search(line)
            if m and m.group(1).strip():
                self.lines.append(m.group(1).strip())

    def mark(self):
        self.poll()
        return len(self.lines)

    def since(self, mark):
        self.poll()
        return self.lines[mark:]

    def wait(self, mark, pred, seconds):
        """Polls until pred(utterances since mark) holds; False when the deadline passes first."""
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            if pred(self.since(mark)):
                return True
            time.sleep(0.1)
        return pred(self.since(mark))


speech = Speech()


def windows(name_regex):
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", APP_PID, "--name", name_regex],
                         capture_output=True, text=True).stdout.split()
    return out


def focus(name_regex, seconds=15):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        w = windows(name_regex)
        if w:
            subprocess.run(["xdotool", "windowfocus", "--sync", w[-1]], capture_output=True)
            return True
        time.sleep(0.2)
    return False


def key(k, settle=1.5):
    """Presses a key and returns what Orca said for it: waits for the first utterance, then for a short quiet."""
    m = speech.mark()
    subprocess.run(["xdotool", "key", "--clearmodifiers", k], capture_output=True)
    speech.wait(m, lambda s: len(s) > 0, settle)
    n = -1
    while n != len(speech.since(m)):  # Orca speaks a control in a few pieces
        n = len(speech.since(m))
        time.sleep(0.6)
    said = [s for s in speech.since(m) if s.lower() not in ("tab", "left control", "left shift", "escape")]
    transcript.append("%-14s | %s" % (k, " / ".join(said)))
    return " ".join(said)


def event(label, pred, seconds):
    m = speech.mark()
    ok = speech.wait(m, lambda s: pred(" / ".join(s)), seconds)
    transcript.append("%-14s | %s" % ("(" + label + ")", " / ".join(speech.since(m))))
    return ok


def check(ok, what):
    if not ok:
        failures.append(what)


NOISE = re.compile(r"left paren|right paren|right arrow|speaker high|satellite|gear|radio\b|speech balloon|"
                   r"clipboard|busts in silhouette|scroll\b|studio microphone|large green circle", re.I)

# ---- the window is up and connected: Orca has started speaking
check(focus("^Orvenda$"), "the main window was never shown")
check(event("connected", lambda s: "Connected to" in s or "Verbunden mit" in s, 40),
      "the connection was never announced")

# ---- Tab through the main window: every stop named, in the order the eye reads, no frame, no picture names
main_tabs = []
for _ in range(int(os.environ.get("ORCA_E2E_MAIN_TABS", "34"))):
    main_tabs.append(key("Tab"))
expected = ["Disconnect push button", "Settings push button", "Chat push button", "TG 262", "TG 91",
            "TG number", "Select TG", "Scan push button", "Hold TG", "QSY", "Push to talk", "TX volume: 100 percent",
            "TX AGC", "TX equalizer", "RX volume: 100 percent", "RX AGC", "RX equalizer", "Roger beep",
            "Roger character", "Show TG names", "Clear live list", "Live list", "Last heard list", "Buddy alert",
            "Edit buddy list", "Clear buddy activity", "Buddy list", "Log", "Chat: Online"]
at = 0
for name in expected:
    while at < len(main_tabs) and name not in main_tabs[at]:
        at += 1
    check(at < len(main_tabs), "Tab never reached %r in its place (after the ones before it)" % name)
    if at >= len(main_tabs):
        break
check(not any(t.startswith("Orvenda frame") for t in main_tabs), "the window frame is a Tab stop")
noisy = [t for t in main_tabs if NOISE.search(t)]
check(not noisy, "pictures or symbols read aloud: %s" % noisy[:3])

# ---- a talker starts while the focus is in the window
check(event("talker", lambda s: "notification DL0DEMO" in s or "notification W0DEMO" in s, 45),
      "a talker change was not spoken")

# ---- a new live row while the live list has the focus
key("F5")
check(event("live row", lambda s: re.search(r"notification.*\b(DL0DEMO|W0DEMO), TG \d+", s) is not None, 45),
      "a new row of the focused live list was not spoken")

# ---- a chat message arrives
send = subprocess.Popen([os.path.join(BUILD, "orvenda-cli"), "--settings", os.path.join(RUN_DIR, "demo", "w0demo-reply.json"),
                         "--network", os.path.join(RUN_DIR, "demo", "network.json"), "--chat-only",
                         "--chat-send", "Testing one two"],
                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
check(event("chat message", lambda s: "Chat message from W0DEMO" in s and "Testing one two" in s, 25),
      "an arriving chat message was not spoken")
send.terminate()  # a chat-only client runs until told to stop
try:
    send.wait(timeout=10)
except subprocess.TimeoutExpired:
    send.kill()
    send.wait()

# ---- the setup dialog's drop-down lists say their value
key("ctrl+s")
check(focus("Settings$"), "the setup dialog did not open")
combos = []
for _ in range(int(os.environ.get("ORCA_E2E_SETUP_TABS", "70"))):
    said = key("Tab", settle=1.0)
    if "combo box" in said:
        combos.append(said)
    if any("PTT key" in c for c in combos) and any("Language" in c for c in combos):
        break
check(any(re.search(r"PTT key: \S+.*combo box", c) for c in combos), "the PTT key list is read without its value")
check(any(re.search(r"Language: \S+.*combo box", c) for c in combos), "the language list is read without its value")
check(all(re.search(r"[\w)]: \S", c) for c in combos), "a drop-down list without a value: %s" %
      [c for c in combos if not re.search(r"[\w)]: \S", c)][:3])
key("Escape")

text = "\n".join(transcript)
print(text)
if os.environ.get("ORCA_E2E_TRANSCRIPT"):
    with open(os.environ["ORCA_E2E_TRANSCRIPT"], "w") as f:
        f.write(text + "\n")
print("took %.0f s" % (time.monotonic() - START))
for f in failures:
    print("FAILED: " + f)
sys.exit(1 if failures else 0)
