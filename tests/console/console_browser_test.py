#!/usr/bin/env python3
"""The operator's console in a real browser.

Starts `mirendal serve` on a loopback port with a throw-away SQLite database; a headless game
run makes a player and plays a level, and a second one fills in the menu's report form (a
hostile text, the level's replay attached) and sends it. Then Debian's headless chromium drives
the console: a wrong token is refused, a remote value is changed through the review and the
next headless run picks it up, a stale write is refused and a change undone, the report is
found, read (its text stays text) and its replay downloaded byte for byte and played back, its
player looked up and sent a push message that the player's token then reads, a message to all
is sent at the second click, and the funnel's time range filters.

With --screenshots DIR it also writes console-*.png of each page.
Exit codes: 0 passed, 1 failed, 77 skipped (no headless chromium).
"""

import argparse
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import urllib.request

SKIP = 77
ADMIN = "console-test-admin-token-" + "k" * 24
HOSTILE = "<script>alert(1)</script>"
# The whole test, whatever hangs: past it the watchdog ends every process the test started
# and fails. The browser's start has a bound of its own; past it the test skips.
BUDGET_SECONDS = 60
START_SECONDS = 20
STEP_SECONDS = 15  # one wait for the page to show something

# What the test is doing (for the watchdog's line) and the process groups it started.
state = {"step": "starting", "groups": [], "folder": ""}


def fail(message):
    print("console_browser: FAILED: " + message, file=sys.stderr)
    sys.exit(1)


def step(what):
    state["step"] = what


def end_groups():
    for pid in state["groups"]:
        try:
            os.killpg(pid, signal.SIGKILL)
        except OSError:
            pass


def watchdog():
    """Ends the test, and all it started, once it has run BUDGET_SECONDS."""
    def expire():
        print("console_browser: FAILED: still running after %d s while %s" % (BUDGET_SECONDS, state["step"]),
              file=sys.stderr, flush=True)
        end_groups()
        if state["folder"]:
            shutil.rmtree(state["folder"], ignore_errors=True)
        os._exit(1)
    timer = threading.Timer(BUDGET_SECONDS, expire)
    timer.daemon = True
    timer.start()


def check(condition, message):
    if not condition:
        fail(message)


def run(args, timeout=30):
    """Runs a command to its end (in a process group the watchdog can end); its output."""
    p = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, start_new_session=True)
    state["groups"].append(p.pid)
    try:
        out, err = p.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        p.kill()
        p.communicate()
        fail(" ".join(args) + " still running after %d s" % timeout)
    finally:
        state["groups"].remove(p.pid)
    check(p.returncode == 0, " ".join(args) + " exited " + str(p.returncode) + ":\n" + out + err)
    return out


def request(url, method="GET", token=None, body=None):
    headers = {"Authorization": "Bearer " + token} if token else {}
    data = None
    if body is not None:
        data = json.dumps(body).encode()
        headers["Content-Type"] = "application/json"
    req = urllib.request.Request(url, data=data, headers=headers, method=method)
    with urllib.request.urlopen(req, timeout=10) as res:
        return res.read()


def start_browser(download_dir):
    """A headless chromium under selenium, or None with the reason."""
    try:
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service
    except ImportError:
        return None, "python3-selenium is not installed"
    chromium = shutil.which("chromium") or shutil.which("chromium-browser")
    driver = shutil.which("chromedriver")
    if not chromium or not driver:
        return None, "chromium or chromedriver is not on PATH"
    options = webdriver.ChromeOptions()
    options.binary_location = chromium
    for flag in ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--disable-dev-shm-usage", "--window-size=1280,900",
                 "--user-data-dir=" + os.path.join(download_dir, "profile")]:
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # chromium refuses root with its sandbox on
    options.add_experimental_option("prefs", {"download.default_directory": download_dir,
                                              "download.prompt_for_download": False})
    # chromedriver and the chromium it starts in a process group of their own, so that a
    # browser that hangs can be ended whole.
    try:
        service = Service(executable_path=driver, popen_kw={"start_new_session": True})
    except TypeError:  # an older selenium without popen_kw
        service = Service(executable_path=driver)
    started = {}

    def start():
        try:
            started["browser"] = webdriver.Chrome(service=service, options=options)
        except Exception as e:  # the browser could not start here: no display-less chromium
            started["why"] = str(e).strip().splitlines()[0] if str(e).strip() else type(e).__name__
    starter = threading.Thread(target=start, daemon=True)
    starter.start()
    starter.join(START_SECONDS)
    if getattr(service, "process", None) is not None:
        state["groups"].append(service.process.pid)
    if "browser" not in started:
        end_groups()
        if starter.is_alive():
            return None, "headless chromium did not start within %d s" % START_SECONDS
        return None, "headless chromium does not start: " + started.get("why", "no reason given")
    browser = started["browser"]
    browser.set_page_load_timeout(STEP_SECONDS)
    browser.set_script_timeout(STEP_SECONDS)
    return browser, ""


class Console:
    def __init__(self, browser, base, shots):
        from selenium.webdriver.common.by import By
        from selenium.webdriver.support.ui import WebDriverWait
        from selenium.common import exceptions
        self.errors = exceptions
        self.b, self.base, self.shots, self.By = browser, base, shots, By
        self.wait = WebDriverWait(browser, STEP_SECONDS, poll_frequency=0.1)

    def css(self, selector):
        return self.b.find_element(self.By.CSS_SELECTOR, selector)

    def until(self, condition, what):
        # The pages rebuild themselves: an element read a moment ago may be gone by now.
        def attempt(_):
            try:
                return condition()
            except (self.errors.NoSuchElementException, self.errors.StaleElementReferenceException):
                return False
        try:
            return self.wait.until(attempt)
        except self.errors.TimeoutException:
            fail("the console never showed " + what)

    def visible(self, selector):
        def find():
            found = self.b.find_elements(self.By.CSS_SELECTOR, selector)
            return found[0] if found and found[0].is_displayed() else None
        return self.until(find, selector)

    def shot(self, name):
        if self.shots:
            path = os.path.join(self.shots, "console-" + name + ".png")
            check(self.b.save_screenshot(path), "could not write " + path)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--mirendal", required=True)
    parser.add_argument("--screenshots", default="")
    args = parser.parse_args()
    mirendal = os.path.abspath(args.mirendal)
    if args.screenshots:
        args.screenshots = os.path.abspath(args.screenshots)
        os.makedirs(args.screenshots, exist_ok=True)
    folder = tempfile.mkdtemp(prefix="mirendal-console-")
    state["folder"] = folder
    server = None
    browser = None
    watchdog()
    try:
        browser, why = start_browser(os.path.join(folder, "downloads"))
        if browser is None:
            print("console_browser: SKIPPED: " + why)
            return SKIP

        with open(os.path.join(folder, "admin"), "w") as f:
            f.write(ADMIN + "\n")
        server = subprocess.Popen(
            [mirendal, "serve", "--db", "sqlite:" + os.path.join(folder, "server.db"),
             "--listen", "127.0.0.1:0", "--admin-token-file", os.path.join(folder, "admin"),
             "--rate-limit", "0", "--threads", "2"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, start_new_session=True)
        state["groups"].append(server.pid)
        step("waiting for the server's address")
        base = server.stdout.readline().strip()
        check(base.startswith("http://127.0.0.1:"), "the server did not start: " + base)
        # The request log is not read: drain it so the server never blocks on a full pipe.
        subprocess.Popen(["cat"], stdin=server.stdout, stdout=subprocess.DEVNULL, start_new_session=True)

        step("playing a headless run")
        # A player's headless run: an account, a saved game, level events and a last attempt.
        data = os.path.join(folder, "player")
        run([mirendal, "play", "--headless", "--services", base, "--level", "1", "--frames", "120",
             "--data-dir", data])
        with open(os.path.join(data, "server_account.json")) as f:
            account = json.load(f)
        with open(os.path.join(data, "replays", "last_attempt.replay"), "rb") as f:
            replay = f.read()
        # The same player sends a problem report from the menu's form, with that attempt
        # attached and a text that would run as script if the console put it in as markup.
        script = os.path.join(folder, "report.txt")
        with open(script, "w") as f:
            f.write("0.5 ReportButton click\n1.0 ReportInput type %s and then nothing\n"
                    "1.2 AttachReplayButton click\n1.5 SendReportButton click\n" % HOSTILE)
        run([mirendal, "play", "--headless", "--menu", "--inputs", script, "--seconds", "3",
             "--services", base, "--data-dir", data])
        reports = json.loads(request(base + "/v1/reports", token=ADMIN))["reports"]
        check(len(reports) == 1 and reports[0]["player_id"] == account["player_id"] and
              reports[0]["replay_bytes"] == len(replay), "the game's report: " + json.dumps(reports))
        sent = reports[0]
        report = sent["report"]
        # An achievement of the player's, as the game reports it.
        achievement = "CgkI-placeholder-a_warrior"
        request(base + "/v1/players/%s/achievements/%s" % (account["player_id"], achievement), "POST", account["token"])
        if args.screenshots:
            # Pictures for the manual: a funnel over a few levels and some older reports.
            events = []
            for level, (starts, won, lost) in enumerate([(40, 31, 9), (30, 19, 11), (22, 15, 7), (17, 8, 9), (9, 6, 3)], 1):
                for name, n in [("Level_start", starts), ("Level_Won", won), ("Level_Lost", lost)]:
                    events += [{"name": name, "params": {"Level_Name": "L%d" % level}, "at": 1}] * n
            request(base + "/v1/events", "POST", account["token"], events)
            for text in ["The shop \"Buy\" button does nothing", "Music keeps playing after I switch it off"]:
                older = dict(report, reportData=text)
                request(base + "/v1/reports", "POST", account["token"], older)

        step("signing in")
        c = Console(browser, base, args.screenshots)
        browser.get(base + "/console/")
        # A wrong token: refused with the API's own reason.
        c.visible("#token").send_keys("not-the-admin-token")
        c.css("#sign-in-form button").click()
        c.until(lambda: c.css("#sign-in-error").text == "unknown token", "the API's refusal")
        c.shot("sign-in")
        c.css("#token").clear()
        c.css("#token").send_keys(ADMIN)
        c.css("#sign-in-form button").click()
        check(not browser.get_cookies(), "the console set a cookie")

        step("changing the configuration")
        # The configuration: change reward_coin, review the difference, write it.
        field = c.visible('input[data-key="reward_coin"]')
        c.css('input[data-key="isisy_price"]').send_keys("-5")
        c.css("#config-review-button").click()
        c.until(lambda: "isisy_price" in c.css("#page .error[role=alert]").text, "a refused range")
        c.css('input[data-key="isisy_price"]').clear()
        field.send_keys("777")
        c.css("#config-review-button").click()
        review = c.visible("#config-review")
        check("reward_coin" in review.text and "777" in review.text, "the review: " + review.text)
        c.shot("config")
        c.css("#config-confirm").click()
        c.until(lambda: c.css("#config-status").text.startswith("Written"), "the write")
        stored = json.loads(request(base + "/v1/config"))
        check(stored == {"reward_coin": 777}, "the stored configuration: " + json.dumps(stored))
        check(c.css(".undo") is not None, "the history")
        step("playing a run that fetches the configuration")
        # The game picks it up: a headless run fetches and applies it to the player record.
        fresh = os.path.join(folder, "fresh")
        run([mirendal, "play", "--headless", "--menu", "--frames", "3000", "--services", base,
             "--data-dir", fresh])
        record = json.loads(run([mirendal, "save", "inspect", "--json", "--data-dir", fresh]))
        check(record.get("rewardCoinsValue") == 777, "the game read reward_coin as " +
              str(record.get("rewardCoinsValue")))

        step("undoing a change")
        # Another operator writes while this page is open: the page's own write is refused
        # rather than silently replacing theirs.
        request(base + "/v1/config", "PUT", ADMIN, {"reward_coin": 777, "w2y_damage": 14})
        c.css(".undo").click()
        c.visible("#config-confirm").click()
        c.until(lambda: "written elsewhere" in c.css("#page .error[role=alert]").text, "the refused stale write")
        check(json.loads(request(base + "/v1/config")) == {"reward_coin": 777, "w2y_damage": 14},
              "a stale write went through")
        c.css("#config-reload").click()
        # The newest change undone: its review shows what goes back, then the write.
        c.until(lambda: len(browser.find_elements(c.By.CSS_SELECTOR, ".undo")) == 2, "the history of two changes")
        c.css(".undo").click()
        review = c.visible("#config-review")
        check("w2y_damage" in review.text and "14" in review.text and "reward_coin" not in review.text,
              "the undo's review: " + review.text)
        c.css("#config-confirm").click()
        c.until(lambda: c.css("#config-status").text.startswith("Written"), "the undo's write")
        stored = json.loads(request(base + "/v1/config"))
        check(stored == {"reward_coin": 777}, "the configuration after the undo: " + json.dumps(stored))
        c.until(lambda: len(browser.find_elements(c.By.CSS_SELECTOR, ".undo")) == 3, "the undo in the history")
        if args.screenshots:
            browser.execute_script("arguments[0].scrollIntoView()", c.css(".undo"))
            c.shot("config-history")

        step("reading the report")
        # The report: in the list, opened in full, its text as text, its replay downloadable.
        browser.get(base + "/console/#reports")
        c.visible('tr[data-id="%d"]' % sent["id"]).click()
        text = c.visible("#report-text")
        check(text.text.startswith(HOSTILE), "the report's text: " + text.text)
        check(not browser.find_elements(c.By.CSS_SELECTOR, "#page script"), "the text became markup")
        command = c.css("#replay-command").text
        check(command == "mirendal play --play-demo report-%d.replay" % sent["id"], command)
        c.shot("reports")
        c.css("#replay-download").click()
        saved = os.path.join(folder, "downloads", "report-%d.replay" % sent["id"])
        c.until(lambda: os.path.exists(saved) and open(saved, "rb").read() == replay, "the replay download")
        # The command the console shows plays the download back.
        run([mirendal, "play", "--headless", "--play-demo", saved, "--data-dir", os.path.join(folder, "watch")])

        step("looking up the player")
        # The report's player: the saved game's metadata, then a push message.
        c.css("#report-player").click()
        c.until(lambda: "Version" in c.css("#saved-game").text, "the player's saved game")
        check(achievement in c.css("#player-detail").text, "the player's achievement")
        c.css("#message-title").send_keys("Thanks for the report")
        c.css("#message-body").send_keys(HOSTILE)
        c.css("#message-send").click()
        c.until(lambda: c.css("#message-result").text.startswith("Queued as message"), "the message queued")
        c.until(lambda: HOSTILE in c.css("#player-messages").text, "the message in the player's queue")
        check(not browser.find_elements(c.By.CSS_SELECTOR, "#page script"), "the message became markup")
        c.shot("players")
        inbox = json.loads(request(base + "/v1/players/%s/messages" % account["player_id"], token=account["token"]))
        check([m.get("body") for m in inbox["messages"]] == [HOSTILE], json.dumps(inbox))
        # A message to every player goes out only at the second click.
        browser.get(base + "/console/#players")
        c.visible("#message-all #message-title").send_keys("Double coins this weekend")
        c.css("#message-send").click()
        c.until(lambda: "Click again" in c.css("#message-result").text, "the question before a message to all")
        check(len(json.loads(request(base + "/v1/players/%s/messages" % account["player_id"],
                                     token=account["token"]))["messages"]) == 1, "sent to all at the first click")
        c.css("#message-send").click()
        c.until(lambda: c.css("#message-result").text.startswith("Queued as message"), "the message to all queued")
        inbox = json.loads(request(base + "/v1/players/%s/messages" % account["player_id"], token=account["token"]))
        check([m.get("title") for m in inbox["messages"]][-1] == "Double coins this weekend", json.dumps(inbox))

        step("showing the funnel and the server's health")
        browser.get(base + "/console/#funnel")
        c.until(lambda: browser.find_elements(c.By.CSS_SELECTOR, "#funnel-chart rect.starts"), "the funnel chart")
        c.shot("funnel")
        # The time range: the run's events are in the last hour and not in a range of long ago.
        pick = 'arguments[0].value = arguments[1]; arguments[0].dispatchEvent(new Event("change"))'
        browser.execute_script(pick, c.css("#funnel-range"), "1h")
        c.until(lambda: c.css("#page table td").text == "L1", "the last hour's funnel")
        browser.execute_script(pick, c.css("#funnel-range"), "custom")
        browser.execute_script(pick, c.visible("#funnel-to"), "2000-01-01T00:00")
        c.until(lambda: "No level events in this range" in c.css("#page").text, "an empty range")
        browser.get(base + "/console/#health")
        c.until(lambda: c.css("#health-ok").text == "ok", "the server's health")
        # The figures from two readings of /metrics: this page's own calls were answered.
        c.until(lambda: browser.find_elements(c.By.CSS_SELECTOR, "#latency-p99"), "the server's figures")
        check(c.css("#latency-p99").text != "no requests", c.css("#latency-p99").text)
        check(int(c.css("#open-connections").text) >= 1, c.css("#open-connections").text)
        c.shot("health")
        # Nothing the page did broke its Content-Security-Policy, threw, or failed to load but
        # the refused sign-in and the /metrics this server does not have.
        expected = ["/v1/config/history?limit=1 - Failed to load resource: the server responded with a status of 401",
                    "/metrics - Failed to load resource: the server responded with a status of 404"]
        errors = [e for e in browser.get_log("browser") if e.get("level") == "SEVERE" and
                  not any(x in e.get("message", "") for x in expected)]
        check(not errors, json.dumps(errors))
        print("console_browser: passed")
        return 0
    finally:
        step("ending the browser and the server")
        if browser is not None:
            try:
                browser.quit()
            except Exception:
                pass
        if server is not None:
            server.terminate()
            try:
                server.wait(timeout=10)
            except subprocess.TimeoutExpired:
                server.kill()
        end_groups()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
