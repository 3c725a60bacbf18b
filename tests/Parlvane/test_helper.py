"""The translation worker, run as the service runs it, against the local OpenAI stand-in."""

import contextlib
import io
import itertools
import json
import os
import pathlib
import random
import re
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.request

ROOT = pathlib.Path(__file__).resolve().parents[2]
HELPER = ROOT / "Parlvane" / "helper.py"
FAKE = ROOT / "tests" / "support" / "fake_openai.py"
FIXTURES = ROOT / "tests" / "fixtures" / "worker"
KEY = "sk-test-Secret0123456789abcdef"
PROGRESS_KEYS = {"event_type", "window_index", "total_windows", "units_completed", "units_failed", "units_total",
                 "current_unit_ids", "message", "unit_id", "unit_index"}

sys.path.insert(0, str(HELPER.parent))
import helper  # noqa: E402  (the structure checks are tested directly as well)


class FakeOpenAI:
    def __init__(self):
        self.process = subprocess.Popen([sys.executable, str(FAKE)], stdout=subprocess.PIPE, text=True)
        first = self.process.stdout.readline().split()
        assert first[0] == "PORT", first
        self.url = f"http://127.0.0.1:{first[1]}"

    def _open(self, path, body=None):
        data = json.dumps(body).encode() if body is not None else None
        request = urllib.request.Request(self.url + path, data=data, method="POST" if data else "GET")
        opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
        with opener.open(request, timeout=10) as response:
            return json.loads(response.read())

    def control(self, **settings):
        self._open("/_control", settings)

    def requests(self, task=None):
        return [r for r in self._open("/_requests") if task is None or r["task"] == task]

    def stats(self):
        return self._open("/_stats")

    def stop(self):
        self.process.terminate()
        self.process.wait(5)
        self.process.stdout.close()


def payload(request):
    """The JSON the worker put into a recorded request's user message."""
    return json.loads([m for m in request["body"]["messages"] if m["role"] == "user"][-1]["content"])


class Worker:
    def __init__(self, base_url, extra_env=None):
        env = dict(os.environ, OPENAI_BASE_URL=base_url + "/v1", LIRN_OPENAI_RETRY_DELAY="0.01")
        env.pop("OPENAI_API_KEY", None)
        env.update(extra_env or {})
        self.process = subprocess.Popen([sys.executable, "-u", str(HELPER)], cwd=str(HELPER.parent), env=env,
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.stderr_lines = []
        self.stdout_lines = []
        self.reader = threading.Thread(target=self._drain, daemon=True)
        self.reader.start()

    def _drain(self):
        for line in self.process.stderr:
            self.stderr_lines.append(line.decode("utf-8", "replace"))

    def send_line(self, text):
        self.process.stdin.write(text.encode("utf-8") + b"\n")
        self.process.stdin.flush()
        line = self.process.stdout.readline().decode("utf-8")
        self.stdout_lines.append(line)
        self_check = line.endswith("\n")
        assert self_check, "reply line not terminated"
        return json.loads(line)

    def call(self, method, *args):
        return self.send_line(json.dumps({"method": method, "args": list(args)}, separators=(",", ":")))

    def close(self):
        self.process.stdin.close()
        code = self.process.wait(10)
        self.reader.join(5)
        self.stdout_lines.append(self.process.stdout.read().decode("utf-8"))
        self.process.stdout.close()
        self.process.stderr.close()
        return code

    def stderr(self):
        return "".join(self.stderr_lines)


@contextlib.contextmanager
def unaccepting_address():
    """A loopback address whose queue of connections waiting to be accepted is full: connecting
    to it waits until it times out, as to a host that drops everything."""
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(0)
    waiting = []
    try:
        while True:
            client = socket.socket()
            client.settimeout(0.5)
            waiting.append(client)
            try:
                client.connect(listener.getsockname())
            except TimeoutError:
                break
        yield f"http://127.0.0.1:{listener.getsockname()[1]}"
    finally:
        for client in waiting:
            client.close()
        listener.close()


class WorkerTestCase(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.fake = FakeOpenAI()

    @classmethod
    def tearDownClass(cls):
        cls.fake.stop()

    def setUp(self):
        self.fake.control(reset=True)
        self.worker = Worker(self.fake.url)
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = pathlib.Path(self.tmp.name)

    def tearDown(self):
        code = self.worker.close()
        self.assertEqual(code, 0, "the worker must exit quietly when its input ends")
        everything = "".join(self.worker.stdout_lines) + self.worker.stderr()
        self.assertNotIn(KEY, everything)
        self.assertNotIn(KEY[3:], everything)
        self.tmp.cleanup()

    def job(self, xliff_text, batch=10, concurrency=10, threshold=8, attempts=3, skip_judging=False,
            skip_back=False, glossary="", parameters="Tone: friendly", progress=True, keep_translated=False,
            target="de"):
        source = self.dir / "in.xliff"
        source.write_text(xliff_text, encoding="utf-8")
        output = self.dir / "out.xliff"
        result_path = self.dir / "result.json"
        progress_path = str(self.dir / "progress.log") if progress else ""
        reply = self.worker.call("process_xliff", str(source), str(output), "en-US", target, parameters,
                                 "gpt-5.4-mini", KEY, batch, concurrency, threshold, attempts, progress_path,
                                 skip_judging, glossary, skip_back, keep_translated, str(result_path))
        if "result" in reply:
            # The reply is the result's summary; the whole result, every unit's verdict, is in its file.
            result = json.loads(result_path.read_text(encoding="utf-8"))
            self.assertEqual(json.loads(reply["result"]), {k: v for k, v in result.items() if k != "unitScores"})
            reply = dict(reply, result=json.dumps(result))
        return reply, output

    def progress_lines(self):
        text = (self.dir / "progress.log").read_text(encoding="utf-8")
        self.assertTrue(text.endswith("\n"))
        return [json.loads(line) for line in text.splitlines()]


def units_of(data, chunk=helper.READ_CHUNK):
    """The units of an XLIFF file's bytes, read as the worker reads its input."""
    return list(helper.XliffReader(io.BytesIO(data), chunk).units())


def spliced(data, targets, chunk=helper.READ_CHUNK):
    """The file with the targets (by unit index) given to its units, as the worker writes its output."""
    out = io.BytesIO()
    splice = helper.Splice(io.BytesIO(data), out)
    for unit in units_of(data, chunk):
        if unit.index in targets:
            splice.put(unit.place, targets[unit.index])
    splice.finish()
    return out.getvalue()


def xliff(*sources, targets=None, notes=None):
    targets, notes = targets or {}, notes or {}
    units = []
    for n, text in enumerate(sources, 1):
        target = f"\n        <target>{targets[n]}</target>" if n in targets else ""
        note = f"\n        <note>{notes[n]}</note>" if n in notes else ""
        units.append(f'      <trans-unit id="u{n}" xml:space="preserve">\n        <source>{text}</source>{target}{note}\n'
                     "      </trans-unit>\n")
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<xliff version="1.2" xmlns="urn:oasis:names:tc:xliff:document:1.2">\n'
            '  <file original="a.txt" source-language="en-US" target-language="de" datatype="plaintext">\n'
            "    <body>\n" + "".join(units) + "    </body>\n  </file>\n</xliff>\n")


def catalogue_xliff(units, target_language):
    """A working file of catalogue units (id, source, target or None, note) as the intake writes them."""
    body = []
    for unit_id, source, target, note in units:
        target = f"\n        <target>{target}</target>" if target is not None else ""
        body.append(f'      <trans-unit id="{unit_id}" xml:space="preserve">\n        <source>{source}</source>'
                    f"{target}\n        <note>{note}</note>\n      </trans-unit>\n")
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<xliff version="1.2" xmlns="urn:oasis:names:tc:xliff:document:1.2">\n'
            f'  <file original="Localizable.xcstrings" source-language="en-US" target-language="{target_language}" '
            'datatype="plaintext">\n    <body>\n' + "".join(body) + "    </body>\n  </file>\n</xliff>\n")


# The endings of the notes the intake gives plural forms, from the target language's plural rules.
ONE_NUMBER = "This form is used for the number 1."
RUSSIAN_ONE = "Write the Russian plural form 'one', used for numbers such as 1, 21, 31, 41."
RUSSIAN_MANY = ("The source has no 'many' form; its 'other' form is given. Write the Russian plural form 'many', "
                "used for numbers such as 0, 5, 6, 7.")


def plural_note(form, key, ending=""):
    return f"Variation: plural form '{form}'. Key: {key}" + (f". {ending}" if ending else "")


def lacking_note(substitution, form, own, numbers="0, 5, 6, 7"):
    """The note of a Polish plural form English lacks, naming the forms the catalogue's translation has
    (form name, text as quoted) in its template when it lacks this one."""
    forms = ", ".join(f"'{name}' \"{text}\"" for name, text in own)
    said = (f" The translation's own forms of this variation, which this one is written like, are {forms}, in its "
            f"template \"%#@count_votes@ %#@count_voters@\"." if own else "")
    return (f"Variation: substitution '{substitution}', plural form '{form}'. Key: %#@count_votes@ votes from "
            f"%#@count_voters@ voters. The source has no '{form}' form; its 'other' form is given.{said} Write the "
            f"Polish plural form '{form}', used for numbers such as {numbers}.")


VOTES = [("one", "%arg głos"), ("few", "%arg głosy"), ("other", "%arg głosów")]
BARE_FORM = "no words beside the placeholders, where the translation's own forms of this variation have them"


class ProcessXliffTests(WorkerTestCase):
    def test_job_keeps_the_file_but_the_targets_and_reports_every_unit(self):
        reply, output = self.job((FIXTURES / "job.xliff").read_text(encoding="utf-8"), glossary="Save = Speichern")
        self.assertIn("result", reply, reply)
        self.assertEqual(output.read_bytes(), (FIXTURES / "job.expected.xliff").read_bytes())

        result = json.loads(reply["result"])
        self.assertEqual(result["outputPath"], str(output))
        self.assertEqual((result["totalUnits"], result["completedUnits"], result["failedUnits"]), (5, 5, 0))
        self.assertEqual(result["failedUnitIds"], [])
        # The blank unit had nothing to judge: every judgement asked for was had.
        self.assertEqual(result["uncheckedUnits"], 0)
        scores = result["unitScores"]
        self.assertEqual([s["unitId"] for s in scores], ["1", "2", "3", "4", "5"])
        for s in scores:
            self.assertEqual(set(s), {"unitId", "score", "feedback", "reasoning", "attemptCount", "backTranslation"})
        self.assertEqual([s["score"] for s in scores], [9, 9, 9, -1, 9])
        self.assertEqual(scores[1]["backTranslation"], "You have %d new messages from {name}. ")
        self.assertEqual(scores[2]["backTranslation"], "Früher gespeichert.")  # the fake echoes untagged text

        # The unit that came with a target is judged with it and never sent for translation.
        translated = [item["source"] for r in self.fake.requests("translations") for item in payload(r)["items"]]
        self.assertNotIn("Saved earlier.", translated)
        self.assertNotIn("   ", translated)
        judged = {item["source"]: item["translation"] for r in self.fake.requests("judgments")
                  for item in payload(r)["items"]}
        self.assertEqual(judged["Saved earlier."], "Früher gespeichert.")

        for request in self.fake.requests():
            self.assertEqual(request["authorization"], "Bearer " + KEY)
            self.assertEqual(request["body"]["model"], "gpt-5.4-mini")
            system = request["body"]["messages"][0]["content"]
            self.assertIn("Save = Speichern", system)
            self.assertIn("Tone: friendly", system)
            self.assertTrue(request["body"]["response_format"]["json_schema"]["strict"])

        lines = self.progress_lines()
        # Each unit's line hands back its outcome as the result names it, with its translation as the
        # output holds it.
        targets = {u.unit_id: u.target for u in units_of(output.read_bytes())}
        for line in lines:
            if line["event_type"] != "unit_completed":
                self.assertEqual(set(line), PROGRESS_KEYS)
                continue
            self.assertEqual(set(line), PROGRESS_KEYS | {"outcome"})
            outcome = dict(line["outcome"])
            self.assertEqual(outcome.pop("translation"), targets[line["unit_id"]])
            self.assertEqual(outcome, scores[[s["unitId"] for s in scores].index(line["unit_id"])])
        done = [line["unit_id"] for line in lines if line["event_type"] == "unit_completed"]
        self.assertEqual(sorted(done), ["1", "2", "3", "4", "5"])
        self.assertEqual(lines[-1]["event_type"], "job_completed")
        self.assertEqual(lines[-1]["units_completed"], 5)

    def test_a_job_that_keeps_translated_units_pays_only_for_the_others(self):
        # A retry: "One." and "Three." have their translations; "Two." failed before. Only it is
        # translated, judged and back-translated, in the context of the whole document, and only
        # it gets a verdict. When it fails again the job still ends with the others translated.
        document = xliff("One.", "Two.", "Three.", targets={1: "[de] One.", 3: "[de] Three."})
        for fails in (False, True):
            with self.subTest(fails=fails):
                self.fake.control(reset=True, fail=[{"pattern": "Two"}] if fails else [])
                reply, output = self.job(document, batch=10, keep_translated=True, progress=False)
                self.assertIn("result", reply, reply)
                result = json.loads(reply["result"])
                asked = {task: [item.get("source", item.get("text")) for r in self.fake.requests(task)
                                for item in payload(r)["items"]]
                         for task in ("translations", "judgments", "backtranslations")}
                self.assertEqual(set(asked["translations"]), {"Two."})
                translation = payload(self.fake.requests("translations")[0])
                self.assertEqual(translation["context_before"], ["One."])
                self.assertEqual(translation["context_after"], ["Three."])
                self.assertEqual(asked["judgments"], [] if fails else ["Two."])
                self.assertEqual(asked["backtranslations"], [] if fails else ["[de] Two."])
                self.assertEqual([s["unitId"] for s in result["unitScores"]], ["u2"])
                self.assertEqual((result["completedUnits"], result["failedUnits"]), (2, 1) if fails else (3, 0))
                self.assertEqual([u.target for u in units_of(output.read_bytes())],
                                 ["[de] One.", None if fails else "[de] Two.", "[de] Three."])

    def test_units_the_judge_could_not_judge_are_counted_unchecked(self):
        # The judge's requests fail (500, after their retries) for every batch, for one batch, or
        # are never made: the translations and back-translations go through, the units keep no
        # score, and the result counts the units whose judging was asked for and those of them
        # whose judging was not had.
        cases = [
            ("every batch", {"status": 500, "task": "judgments"}, False, 3, 3),
            ("one batch", {"status": 500, "task": "judgments", "marker": "Two"}, False, 3, 1),
            ("judging not asked for", {"status": 500, "task": "judgments"}, True, 0, 0),
        ]
        for name, rule, skip_judging, judged, unchecked in cases:
            with self.subTest(name):
                self.fake.control(reset=True, failures=[dict(rule, count=None)])
                reply, output = self.job(xliff("One.", "Two.", "Three.", "   "), batch=1, concurrency=1,
                                         skip_judging=skip_judging, progress=False)
                self.assertIn("result", reply, reply)
                result = json.loads(reply["result"])
                self.assertEqual((result["completedUnits"], result["failedUnits"]), (4, 0))
                self.assertEqual((result["judgedUnits"], result["uncheckedUnits"]), (judged, unchecked))
                scores = {s["unitId"]: s["score"] for s in result["unitScores"]}
                self.assertEqual(sum(1 for unit in ("u1", "u2", "u3") if scores[unit] < 0),
                                 3 if skip_judging else unchecked)
                self.assertEqual([u.target for u in units_of(output.read_bytes())][:3],
                                 ["[de] One.", "[de] Two.", "[de] Three."])
                self.assertEqual(len(self.fake.requests("backtranslations")), 3)

    def test_batches_and_concurrency_follow_the_configuration(self):
        self.fake.control(delay=0.15)
        sources = [f"Sentence number {n}." for n in range(1, 10)]
        reply, output = self.job(xliff(*sources), batch=2, concurrency=2, skip_judging=True, skip_back=True)
        self.assertIn("result", reply, reply)
        requests = self.fake.requests()
        self.assertEqual({r["task"] for r in requests}, {"translations"}, "skipped steps make no requests")
        self.assertEqual(sorted(len(payload(r)["items"]) for r in requests), [1, 2, 2, 2, 2])
        self.assertEqual(self.fake.stats()["max_in_flight"], 2)
        # Neighbouring text reaches the model as context.
        middle = [payload(r) for r in requests if payload(r)["items"][0]["source"] == "Sentence number 3."][0]
        self.assertEqual(middle["context_before"][-1], "Sentence number 2.")
        self.assertEqual(middle["context_after"][0], "Sentence number 5.")
        scores = json.loads(reply["result"])["unitScores"]
        self.assertTrue(all(s["score"] == -1 and s["backTranslation"] == "" for s in scores))

    def test_low_scores_are_retranslated_with_the_feedback_and_the_best_is_kept(self):
        self.fake.control(scores=[{"pattern": "Second", "values": [3, 9]},
                                  {"pattern": "Third", "values": [2, 6, 4]}])
        reply, output = self.job(xliff("First one.", "Second one.", "Third one."), attempts=3)
        scores = {s["unitId"]: s for s in json.loads(reply["result"])["unitScores"]}
        self.assertEqual((scores["u1"]["score"], scores["u1"]["attemptCount"]), (9, 1))
        self.assertEqual((scores["u2"]["score"], scores["u2"]["attemptCount"]), (9, 2))
        self.assertEqual((scores["u3"]["score"], scores["u3"]["attemptCount"]), (6, 3))
        retries = [item for r in self.fake.requests("translations") for item in payload(r)["items"]
                   if "previous_translation" in item]
        self.assertEqual(sorted(i["source"] for i in retries), ["Second one.", "Third one.", "Third one."])
        self.assertTrue(all(i["reviewer_feedback"] == "Fine." for i in retries))
        self.assertIn("[de] Third one.", output.read_text(encoding="utf-8"))

    def test_a_threshold_out_of_range_or_many_attempts_are_kept_to_their_range(self):
        cases = [
            # No score reaches 11: unclamped, every unit would be asked for again 40 times.
            ("threshold above the scale", 10, 11, 40, 1),
            ("many attempts", 2, 8, 40, helper.MOST_ATTEMPTS),
            ("below the ranges", 0, -5, -1, 1),
        ]
        for name, score, threshold, attempts, expected in cases:
            with self.subTest(name):
                self.fake.control(reset=True, scores=[{"pattern": "Hello", "values": [score]}])
                reply, _ = self.job(xliff("Hello."), threshold=threshold, attempts=attempts, skip_back=True,
                                    progress=False)
                self.assertEqual(json.loads(reply["result"])["unitScores"][0]["attemptCount"], expected)
                self.assertEqual(len(self.fake.requests("translations")), expected)

    def test_a_translation_that_loses_a_placeholder_is_judged_down_and_retried(self):
        self.fake.control(mangle=[{"pattern": "%d", "times": 1}, {"pattern": "{{count}}", "times": None}])
        reply, output = self.job(xliff("Deleted %d files.", "Only {{count}} left."), threshold=3)
        scores = {s["unitId"]: s for s in json.loads(reply["result"])["unitScores"]}
        self.assertEqual((scores["u1"]["score"], scores["u1"]["attemptCount"]), (9, 2))
        self.assertIn("[de] Deleted %d files.", output.read_text(encoding="utf-8"))
        # Never repaired: the placeholder problem caps the score whatever the judge said.
        self.assertEqual(scores["u2"]["attemptCount"], 3)
        self.assertLessEqual(scores["u2"]["score"], helper.STRUCTURE_SCORE_CAP)
        self.assertIn("{{count}}", scores["u2"]["feedback"])
        # Placed all the same, it says so apart from the judge's words; the repaired one does not.
        self.assertEqual(scores["u2"]["structureIssues"], "missing from the translation: {{count}}")
        self.assertNotIn("structureIssues", scores["u1"])

        # Asked again on its own, it says so as well.
        path = self.dir / "work.xliff"
        path.write_text(xliff("Only {{count}} left."), encoding="utf-8")
        reply = self.worker.call("retranslate_unit", "Only {{count}} left.", "", "en-US", "de", "", "",
                                 "gpt-5.4", KEY, str(path), "u1", "", False)
        self.assertEqual(json.loads(reply["result"])["structureIssues"], "missing from the translation: {{count}}")

    def test_kept_plural_forms_that_say_their_number_in_words_are_not_judged_down(self):
        # Forms of a catalogue as translators write them: the number in words where the form is
        # used for that number alone, and where the source says it in words the number all the same.
        sub = "Variation: substitution 'photos', plural form '{}'. Key: K"
        cases = [
            ("ar", [("K::sub.photos.plural.one", "%arg photo", "صورة واحدة", sub.format("one") + ". " + ONE_NUMBER),
                    ("K::sub.photos.plural.two", "%arg photos", "صورتان",
                     sub.format("two") + ". The source has no 'two' form; its 'other' form is given. Write the "
                     "Arabic plural form 'two', used for numbers such as 2.")], 9),
            ("de", [("%lld new posts::plural.one", "%lld new post", "ein neuer Beitrag",
                     plural_note("one", "%lld new posts", ONE_NUMBER))], 9),
            # A German source's one form in words, and the Polish one form with the number: Polish
            # "one" is 1 alone, so the number may be there or not.
            ("pl", [("K::sub.n.plural.one", "eine Übung", "%arg ćwiczenie",
                     "Variation: substitution 'n', plural form 'one'. Key: K. " + ONE_NUMBER),
                    ("K::sub.n.plural.other", "%arg Übungen", "%arg ćwiczeń",
                     "Variation: substitution 'n', plural form 'other'. Key: K")], 9),
            # Russian "one" is also 21 and 31: its form must show the number.
            ("ru", [("%lld new posts::plural.one", "%lld new post", "новый пост",
                     plural_note("one", "%lld new posts", RUSSIAN_ONE))], helper.STRUCTURE_SCORE_CAP),
        ]
        for language, units, score in cases:
            with self.subTest(language=language):
                reply, _ = self.job(catalogue_xliff(units, language), keep_translated=False, skip_back=True,
                                    progress=False, target=language)
                verdict = json.loads(reply["result"])["unitScores"][0]
                if score == 9:
                    self.assertEqual((verdict["score"], verdict["feedback"]), (9, "Fine."))
                else:
                    self.assertLessEqual(verdict["score"], score)
                    self.assertIn("missing from the translation: %lld", verdict["feedback"])
                self.assertEqual(self.fake.requests("translations"), [])

    def test_a_plural_form_used_for_many_numbers_shows_the_number_its_source_says_in_words(self):
        # English says its one form in words; Russian "one" is also 21 and 31, so it shows the number.
        units = [("%lld new messages::plural.many", "%lld new messages", None,
                  plural_note("many", "%lld new messages", RUSSIAN_MANY)),
                 ("%lld new messages::plural.one", "One new message", None,
                  plural_note("one", "%lld new messages", RUSSIAN_ONE)),
                 ("%lld new messages::plural.other", "%lld new messages", None, plural_note("other", "%lld new messages")),
                 ("Photos::plural.one", "One photo", None, plural_note("one", "Photos", RUSSIAN_ONE)),
                 ("Photos::plural.other", "%lld photos", None, plural_note("other", "Photos"))]
        self.fake.control(replace=[{"pattern": "One new message", "text": "%lld новое сообщение"},
                                   {"pattern": "%lld new messages", "text": "новых сообщений", "times": 1},
                                   {"pattern": "One photo", "text": "Одна фотография"}])
        reply, output = self.job(catalogue_xliff(units, "ru"), skip_back=True, progress=False, target="ru")
        scores = {s["unitId"]: s for s in json.loads(reply["result"])["unitScores"]}
        one = scores["%lld new messages::plural.one"]
        self.assertEqual((one["score"], one["attemptCount"], one["feedback"]), (9, 1, "Fine."))
        asked = [item["source"] for r in self.fake.requests("translations") for item in payload(r)["items"]]
        self.assertEqual(asked.count("One new message"), 1)
        # The many form that drops the number its source holds is capped and asked again.
        many = scores["%lld new messages::plural.many"]
        self.assertEqual(many["attemptCount"], 2)
        first_many = [item for r in self.fake.requests("translations") for item in payload(r)["items"]
                      if item["source"] == "%lld new messages" and "previous_translation" in item]
        self.assertIn("missing from the translation: %lld", first_many[0]["reviewer_feedback"])
        # A form for many numbers whose answer says one in words is capped whatever the judge says.
        photo = scores["Photos::plural.one"]
        self.assertEqual(photo["attemptCount"], 3)
        self.assertLessEqual(photo["score"], helper.STRUCTURE_SCORE_CAP)
        self.assertIn("missing from the translation: %lld", photo["feedback"])
        self.assertIn("<target>%lld новое сообщение</target>", output.read_text(encoding="utf-8"))

        # A retranslation in review reads the count from the working file as the job does.
        path = self.dir / "work.xliff"
        path.write_text(catalogue_xliff(units, "ru"), encoding="utf-8")
        reply = self.worker.call("retranslate_unit", "One new message", "Одно новое сообщение", "en-US", "ru", "",
                                 "", "gpt-5.4", KEY, str(path), "%lld new messages::plural.one", "", False)
        result = json.loads(reply["result"])
        self.assertEqual((result["translation"], result["score"], result["attemptCount"]),
                         ("%lld новое сообщение", 9, 1))

    def test_a_bare_answer_for_a_form_its_translation_lacked_fails_its_checks(self):
        votes = "%#@count_votes@ votes from %#@count_voters@ voters::sub."
        units = [(votes + "count_votes.plural.few", "%arg", "%arg głosy",
                  lacking_note("count_votes", "few", [], "2, 3, 4, 22")),
                 (votes + "count_votes.plural.many", "%arg", None, lacking_note("count_votes", "many", VOTES)),
                 (votes + "count_voters.plural.many", "%arg", None,
                  lacking_note("count_voters", "many", [("one", "%arg"), ("other", "%arg")]))]
        self.fake.control(replace=[{"pattern": "%arg", "text": "%arg", "times": None}])
        reply, output = self.job(catalogue_xliff(units, "pl"), skip_back=True, progress=False, target="pl")
        scores = {s["unitId"]: s for s in json.loads(reply["result"])["unitScores"]}
        # Asked with the forms the translation has, answered bare every time: placed, as other
        # answers that fail their checks are, and saying why.
        many = scores[units[1][0]]
        self.assertEqual((many["attemptCount"], many["structureIssues"]), (3, BARE_FORM))
        self.assertLessEqual(many["score"], helper.STRUCTURE_SCORE_CAP)
        self.assertIn(BARE_FORM, many["feedback"])
        asked = [item for r in self.fake.requests("translations") for item in payload(r)["items"]]
        self.assertIn('\'few\' "%arg głosy"', asked[0]["note"])
        # Beside bare forms a bare answer is right, and the kept form is not asked.
        self.assertEqual((scores[units[2][0]]["attemptCount"], scores[units[2][0]]["score"]), (1, 9))
        self.assertNotIn("structureIssues", scores[units[0][0]])
        self.assertEqual(len([item for item in asked if item["note"] == units[1][3]]), 3)

    def test_an_answer_that_changes_the_shape_of_its_block_is_retried(self):
        self.fake.control(replace=[{"pattern": "Install the app", "text": "Installiere die App.\n\nÖffne sie.",
                                    "times": 1},
                                   {"pattern": "Getting started", "text": "# Erste Schritte\nmit der App"},
                                   {"pattern": "Then sign in", "text": "Melde dich an.\n\n\nDanach."}])
        reply, output = self.job(xliff("# Getting started", "Install the app and open it.", "Then sign in."),
                                 skip_back=True, progress=False)
        scores = {s["unitId"]: s for s in json.loads(reply["result"])["unitScores"]}
        self.assertEqual((scores["u2"]["score"], scores["u2"]["attemptCount"]), (9, 2))
        retried = [i for r in self.fake.requests("translations") for i in payload(r)["items"]
                   if "previous_translation" in i and i["source"].startswith("Install")]
        self.assertIn("not in the source: blank line", retried[0]["reviewer_feedback"])
        # Every answer breaks the block: the unit keeps the best of them, capped, as failed checks are.
        for unit, shape in (("u1", "line after a heading"), ("u3", "blank line")):
            self.assertEqual(scores[unit]["attemptCount"], 3)
            self.assertLessEqual(scores[unit]["score"], helper.STRUCTURE_SCORE_CAP)
            self.assertIn("not in the source: " + shape, scores[unit]["feedback"])
        self.assertEqual([u.target for u in units_of(output.read_bytes())][1], "[de] Install the app and open it.")

    def test_a_renamed_template_reference_is_retried(self):
        # The model renames the reference once: the first answer names no substitution of the key.
        self.fake.control(replace=[{"pattern": "%#@count@", "text": "%#@anzahl@ Beiträge", "times": 1}])
        reply, output = self.job(xliff("%#@count@ posts", "Plain."), threshold=3, skip_back=True)
        scores = {s["unitId"]: s for s in json.loads(reply["result"])["unitScores"]}
        self.assertEqual((scores["u1"]["attemptCount"], scores["u1"]["score"]), (2, 9))
        retried = [i for r in self.fake.requests("translations") for i in payload(r)["items"]
                   if "previous_translation" in i]
        self.assertEqual([i["previous_translation"] for i in retried], ["%#@anzahl@ Beiträge"])
        self.assertIn("%#@count@", retried[0]["reviewer_feedback"])
        self.assertIn("<target>[de] %#@count@ posts</target>", output.read_text(encoding="utf-8"))

    def test_line_ends_of_a_value_survive_its_translation(self):
        # Sources as the application writes them: a CR is a character reference in the file.
        self.fake.control(replace=[{"pattern": "Gamma", "text": "Gamma eins.\nGamma zwei.\n"}])
        reply, output = self.job(xliff("Alpha one.&#13;\nAlpha two.", "Beta one.&#13;Beta two.",
                                       "Gamma one.&#13;\nGamma two.&#13;\n", "Delta one.\nDelta two."),
                                 skip_judging=True, skip_back=True)
        self.assertIn("result", reply, reply)
        targets = [u.target for u in units_of(output.read_bytes())]
        self.assertEqual(targets, ["[de] Alpha one.\r\nAlpha two.", "[de] Beta one.\rBeta two.",
                                   "Gamma eins.\r\nGamma zwei.\r\n", "[de] Delta one.\nDelta two."])

    def test_a_kept_template_with_names_of_its_own_is_not_flagged(self):
        reply, output = self.job(xliff("%#@posts@ in %#@threads@", targets={1: "%#@count_posts@ w %#@count_threads@"}),
                                 skip_back=True)
        score = json.loads(reply["result"])["unitScores"][0]
        self.assertEqual((score["score"], score["feedback"]), (9, "Fine."))
        self.assertEqual(self.fake.requests("translations"), [])

    def test_a_retranslated_template_may_keep_the_targets_names(self):
        self.fake.control(replace=[{"pattern": "%#@posts@", "text": "%#@count_watki@ i %#@count_posts@"}])
        reply = self.worker.call("retranslate_unit", "%#@posts@ in %#@threads@", "%#@count_posts@ w %#@count_watki@",
                                 "en-US", "pl", "", "Shorter.", "gpt-5.4-mini", KEY, "", "K::sub._template", "", False)
        result = json.loads(reply["result"])
        self.assertEqual((result["translation"], result["attemptCount"], result["score"]),
                         ("%#@count_watki@ i %#@count_posts@", 1, 9))

    def test_a_batch_whose_reply_is_cut_off_is_split(self):
        self.fake.control(failures=[{"cut_off": True, "min_items": 2, "task": "translations"}])
        reply, output = self.job(xliff("One.", "Two.", "Three."), skip_judging=True, skip_back=True)
        result = json.loads(reply["result"])
        self.assertEqual(result["completedUnits"], 3)
        self.assertEqual([s["attemptCount"] for s in result["unitScores"]], [1, 1, 1])
        sizes = [len(payload(r)["items"]) for r in self.fake.requests("translations")]
        self.assertEqual(sizes, [3, 1, 2, 1, 1])

    def test_a_unit_no_reply_can_carry_fails_alone(self):
        # Its batch is split until it stands alone; the translations of the others are kept.
        self.fake.control(fail=[{"pattern": "Two"}])
        reply, output = self.job(xliff("One.", "Two.", "Three.", "Four."), attempts=2, skip_judging=True,
                                 skip_back=True)
        self.assertIn("result", reply, reply)
        result = json.loads(reply["result"])
        self.assertEqual((result["completedUnits"], result["failedUnitIds"]), (3, ["u2"]))
        self.assertEqual(result["unitScores"][1]["failure"], "the model's reply was cut off")
        self.assertEqual([s["attemptCount"] for s in result["unitScores"]], [1, 2, 1, 1])
        targets = [u.target for u in units_of(output.read_bytes())]
        self.assertEqual(targets, ["[de] One.", None, "[de] Three.", "[de] Four."])

    def test_items_left_out_of_a_reply_are_asked_for_again(self):
        self.fake.control(omit=[{"pattern": "Two", "times": 2}])
        reply, output = self.job(xliff("One.", "Two.", "Three."), attempts=1, skip_back=True)
        result = json.loads(reply["result"])
        self.assertEqual((result["completedUnits"], result["failedUnits"]), (3, 0))
        asked = [[i["source"] for i in payload(r)["items"]] for r in self.fake.requests("translations")]
        self.assertEqual(asked, [["One.", "Two.", "Three."], ["Two."], ["Two."]])

        self.fake.control(reset=True, omit=[{"pattern": "Two", "times": None}])
        (self.dir / "progress.log").unlink()
        reply, output = self.job(xliff("One.", "Two.", "Three."), attempts=2, skip_back=True)
        result = json.loads(reply["result"])
        self.assertEqual((result["failedUnits"], result["failedUnitIds"]), (1, ["u2"]))
        self.assertEqual(result["unitScores"][1]["attemptCount"], 2)
        self.assertEqual(result["unitScores"][1]["score"], -1)
        self.assertNotIn("<target>", output.read_text(encoding="utf-8").split('id="u2"')[1].split("</trans-unit>")[0])
        events = {(line["event_type"], line["unit_id"]) for line in self.progress_lines()}
        self.assertIn(("unit_failed", "u2"), events)

    def test_an_empty_answer_is_a_failed_attempt(self):
        # Asked again like any unusable answer; a unit that never gets more fails and keeps no target.
        cases = [
            ("empty once", "", 1, 2, []),
            ("white space always", " \n ", None, 3, ["u2"]),
        ]
        for name, text, times, attempts, failed in cases:
            with self.subTest(name):
                self.fake.control(reset=True, replace=[{"pattern": "Two", "text": text, "times": times}])
                reply, output = self.job(xliff("One.", "Two.", "Three."), attempts=3, skip_back=True, progress=False)
                result = json.loads(reply["result"])
                self.assertEqual((result["failedUnitIds"], result["completedUnits"]), (failed, 3 - len(failed)))
                self.assertEqual(result["unitScores"][1]["attemptCount"], attempts)
                asked = [i for r in self.fake.requests("translations") for i in payload(r)["items"]
                         if i["source"] == "Two."]
                self.assertEqual(len(asked), attempts)
                second = output.read_text(encoding="utf-8").split('id="u2"')[1].split("</trans-unit>")[0]
                if failed:
                    self.assertEqual(result["unitScores"][1]["failure"], "The model answered with an empty translation")
                    self.assertNotIn("<target>", second)
                else:
                    self.assertIn("<target>[de] Two.</target>", second)
                judged = [i["translation"] for r in self.fake.requests("judgments") for i in payload(r)["items"]]
                self.assertNotIn(text, judged, "an empty answer is never judged")

    def test_answers_are_cleaned_before_anything_uses_them(self):
        # Half an emoji used to make the next request fail to encode, and with it the whole document.
        self.fake.control(lone_surrogate=[{"pattern": "Two", "times": None}],
                          replace=[{"pattern": "Three", "text": "[de] Drei\x01\ufffe", "times": None}])
        reply, output = self.job(xliff("One.", "Two 😀", "Three."))
        result = json.loads(reply["result"])
        self.assertEqual((result["completedUnits"], result["failedUnits"]), (3, 0), reply)
        targets = [u.target for u in units_of(output.read_bytes())]
        self.assertEqual(targets, ["[de] One.", "[de] Two 😀\ufffd", "[de] Drei\ufffd\ufffd"])
        judged = [i["translation"] for r in self.fake.requests("judgments") for i in payload(r)["items"]]
        self.assertEqual(judged, targets)
        self.assertEqual(result["unitScores"][1]["backTranslation"], "Two 😀\ufffd")

    def test_an_answer_far_too_long_is_not_taken(self):
        cases = [
            # A reply body past the bound is not read to its end: the batch's reply is asked again.
            ("reply too large", {"text": "x", "repeat": helper.MAX_REPLY_BYTES}, 1, "larger than 8 MB"),
            # Within the bound but tens of times the source: that attempt failed, the unit is asked again.
            ("answer running on", {"text": "Sehr lang. ", "repeat": 200}, 2, ""),
        ]
        for name, rule, attempts, logged in cases:
            with self.subTest(name):
                self.fake.control(reset=True, replace=[dict(rule, pattern="Short", times=1)])
                reply, output = self.job(xliff("Short.", "Other."), skip_back=True, progress=False)
                result = json.loads(reply["result"])
                self.assertEqual(result["completedUnits"], 2)
                self.assertEqual(result["unitScores"][0]["attemptCount"], attempts)
                self.assertEqual([u.target for u in units_of(output.read_bytes())],
                                 ["[de] Short.", "[de] Other."])
                self.assertLess(max(len(json.dumps(r["body"])) for r in self.fake.requests()), 10000,
                                "the long answer is never sent to the judge")
                self.assertIn(logged, self.worker.stderr())

    def test_failures_that_end_the_whole_job(self):
        # What OpenAI answered comes as a kind of its own, whatever the text around it says.
        cases = [
            ("key rejected", {"status": 401}, "401", 1, "apiKey"),
            ("quota", {"status": 429, "code": "insufficient_quota"}, "quota", 1, "insufficientCredits"),
            ("rate limited", {"status": 429, "retry_after": "0"}, "No unit could be translated", None,
             "rateLimited"),
            ("server down", {"status": 503}, "No unit could be translated", None, "serverError"),
            ("model unknown", {"status": 404}, "404", 1, None),
        ]
        for name, rule, text, count, kind in cases:
            with self.subTest(name):
                self.fake.control(reset=True, failures=[dict(rule, count=None)])
                reply, output = self.job(xliff("Hello."), attempts=2)
                self.assertIn(text, reply.get("error", ""), reply)
                self.assertEqual(reply.get("kind"), kind)
                self.assertFalse(output.exists())
                if count is not None:
                    self.assertEqual(len(self.fake.requests()), count, "must not be retried")
                self.assertEqual(self.progress_lines()[-1]["event_type"], "job_failed")
                (self.dir / "progress.log").unlink()
        self.assertNotIn(KEY, json.dumps(reply))

    def test_no_connection_ends_the_job_at_once(self):
        self.worker.close()
        self.worker = Worker("http://127.0.0.1:1")
        reply, output = self.job(xliff(*[f"Unit {n}." for n in range(6)]), batch=1, concurrency=2)
        self.assertIn("Could not connect to OpenAI", reply["error"])
        self.assertEqual(reply["kind"], "connectionError")
        self.assertLessEqual(self.worker.stderr().count("retry 3 of 3"), 2, "one failed batch per slot at most")

    def test_a_request_that_never_reached_openai_is_told_from_one_left_unanswered(self):
        # The kind says where to look: at this computer's connection, or at a model that took
        # the request and kept silent.
        with unaccepting_address() as busy:
            cases = [
                ("refused", "http://127.0.0.1:1", None, "Could not connect to OpenAI", "connectionError"),
                # A plain HTTP server answers the TLS handshake with what is no TLS.
                ("TLS failed", self.fake.url.replace("http:", "https:"), None, "Could not connect to OpenAI",
                 "connectionError"),
                ("connecting timed out", busy, None, "connecting timed out after 1 second", "connectionError"),
                ("no answer in time", self.fake.url, {"hang": True}, "The model did not answer within 1 second",
                 "noAnswer"),
                ("dropped without a reply", self.fake.url, {"drop": True},
                 "OpenAI closed the connection without answering", "noAnswer"),
            ]
            for name, url, rule, text, kind in cases:
                with self.subTest(name):
                    self.worker.close()
                    self.worker = Worker(url, {"LIRN_OPENAI_TIMEOUT": "1"})
                    self.fake.control(reset=True, failures=[rule] if rule else [])
                    reply, output = self.job(xliff("Hello."), progress=False)
                    self.assertIn(text, reply.get("error", ""), reply)
                    # What the system says of the connection is in words, without its number.
                    self.assertNotIn("[Errno", reply.get("error", ""))
                    self.assertEqual(reply.get("kind"), kind)
                    self.assertFalse(output.exists())

    def test_a_silent_address_holds_a_batch_for_two_time_outs_at_most(self):
        self.worker.close()
        self.worker = Worker(self.fake.url, {"LIRN_OPENAI_TIMEOUT": "1"})
        # Nothing answers: the job ends after one request and one more try.
        self.fake.control(failures=[{"hang": True}])
        started = time.monotonic()
        reply, output = self.job(xliff("Hello."))
        self.assertIn("The model did not answer within 1 second", reply.get("error", ""), reply)
        # Told apart by its kind: every later job to this address would wait as long.
        self.assertEqual(reply.get("kind"), "noAnswer")
        self.assertEqual(len(self.fake.requests()), 2)
        self.assertLess(time.monotonic() - started, 6)
        self.assertFalse(output.exists())

        # One batch gets no answer while the other is served: only its units fail, untried again.
        self.fake.control(reset=True, failures=[{"hang": True, "min_items": 2, "task": "translations"}])
        (self.dir / "progress.log").unlink()
        reply, output = self.job(xliff("One.", "Two.", "Three."), batch=2, concurrency=2)
        result = json.loads(reply["result"])
        self.assertEqual((result["failedUnitIds"], result["completedUnits"]), (["u1", "u2"], 1))
        for score in result["unitScores"][:2]:
            self.assertEqual(score["failure"], "The model did not answer within 1 second")
            self.assertEqual(score["attemptCount"], 1)
        hung = [r for r in self.fake.requests() if r["status"] == 0]
        self.assertEqual(len(hung), 2)
        self.assertEqual({r["task"] for r in self.fake.requests()} - {"translations"},
                         {"judgments", "backtranslations"})
        self.assertTrue(all(len(payload(r)["items"]) == 1 for r in self.fake.requests() if r["status"] != 0))

        # Translated, then the judge gets no answer: the translation is kept unjudged, and the
        # silent model is asked for nothing more in this batch.
        self.fake.control(reset=True, failures=[{"hang": True, "task": "judgments"}])
        (self.dir / "progress.log").unlink()
        reply, output = self.job(xliff("Hello."), threshold=8)
        result = json.loads(reply["result"])
        self.assertEqual((result["completedUnits"], result["unitScores"][0]["score"]), (1, -1))
        self.assertEqual([(r["task"], r["status"]) for r in self.fake.requests()],
                         [("translations", 200), ("judgments", 0), ("judgments", 0)])

    def test_silence_in_the_middle_of_a_job_stops_it_within_two_time_outs(self):
        self.worker.close()
        self.worker = Worker(self.fake.url, {"LIRN_OPENAI_TIMEOUT": "1"})
        # The model answers a few requests and then nothing: the job asks once more, stops asking,
        # ends the requests still waiting and fails every unit it has not translated.
        self.fake.control(silent_after=4)
        reply, output = self.job(xliff(*[f"Unit {n}." for n in range(12)]), batch=1, concurrency=2, skip_back=True)
        ended = time.time()
        result = json.loads(reply["result"])
        self.assertEqual(result["kind"], "noAnswer")
        failed = [s for s in result["unitScores"] if "failure" in s]
        self.assertEqual({s["failure"] for s in failed}, {"The model did not answer within 1 second"})
        self.assertGreaterEqual(len(failed), 9)
        self.assertEqual(result["failedUnitIds"], [s["unitId"] for s in failed])
        translated = [u.target for u in units_of(output.read_bytes()) if u.target]
        self.assertEqual(len(translated), 12 - len(failed))
        self.assertTrue(all(t.startswith("[de] Unit ") for t in translated), translated)
        # No later batch waits for its own time-outs: each slot's request and its one more try
        # reached the address, and the job ended two time-outs after the silence began.
        hung = [r for r in self.fake.requests() if r["status"] == 0]
        self.assertLessEqual(len(hung), 4)
        self.assertLess(ended - min(r["started"] for r in hung), 3)
        self.assertEqual(self.progress_lines()[-1]["event_type"], "job_completed")

    def test_a_file_larger_than_a_read_is_written_in_order_as_batches_are_done(self):
        # The input is read, and the output and the verdicts are written, a piece at a time while
        # the batches go on; a batch held up by retries while later ones are done keeps its place.
        sources = [f"Sentence {n} &amp; &lt;b&gt;Grüße&lt;/b&gt; – of the manual." for n in range(2500)]
        document = xliff(*sources, targets={n: "" for n in range(5, 2500, 11)},
                         notes={n: "plural" for n in range(3, 2500, 7)})
        self.assertGreater(len(document.encode()), helper.READ_CHUNK)
        expected = spliced(document.encode(), {u.index: "[de] " + u.source for u in units_of(document.encode())})
        self.fake.control(failures=[{"status": 500, "count": 2, "marker": "Sentence 0 ", "task": "translations"}])
        reply, output = self.job(document, batch=40, concurrency=4, skip_judging=True, skip_back=True)
        self.assertIn("result", reply, reply)
        self.assertEqual(output.read_bytes(), expected)
        result = json.loads(reply["result"])
        self.assertEqual([s["unitId"] for s in result["unitScores"]], [f"u{n}" for n in range(1, 2501)])
        self.assertEqual((result["completedUnits"], result["failedUnits"]), (2500, 0))
        statuses = [r["status"] for r in self.fake.requests() if "Sentence 0 " in json.dumps(payload(r)["items"])]
        self.assertEqual(statuses, [500, 500, 200], "the first batch was held up")
        self.assertEqual(sorted(p.name for p in self.dir.iterdir()),
                         ["in.xliff", "out.xliff", "progress.log", "result.json"])

    def test_a_job_stopped_in_its_middle_leaves_no_output(self):
        # Batches done before the quota ran out were written on the way; none of it is left.
        sources = [f"Unit {n}. " + "A long sentence. " * 12 for n in range(60)]
        self.fake.control(failures=[{"status": 429, "code": "insufficient_quota", "marker": "Unit 50.",
                                     "task": "translations"}])
        reply, output = self.job(xliff(*sources), batch=5, concurrency=1, skip_judging=True, skip_back=True)
        self.assertEqual(reply.get("kind"), "insufficientCredits", reply)
        lines = self.progress_lines()
        self.assertGreaterEqual(sum(line["event_type"] == "window_completed" for line in lines), 9)
        self.assertEqual(lines[-1]["event_type"], "job_failed")
        self.assertEqual(sorted(p.name for p in self.dir.iterdir()), ["in.xliff", "progress.log"])

    def test_progress_goes_to_standard_error_without_a_progress_file(self):
        reply, _ = self.job(xliff("Hello."), progress=False)
        self.assertIn("result", reply)
        marked = [json.loads(line[len("@@PROGRESS@@"):]) for line in self.worker.stderr().splitlines()
                  if line.startswith("@@PROGRESS@@")]
        self.assertIn("unit_completed", [line["event_type"] for line in marked])


class SingleRequestTests(WorkerTestCase):
    def test_translation_methods(self):
        reply = self.worker.call("performTranslation", "en-US", "fr", "Open {file}?", "", "gpt-5.4-nano", KEY)
        self.assertEqual(reply, {"result": "[fr] Open {file}?"})
        reply = self.worker.call("perform_batch_translation", "en-US", "fr", ["One", "Two", " Three "], "",
                                 "gpt-5.4-nano", KEY)
        self.assertEqual(reply, {"result": ["[fr] One", "[fr] Two", " [fr] Three "]})
        self.fake.control(replace=[{"pattern": "Two", "text": "", "times": None}])
        reply = self.worker.call("perform_batch_translation", "en-US", "fr", ["One", "Two"], "", "gpt-5.4-nano", KEY)
        self.assertEqual(reply, {"error": "1 of 2 texts could not be translated: "
                                          "The model answered with an empty translation"})

    def test_replies_are_utf8_whatever_the_locale(self):
        self.worker.close()
        self.worker = Worker(self.fake.url, {"PYTHONIOENCODING": "latin-1", "LC_ALL": "C"})
        reply = self.worker.call("performTranslation", "en-US", "ja", "Grüße 日本語", "", "gpt-5.4-nano", KEY)
        self.assertEqual(reply, {"result": "[ja] Grüße 日本語"})

    def test_retranslate_unit_uses_the_note_and_the_neighbours_and_is_judged(self):
        path = self.dir / "work.xliff"
        path.write_text(xliff("Before.", "Middle.", "After."), encoding="utf-8")
        reply = self.worker.call("retranslate_unit", "Middle.", "Mitte.", "en-US", "de", "", "Less formal",
                                 "gpt-5.4", KEY, str(path), "u2", "", False)
        result = json.loads(reply["result"])
        self.assertEqual(result["translation"], "[de] Middle.")
        self.assertEqual((result["score"], result["feedback"], result["reasoning"]),
                         (9, "Fine.", "Deterministic judge."))
        sent = payload(self.fake.requests("translations")[0])
        self.assertEqual(sent["items"][0]["user_note"], "Less formal")
        self.assertEqual(sent["items"][0]["current_translation"], "Mitte.")
        self.assertEqual((sent["context_before"], sent["context_after"]), (["Before."], ["After."]))
        self.assertEqual(path.read_text(encoding="utf-8"), xliff("Before.", "Middle.", "After."),
                         "the worker only reads the working file")

        reply = self.worker.call("retranslate_unit", "Middle.", "", "en-US", "de", "", "", "gpt-5.4", KEY,
                                 "/nonexistent.xliff", "u2", "", True)
        self.assertEqual(json.loads(reply["result"]), {"translation": "[de] Middle.", "attemptCount": 1})

        # A unit the working file does not hold has nowhere to go: refused before OpenAI is asked.
        asked = len(self.fake.requests())
        reply = self.worker.call("retranslate_unit", "Middle.", "", "en-US", "de", "", "", "gpt-5.4", KEY,
                                 str(path), "u9", "", True)
        self.assertEqual(reply, {"error": 'Unit "u9" is not in the working file "work.xliff"'})
        self.assertEqual(len(self.fake.requests()), asked)

    def test_a_unit_note_goes_with_its_item(self):
        # A plural form the source language lacks: the note says which form and for which numbers.
        few = ("Variation: plural form &apos;few&apos;. Key: %lld posts. The source has no &apos;few&apos; form; "
               "its &apos;other&apos; form is given.")
        text = xliff("%lld post", "%lld posts", notes={2: few})
        reply, _ = self.job(text, skip_judging=True, skip_back=True)
        self.assertIn("result", reply, reply)
        requests = self.fake.requests("translations")
        items = {item["source"]: item for r in requests for item in payload(r)["items"]}
        self.assertNotIn("note", items["%lld post"])
        self.assertEqual(items["%lld posts"]["note"], few.replace("&apos;", "'"))
        self.assertIn("note says where its text is used", requests[0]["body"]["messages"][0]["content"])

        # Translated again on its own, the unit keeps its note.
        self.fake.control(reset=True)
        path = self.dir / "work.xliff"
        path.write_text(text, encoding="utf-8")
        self.worker.call("retranslate_unit", "%lld posts", "", "en-US", "pl", "", "", "gpt-5.4", KEY, str(path),
                         "u2", "", True)
        self.assertEqual(payload(self.fake.requests("translations")[0])["items"][0]["note"], few.replace("&apos;", "'"))

    def test_backtranslation_uses_the_credentials_of_earlier_requests(self):
        reply = self.worker.call("backtranslate_texts", ["[de] Hallo"], "en-US", "de")
        self.assertIn("API key", reply["error"])
        self.worker.call("performTranslation", "en-US", "de", "Hi", "", "gpt-5.4", KEY)
        reply = self.worker.call("backtranslate_texts", ["[de] Hello", "[de] World"], "en-US", "de")
        self.assertEqual(json.loads(reply["result"]), {"backtranslations": ["Hello", "World"]})
        sent = payload(self.fake.requests("backtranslations")[0])
        self.assertEqual((sent["source_language"], sent["target_language"]), ("de", "en-US"))

    def test_transient_failures_are_retried(self):
        cases = [
            ("rate limited", {"status": 429, "count": 2, "retry_after": "0"}, 3),
            ("server error", {"status": 500, "count": 1}, 2),
            ("malformed reply", {"status": 0, "malformed": True, "count": 2}, 3),
        ]
        for name, rule, requests in cases:
            with self.subTest(name):
                self.fake.control(reset=True, failures=[rule])
                reply = self.worker.call("performTranslation", "en-US", "de", "Hi", "", "gpt-5.4", KEY)
                self.assertEqual(reply, {"result": "[de] Hi"})
                self.assertEqual(len(self.fake.requests()), requests)

    def test_rejected_key_fails_fast_and_the_worker_keeps_serving(self):
        self.fake.control(failures=[{"status": 401, "count": 1}])
        reply = self.worker.call("performTranslation", "en-US", "de", "Hi", "", "gpt-5.4", KEY)
        self.assertIn("OpenAI rejected the API key (HTTP 401)", reply["error"])
        self.assertEqual(len(self.fake.requests()), 1)
        self.assertEqual(self.worker.call("performTranslation", "en-US", "de", "Hi", "", "gpt-5.4", KEY),
                         {"result": "[de] Hi"})

    def test_bad_requests_get_an_error_reply(self):
        self.assertIn("error", self.worker.send_line("not json"))
        self.assertIn("Unknown method", self.worker.call("no_such_method")["error"])
        self.assertIn("error", self.worker.call("perform_batch_translation", "en", "de", "not a list", "", "m", KEY))
        self.assertEqual(self.worker.call("performTranslation", "en-US", "de", "Hi", "", "m", ""),
                         {"error": "No OpenAI API key was given: add your API key in Settings.", "kind": "apiKey"})
        reply = self.worker.call("process_xliff", str(self.dir / "missing.xliff"), str(self.dir / "o.xliff"),
                                 "en-US", "de", "", "m", KEY, 10, 10, 8, 3, "", False, "", False, False,
                                 str(self.dir / "r.json"))
        self.assertIn("Cannot read the XLIFF input", reply["error"])
        (self.dir / "bad.xliff").write_text("<xliff><file>", encoding="utf-8")
        reply = self.worker.call("process_xliff", str(self.dir / "bad.xliff"), str(self.dir / "o.xliff"),
                                 "en-US", "de", "", "m", KEY, 10, 10, 8, 3, "", False, "", False, False,
                                 str(self.dir / "r.json"))
        self.assertIn("not well-formed", reply["error"])
        reply = self.worker.call("process_xliff", str(self.dir / "bad.xliff"), str(self.dir / "o.xliff"),
                                 "en-US", "de", "", "m", KEY, 10, 10, 8, 3, "", False, "", False)
        self.assertIn("needs an input, an output and a result path", reply["error"])
        self.assertEqual(self.worker.call("performTranslation", "en-US", "de", "Hi", "", "m", KEY),
                         {"result": "[de] Hi"})


class StructureCheckTests(unittest.TestCase):
    def test_lost_or_invented_structure_is_named(self):
        cases = [
            ("%@ and %1$s and %lld", "%@ und %1$s und %lld", ""),
            ("%@ and %d", "%@ und", "missing from the translation: %d"),
            ("{name} {{count}} ${v}", "{{count}} {name} ${v}", ""),
            ("Hello {name}", "Hallo {nom}", "missing from the translation: {name}; not in the source: {nom}"),
            ("<b>bold</b> <a href='x'>l</a>", "<b>fett</b> <a href='y'>l</a>", ""),
            ("<b>bold</b>", "fett", "missing from the translation: <b>, </b>"),
            ("Press **Save** and `run()`", "Drücke **Speichern** und `run()`", ""),
            ("Use `run()`", "Nutze `lauf()`", "missing from the translation: `run()`; not in the source: `lauf()`"),
            ("See [docs](https://x.org)", "Siehe [Doku](https://x.org)", ""),
            ("# Title\n- item", "Titel\n- Punkt", "missing from the translation: line marker #"),
            ("100% sure", "100 % sicher", ""),
            ("%#@posts@ by %#@people@", "%#@posts@ von %#@people@", ""),
            ("%1$#@files@ in %2$#@folders@", "%2$#@folders@: %1$#@files@", ""),
            ("%#@count@ left", "%#@anzahl@ übrig",
             "missing from the translation: %#@count@; not in the source: %#@anzahl@"),
            ("%#@count@ of %lld", "%#@count von %lld",
             "missing from the translation: %#@count@; not in the source: %#@"),
            ("%#@a@ %#@b@", "%#@a@ %#@a@", "missing from the translation: %#@b@; not in the source: %#@a@"),
            ("Plain text.", "Einfacher Text {x}.", "not in the source: {x}"),
        ]
        for source, translation, expected in cases:
            with self.subTest(source=source):
                self.assertEqual(helper.structure_issues(source, translation), expected)

    def test_comments_instructions_cdata_and_declarations_count_as_markup(self):
        cases = [
            # An invented one, closed or not, is named: rendered, an open "<!--" hides what follows.
            ("Save <b>now</b>.", "Speichern <b>jetzt</b>.<!-- Rest", "not in the source: <!--"),
            ("Save now.", "Jetzt <!-- wichtig --> speichern.", "not in the source: <!-- -->"),
            ("Save now.", "Jetzt speichern. <?php echo 1; ?>", "not in the source: <?php ?>"),
            ("Save now.", "<![CDATA[Jetzt]]> speichern.", "not in the source: <![CDATA[ ]]>"),
            ("Save now.", "<!DOCTYPE html>Jetzt speichern.", "not in the source: <!doctype>"),
            # The source's own are kept, their text translated with the rest.
            ("Save <!-- the file --> now.", "Jetzt <!-- die Datei --> speichern.", ""),
            ("<!doctype html><p>Hi</p>", "<!DOCTYPE html><p>Hallo</p>", ""),
            ("Run <?php run(); ?> now", "<?PHP run(); ?> jetzt ausführen", ""),
            ("A <![CDATA[x < y]]> B", "A <![CDATA[x < y]]> B", ""),
            ("Save <!-- the file --> now.", "Jetzt <!-- die Datei speichern.",
             "missing from the translation: <!-- -->; not in the source: <!--"),
            ("Save <!-- the file --> now.", "Jetzt speichern.", "missing from the translation: <!-- -->"),
            # Text that only looks like one: an arrow, a comparison.
            ("Next --> Done", "Weiter --> Fertig", ""),
            ("If x < y", "Wenn x <! y", ""),
        ]
        for source, translation, expected in cases:
            with self.subTest(source=source, translation=translation):
                self.assertEqual(helper.structure_issues(source, translation), expected)

    def test_a_plural_form_is_checked_by_the_numbers_it_is_used_for(self):
        arabic_two = ("The source has no 'two' form; its 'other' form is given. Write the Arabic plural form 'two', "
                      "used for numbers such as 2.")
        french_one = "Write the French plural form 'one', used for numbers such as 0, 1."
        cases = [
            # Forms used for one number may say it in words.
            ("K::sub.photos.plural.one", ONE_NUMBER, "%arg photo", "صورة واحدة", "", ""),
            ("K::sub.photos.plural.two", arabic_two, "%arg photos", "صورتان", "", ""),
            ("%lld new posts::plural.one", ONE_NUMBER, "%lld new post", "ein neuer Beitrag", "", ""),
            ("%lld new posts::plural.one.device.mac", ONE_NUMBER, "%lld new post", "ein neuer Beitrag", "", ""),
            ("%lld photos::plural.zero", "This form is used for the number 0.", "%lld photos", "写真なし", "", ""),
            # Forms used for several numbers need theirs: Russian one is also 21, French one also 0.
            ("%lld new posts::plural.one", RUSSIAN_ONE, "%lld new post", "новый пост", "",
             "missing from the translation: %lld"),
            ("%lld photos::plural.one", french_one, "%lld photo", "une photo", "", "missing from the translation: %lld"),
            ("%lld photos::plural.other", "", "%lld photos", "Fotos", "", "missing from the translation: %lld"),
            ("u1", ONE_NUMBER, "%lld photo", "ein Foto", "", "missing from the translation: %lld"),
            # A source that says its number in words: a form for several numbers shows the number its
            # key's forms are chosen by, a form for one may.
            ("K::plural.one", RUSSIAN_ONE, "One new message", "%lld новое сообщение", "%lld", ""),
            ("K::plural.one", RUSSIAN_ONE, "One new message", "Одно новое сообщение", "%lld",
             "missing from the translation: %lld"),
            ("K::plural.one", RUSSIAN_ONE, "One new message", "%d новое сообщение", "%lld",
             "missing from the translation: %lld; not in the source: %d"),
            ("K::sub.n.plural.one", RUSSIAN_ONE, "One photo", "%arg фотография", "%arg", ""),
            ("K::plural.one", ONE_NUMBER, "One new message", "Eine neue Nachricht", "%lld", ""),
            ("K::sub.n.plural.one", ONE_NUMBER, "eine Übung", "%arg ćwiczenie", "%arg", ""),
            ("K::plural.one", ONE_NUMBER, "One new message", "%lld %lld Nachricht", "%lld", "not in the source: %lld"),
            ("K::plural.one", french_one, "Delete the file", "Supprimer le fichier", "", ""),
            # Only the number may go, and only when it is the source's only one.
            ("K::plural.one", ONE_NUMBER, "%lld post by %@", "ein Beitrag", "", "missing from the translation: %@"),
            ("K::plural.one", ONE_NUMBER, "%lld of %lld", "eins von", "", "missing from the translation: %lld, %lld"),
            ("K::plural.one", ONE_NUMBER, "%lld post", "ein Beitrag {x}", "", "not in the source: {x}"),
            # A substitution's argument is read whole.
            ("K::sub.photos.plural.other", "", "%arg photos", "%arg Fotos", "", ""),
            ("K::sub.photos.plural.other", "", "%arg photos", "Fotos", "", "missing from the translation: %arg"),
        ]
        for unit_id, ending, source, translation, count, expected in cases:
            with self.subTest(unit_id=unit_id, ending=ending, translation=translation):
                one_number = helper.serves_one_number(unit_id, plural_note("x", "K", ending))
                self.assertEqual(helper.structure_issues(source, translation, None, one_number, count), expected)

    def test_a_form_its_translation_lacked_keeps_the_words_its_other_forms_have(self):
        quoted = [("one", '%lld zdjęcie w \\"%@\\"'), ("other", '%lld zdjęć w \\"%@\\"')]
        photos = '%lld photos in "%@"'
        cases = [
            ("forms with words", VOTES, "%arg", "%arg", BARE_FORM),
            ("written like them", VOTES, "%arg", "%arg głosów", ""),
            ("a format specifier is no word", [("one", "%d głos")], "%arg", "%arg", BARE_FORM),
            ("a quoted text read whole", quoted, photos, '%lld "%@"', BARE_FORM),
            ("a quoted text written like them", quoted, photos, '%lld zdjęć w "%@"', ""),
            # Forms as bare as the answer, or some of them, are what the translation writes.
            ("bare forms", [("one", "%arg"), ("other", "%arg")], "%arg", "%arg", ""),
            ("some bare forms", [("one", "%arg"), ("other", "%arg głosów")], "%arg", "%arg", ""),
            ("no forms", [], "%arg", "%arg", ""),
        ]
        for name, own, source, answer, expected in cases:
            with self.subTest(name):
                note = lacking_note("count_votes", "many", own)
                work = helper.Work(index=0, unit_id="K::sub.count_votes.plural.many", source=source, note=note)
                self.assertEqual(work.issues(answer, "pl"), expected)

    def test_an_older_working_files_note_leaves_the_numbers_to_the_language(self):
        # Notes written before they named the numbers of each form end with the form's description.
        old_note = "Write the plural form 'one' of this text."
        cases = [
            ("de", "K::plural.one", "One new message", "Eine neue Nachricht", ""),
            ("de-AT", "%lld posts::plural.one", "%lld post", "ein Beitrag", ""),
            ("ru", "K::plural.one", "One new message", "Одно новое сообщение", "missing from the translation: %lld"),
            ("ru", "K::plural.zero", "No messages", "Нет сообщений", ""),
        ]
        for language, unit_id, source, translation, expected in cases:
            with self.subTest(language=language, translation=translation):
                one_number = helper.serves_one_number(unit_id, old_note, language)
                self.assertEqual(helper.structure_issues(source, translation, None, one_number, "%lld"), expected)

    def test_the_count_and_the_other_form_of_a_plural_form(self):
        cases = [
            ("K::plural.one", "K::plural.other"),
            ("A::B::sub.plural.plural.few", "A::B::sub.plural.plural.other"),
            ("K::plural.one.device.mac", "K::plural.other.device.mac"),
            ("K::device.iphone.plural.many", "K::device.iphone.plural.other"),
            ("K::device.iphone", ""),
            ("plural.one", ""),
        ]
        for unit_id, other in cases:
            with self.subTest(unit_id=unit_id):
                self.assertEqual(helper.other_form(unit_id), other)
        for text, count in (("%lld photos", "%lld"), ("%arg photos", "%arg"), ("%1$ld of %@", "%1$ld"),
                            ("%lld of %lld", "%lld"), ("%lld of %d", ""), ("Photos", ""), ("%@ photos", "")):
            with self.subTest(text=text):
                self.assertEqual(helper.count_of(text), count)

    def test_a_change_to_the_shape_of_a_block_is_named(self):
        cases = [
            ("Install the app and open it.", "Installiere die App.\n\nÖffne sie.", "not in the source: blank line"),
            ("Install the app\nand open it.", "Installiere die App\nund öffne sie.", ""),
            ("Install the app.", "Installiere die App.\n \t\nÖffne sie.", "not in the source: blank line"),
            ("Line one.\r\nLine two.", "Zeile eins.\r\n\r\nZeile zwei.", "not in the source: blank line"),
            ("One.\n\nTwo.", "Eins.\n\n\nZwei.", ""),
            ("One.\n\nTwo.", "Eins. Zwei.", "missing from the translation: blank line"),
            ("```\ncode\n\nmore\n```", "```\ncode\n\nmore\n```", ""),
            ("# Getting started", "# Erste Schritte\nmit der App", "not in the source: line after a heading"),
            ("# Getting started\nText.", "# Erste Schritte\nText.", ""),
            ("# Getting started\nText.", "# Erste Schritte Text.", "missing from the translation: line after a heading"),
            ("Title\n=====", "Titel\n=====", ""),
            ("A paragraph.", "Ein\n---", "not in the source: line marker ---"),
            ("A paragraph.", "Ein Absatz.\n~~~", "not in the source: ~~~"),
            ("Text", "Text\n", ""),
        ]
        for source, translation, expected in cases:
            with self.subTest(source=source, translation=translation):
                self.assertEqual(helper.structure_issues(source, translation), expected)

    def test_a_kept_template_is_judged_by_its_own_references(self):
        source = "%#@posts@ in %#@threads@"
        own = "%#@count_posts@ w %#@count_threads@"
        renamed = ("missing from the translation: %#@posts@, %#@threads@; "
                   "not in the source: %#@count_posts@, %#@count_threads@")
        cases = [
            ("its own names", source, own, own, ""),
            ("the source's names", source, "[pl] %#@posts@ in %#@threads@", own, ""),
            ("one of its own lost", source, "%#@count_posts@ w", own,
             "missing from the translation: %#@count_threads@"),
            ("a name of neither", source, "%#@count_posts@ w %#@watki@", own,
             "missing from the translation: %#@count_threads@; not in the source: %#@watki@"),
            ("another placeholder lost", source + " %lld", own, own + " %lld", "missing from the translation: %lld"),
            ("no existing template", source, own, None, renamed),
            ("an existing text with fewer references", source, own, "%#@count_posts@", renamed),
        ]
        for name, source_text, translation, existing, expected in cases:
            with self.subTest(name):
                self.assertEqual(helper.structure_issues(source_text, translation, existing), expected)

    def test_keys_are_masked(self):
        helper.remember_secret("plainsecretvalue")
        self.assertEqual(helper.mask("key plainsecretvalue and sk-proj-abc123XYZ456, Bearer tok and sk-SK"),
                         "key *** and sk-***, Bearer *** and sk-SK")

    def test_targets_are_spliced_into_the_file_as_written(self):
        head = '<xliff xmlns="urn:oasis:names:tc:xliff:document:1.2" xmlns:x="urn:oasis:names:tc:xliff:document:1.2">'
        cases = [
            ("new target under its source",
             '  <trans-unit id="a">\n    <source>S</source>\n    <note>n</note>\n  </trans-unit>',
             '  <trans-unit id="a">\n    <source>S</source>\n    <target>T&amp;&lt;&apos;</target>\n'
             '    <note>n</note>\n  </trans-unit>'),
            ("empty-element target", '<trans-unit id="a"><source>S</source><target state="x"/></trans-unit>',
             '<trans-unit id="a"><source>S</source><target state="x">T&amp;&lt;&apos;</target></trans-unit>'),
            ("replaced target keeps its tags", '<trans-unit id="a"><source>S</source><target a=">">old</target>'
             '</trans-unit>', '<trans-unit id="a"><source>S</source><target a=">">T&amp;&lt;&apos;</target>'
             '</trans-unit>'),
            ("prefixed elements", '<x:trans-unit id="a"><x:source>S</x:source></x:trans-unit>',
             '<x:trans-unit id="a"><x:source>S</x:source><x:target>T&amp;&lt;&apos;</x:target></x:trans-unit>'),
        ]
        for name, unit, expected in cases:
            with self.subTest(name):
                data = f'{head}<file><body>\n{unit}\n</body></file></xliff>'.encode()
                self.assertEqual([(u.unit_id, u.source) for u in units_of(data)], [("a", "S")])
                out = spliced(data, {0: "T&<'\x01"}).decode()
                self.assertEqual(out, f'{head}<file><body>\n{expected}\n</body></file></xliff>')
                self.assertEqual(units_of(out.encode())[0].target, "T&<'")


def context_as_before(sources, batches):
    """The context windows of each batch (positions in sources) as the worker made them when it sliced
    every earlier text for every batch: the reference for the running totals."""
    windows = []
    for batch in batches:
        first, last = batch[0], batch[-1]
        before, size = [], 0
        for text in reversed(sources[:first]):
            if size >= helper.CONTEXT_CHARS:
                break
            piece = text[-(helper.CONTEXT_CHARS - size):]
            before.insert(0, piece)
            size += len(piece)
        after, size = [], 0
        for text in sources[last + 1:]:
            if size >= helper.CONTEXT_CHARS:
                break
            piece = text[: helper.CONTEXT_CHARS - size]
            after.append(piece)
            size += len(piece)
        windows.append((before, after))
    return windows


def splice_as_before(data, targets):
    """The targets spliced in as the worker did when it copied the rest of the file for every unit:
    the reference for the single pass."""
    edits = []
    for unit in units_of(data):
        if unit.index not in targets:
            continue
        content = helper.escape_xml(targets[unit.index]).encode("utf-8")
        if unit.target_span is not None:
            if unit.target_content is not None:
                edits.append((unit.target_content[0], unit.target_content[1], content))
            else:
                start, end = unit.target_span
                open_tag = data[start:end]
                name = re.match(rb"<([^\s/>]+)", open_tag).group(1)
                stripped = open_tag[:-1].rstrip()
                if stripped.endswith(b"/"):
                    stripped = stripped[:-1].rstrip()
                edits.append((start, end, stripped + b">" + content + b"</" + name + b">"))
            continue
        if unit.source_span is not None:
            anchor, name_from = unit.source_span[1], unit.source_span[0]
            qname = re.match(rb"<([^\s/>]+)", data[name_from:]).group(1)
            target_name = qname[: len(qname) - len(b"source")] + b"target" if qname.endswith(b"source") else b"target"
            indent_from = name_from
        elif unit.close_start is not None:
            anchor, target_name, indent_from = unit.close_start, b"target", unit.close_start
        else:
            continue
        element = b"<" + target_name + b">" + content + b"</" + target_name + b">"
        line_start = data.rfind(b"\n", 0, indent_from) + 1
        indent = data[line_start:indent_from]
        if line_start > 0 and indent.strip(b" \t") == b"":
            element = b"\n" + indent + element if unit.source_span is not None else element + b"\n" + indent
        edits.append((anchor, anchor, element))
    pieces, last = [], 0
    for start, end, text in sorted(edits, key=lambda e: (e[0], e[1])):
        pieces.append(data[last:start])
        pieces.append(text)
        last = end
    pieces.append(data[last:])
    return b"".join(pieces)


class LinearWorkTests(unittest.TestCase):
    """The context and the splice no longer grow with the square of the units, and give what they gave."""

    def test_context_windows_are_those_of_before(self):
        limit = helper.CONTEXT_CHARS
        # Lengths around the window's edges, empty and blank texts, and texts longer than a window.
        lengths = [0, 1, 7, limit - 1, limit, limit + 1, 2 * limit + 3, 40, 0, 0, 3, 260, 250, 0, 1]
        rng = random.Random(36)
        lengths += [rng.choice([0, 1, 12, 80, 240, limit - 2, limit + 9, 3 * limit]) for _ in range(300)]
        sources = [(f"<{n}>" + "abcdefghij" * (length // 10 + 1))[:length] if length else ""
                   for n, length in enumerate(lengths)]
        sources[20] = "   "
        # A job that keeps translated units batches only the others, in the context of them all.
        choices = {"every unit": lambda n: True, "some units": lambda n: n % 3 != 1 and n not in range(40, 60),
                   "one unit": lambda n: n == 150}
        for (name, wanted), size in itertools.product(choices.items(), (1, 2, 3, 10, len(sources))):
            with self.subTest(name, batch=size):
                works = [helper.Work(index=n, unit_id=f"u{n}", source=text) for n, text in enumerate(sources)]
                taken = [n for n in range(len(sources)) if wanted(n)]
                expected = [taken[i:i + size] for i in range(0, len(taken), size)]
                batches = list(helper.batches_in_context(works, size, lambda work: wanted(work.index)))
                self.assertEqual([[work.index for work in batch] for batch in batches], expected)
                for batch, (before, after) in zip(batches, context_as_before(sources, expected)):
                    # Empty texts carried nothing; they are left out now.
                    wanted_context = ([p for p in before if p], [p for p in after if p])
                    for work in batch:
                        self.assertEqual((work.context_before, work.context_after), wanted_context, work.unit_id)

    def test_targets_are_spliced_as_before(self):
        units = [
            '    <trans-unit id="a">\n      <source>S</source>\n      <note>n</note>\n    </trans-unit>\n',
            '<trans-unit id="b"><source>S</source><target state="x"/></trans-unit>',
            '<trans-unit id="c"><source>S</source><target a=">">old</target></trans-unit>\r\n',
            '\t<x:trans-unit id="d">\r\n\t\t<x:source>S &amp; T</x:source>\r\n\t</x:trans-unit>\r\n',
            '    <trans-unit id="e">\n      <note>no source</note>\n    </trans-unit>\n',
            '<trans-unit id="f"/>',
            '<trans-unit id="g">text <source>S</source></trans-unit>',
            '    <trans-unit id="h"><source>S</source>\n      <target/>\n    </trans-unit>\n',
        ]
        head = ('<?xml version="1.0" encoding="UTF-8"?>\n<xliff version="1.2" xmlns="urn:oasis:names:tc:xliff:'
                'document:1.2" xmlns:x="urn:oasis:names:tc:xliff:document:1.2">\n<file><body>\n')
        data = (head + "".join(units * 3) + "</body></file></xliff>\n").encode()
        documents = [data, data.replace(b"\n", b""), (FIXTURES / "job.xliff").read_bytes()]
        for number, data in enumerate(documents):
            every = {u.index: f"T{u.index} & <ü>" for u in units_of(data)}
            for name, targets in (("all", every), ("every other", {i: t for i, t in every.items() if i % 2}),
                                  ("none", {})):
                with self.subTest(document=number, targets=name):
                    self.assertEqual(spliced(data, targets), splice_as_before(data, targets))
            # Read a few bytes at a time, the file gives the same units, and they take their targets
            # in the same places, though only the bytes of the unit being read are kept.
            for chunk in (1, 2, 3, 7, 64):
                with self.subTest(document=number, chunk=chunk):
                    self.assertEqual(units_of(data, chunk), units_of(data))
                    self.assertEqual(spliced(data, every, chunk), spliced(data, every))

    def test_only_utf8_files_are_read(self):
        body = ('<xliff version="1.2"><file><body><trans-unit id="a"><source>S</source></trans-unit></body></file>'
                '</xliff>')
        cases = [
            ("declared UTF-8", '<?xml version="1.0" encoding="UTF-8"?>' + body, "utf-8", True),
            ("declared utf8", '<?xml version="1.0" encoding="utf8"?>' + body, "utf-8", True),
            ("no declaration", body, "utf-8", True),
            ("declared Latin-1", '<?xml version="1.0" encoding="ISO-8859-1"?>' + body, "latin-1", False),
            ("declared UTF-16 but UTF-8", '<?xml version="1.0" encoding="UTF-16"?>' + body, "utf-8", False),
            ("UTF-16 with its mark", '<?xml version="1.0" encoding="UTF-16"?>' + body, "utf-16", False),
            ("UTF-16 undeclared", body, "utf-16", False),
        ]
        for name, text, encoding, taken in cases:
            for chunk in (1, helper.READ_CHUNK):
                with self.subTest(name, chunk=chunk):
                    data = text.encode(encoding)
                    if taken:
                        self.assertEqual([u.source for u in units_of(data, chunk)], ["S"])
                    else:
                        with self.assertRaisesRegex(helper.WorkerError, "not UTF-8"):
                            units_of(data, chunk)

if __name__ == "__main__":
    unittest.main()
