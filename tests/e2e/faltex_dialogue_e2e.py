#!/usr/bin/env python3
# Whole faltex runs driven through a pipe, with the stand-in 7plus encoder on PATH:
# the jobs made for each count, the refusals and loops of the dialogue, the second run
# in the same directory, and the envelope and work files of every run. Python's email
# module reads every job text as a mail reader would.
import email
import email.policy
import email.utils
import os
import pwd
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

SOURCE_DIR = os.environ.get("RUVEX_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
BINARY_DIR = os.environ.get("RUVEX_BINARY_DIR", os.path.join(SOURCE_DIR, "build", "dev"))
FALTEX = os.path.join(BINARY_DIR, "faltex", "faltex")
STAND_INS = os.path.join(SOURCE_DIR, "tests", "faltex", "stand-ins")

ENVELOPE = b"EA1ABC\r\nEA4XYZ@EA4XYZ.ampr.org\r\nEA1ABC@EA1BBS\r\n"
CLOSING = ("En caso de haber ejecutado Faltex en un directorio diferente de MQUEUE\n"
           "proceda a copiar los ficheros .WRK y .TXT en dicho directorio.\n"
           "Gracias por usar Faltex.\n")
FEWER = ("El tama\u00f1o del fichero no ha permitido la division deseada.\n"
         "7plus ha creado uno o mas partes menos de las deseadas.\n")


def queued(made):
    return "Se han puesto en la cola las %d partes creadas: trabajos 1001 a %d.\n" % (made, 1000 + made)


def more(wanted, made):
    return ("El fichero no cabe en %d partes de 512 l\u00edneas como m\u00e1ximo:\n"
            "7plus ha creado %d partes, m\u00e1s de las deseadas.\n" % (wanted, made)) + queued(made)


HEADER_FIELDS = ["Received", "Date", "Message-Id", "From", "To", "Subject", "X-BBS-Msg-Type"]
REFUSED_COUNT = "Solo puedes dividir en las cantidades que aparecen en el men\u00fa."
# The stand-in encoder, as the real one, makes a 7plus line of 62 bytes of the file
# and shares the lines out evenly, at most 512 lines a part and 255 parts: 100 lines
# make 10, 20 or 50 parts as asked; 1 MB in 10 parts makes 34; 10 MB is refused.
FILE_BYTES = b"x" * (100 * 62)
ONE_MB = b"\0" * (1 << 20)
TEN_MB = b"\0" * (10 << 20)


def answers(name="fotos", ext="zip", first="10", second="10", confirm="s", dest="EA1ABC", kind="p"):
    return "\n".join([dest, "EA1BBS", "EA4XYZ", name, ext, kind, first, second, confirm]) + "\n"


class FaltexRun(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="faltex_e2e")
        self.copies = tempfile.mkdtemp(prefix="faltex_copies")
        self.log = os.path.join(self.copies, "args.log")
        self.write("fotos.zip", FILE_BYTES)

    def tearDown(self):
        shutil.rmtree(self.dir)
        shutil.rmtree(self.copies)

    def write(self, name, data):
        with open(os.path.join(self.dir, name), "wb") as f:
            f.write(data)

    def read(self, name):
        with open(os.path.join(self.dir, name), "rb") as f:
            return f.read()

    def exists(self, name):
        return os.path.exists(os.path.join(self.dir, name))

    def run_faltex(self, typed, path_has_encoder=True, tz="UTC"):
        env = dict(os.environ, SEVENPLUS_LOG=self.log, SEVENPLUS_COPY_DIR=self.copies, TZ=tz)
        if path_has_encoder:
            env["PATH"] = STAND_INS + os.pathsep + env.get("PATH", "/usr/bin:/bin")
        else:
            env["PATH"] = "/usr/bin:/bin"
        if isinstance(typed, str):
            typed = typed.encode("latin-1")
        p = subprocess.run([FALTEX], input=typed, cwd=self.dir, env=env,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        return p.returncode, p.stdout.decode("utf-8"), p.stderr.decode("utf-8", "replace")

    def encoder_args(self):
        with open(self.log, encoding="utf-8") as f:
            return f.read()

    def copies_of(self, kind):
        found = []
        for n in sorted(os.listdir(self.copies)):
            if n.startswith(kind + "."):
                with open(os.path.join(self.copies, n), "rb") as f:
                    found.append(f.read())
        return found

    def assert_jobs(self, count, envelope=ENVELOPE, own="EA4XYZ"):
        # Jobs 1001 to 1000 + count, each a text and its work file, and no other job;
        # every text a mail whose body is the whole 7plus part; no part file is left.
        for k in range(1, count + 1):
            self.assertEqual(self.read("%d.wrk" % (1000 + k)), envelope, k)
            message = self.read_job(1000 + k, own)
            body = message.get_content()
            self.assertTrue(body.startswith(" go_7+. %03d of %03d " % (k, count)), (k, body[:80]))
            self.assertTrue(body.endswith(" stop_7+.\n \n/ex\n"), k)
            self.assertLessEqual(body.count("\n7plus line "), 512, k)
        self.assertFalse(self.exists("%d.wrk" % (1001 + count)))
        self.assertFalse(self.exists("%d.txt" % (1001 + count)))
        self.assertEqual([n for n in os.listdir(self.dir) if ".p" in n or n.endswith(".7pl")], [])

    def read_job(self, number, own="EA4XYZ"):
        # The job text as a mail reader takes it: every header of the template a field
        # of its own, whole, the body after the empty line that ends the header.
        message = email.message_from_bytes(self.read("%d.txt" % number), policy=email.policy.default)
        self.assertEqual(message.defects, [], number)
        self.assertEqual(list(message.keys()), HEADER_FIELDS)
        self.assertEqual(message["From"], "%s@%s.ampr.org" % (own, own))
        self.assertEqual(message["Message-Id"], "<0001@%s.ampr.org>" % own)
        self.assertIn(message["X-BBS-Msg-Type"], ("P", "B", "Personal"))
        date = email.utils.parsedate_to_datetime(message["Date"])
        self.assertIsNotNone(date.tzinfo, message["Date"])
        return message

    def assert_work_files_gone(self):
        self.assertFalse(self.exists("faltex.cfg"))
        self.assertFalse(self.exists("faltex.env"))

    # -- counts and jobs ---------------------------------------------------------------

    def test_count_10(self):
        status, out, err = self.run_faltex(answers())
        self.assertEqual(status, 0, err)
        self.assert_jobs(10)
        self.assertIn(b" go_7+. 010 of 010 fotos.zip", self.read("1010.txt"))
        self.assertFalse(self.exists("fotos.p0a"))
        self.assert_work_files_gone()
        self.assertTrue(out.endswith(CLOSING), out)
        self.assertEqual(self.encoder_args(),
                         "argc=5\n[fotos.zip]\n[-sp]\n[10]\n[-tb]\n[faltex.cfg]\n")
        self.assertNotIn("\x1b", out)   # no screen clearing into a pipe

    def test_count_50(self):
        status, out, err = self.run_faltex(answers(first="50", second="50"))
        self.assertEqual(status, 0, err)
        self.assert_jobs(50)
        self.assertIn(b" go_7+. 050 of 050", self.read("1050.txt"))
        self.assertFalse(self.exists("fotos.p32"))
        self.assertTrue(out.endswith(CLOSING), out)
        self.assert_work_files_gone()

    def test_20_then_10(self):
        # The encoder is asked for 20 parts: all it makes go into the queue.
        status, out, err = self.run_faltex(answers(first="20", second="10"))
        self.assertEqual(status, 0, err)
        self.assertIn("[-sp]\n[20]\n", self.encoder_args())
        self.assert_jobs(20)
        self.assertTrue(out.endswith(more(10, 20) + CLOSING), out)

    def test_more_parts_than_asked(self):
        # 1 MB in 10 parts of at most 512 lines: the encoder makes 34, and every one is
        # a job whose header is whole.
        self.write("fotos.zip", ONE_MB)
        status, out, err = self.run_faltex(answers())
        self.assertEqual(status, 0, err)
        self.assert_jobs(34)
        self.assertTrue(out.endswith(more(10, 34) + CLOSING), out)
        self.assert_work_files_gone()

    def test_file_the_encoder_refuses(self):
        # 10 MB needs more than 255 parts: the encoder makes none, faltex says so and
        # ends with 1, leaving no work file and no job.
        self.write("fotos.zip", TEN_MB)
        status, out, err = self.run_faltex(answers())
        self.assertEqual(status, 1)
        self.assertIn("more than 255", err)           # the encoder's own report
        self.assertIn("fotos.p01", err)               # and ours
        self.assertIn("7plus ha terminado con el estado 1", err)
        self.assert_jobs(0)
        self.assert_work_files_gone()
        self.assertNotIn("Gracias por usar Faltex.", out)

    def test_long_callsigns_and_name_keep_the_header_whole(self):
        # A header far over the 256 characters the encoder keeps of a top section.
        own, name = "EA4" + "X" * 120, "fotos_" + "n" * 150
        self.write(name + ".zip", FILE_BYTES)
        typed = "\n".join(["EA1" + "D" * 100, "EA1BBS" + "B" * 100, own, name, "zip", "Personal",
                           "10", "10", "s"]) + "\n"
        status, out, err = self.run_faltex(typed)
        self.assertEqual(status, 0, err)
        for k in range(1, 11):
            message = self.read_job(1000 + k, own)
            self.assertEqual(message["Subject"], name)
            self.assertEqual(message["X-BBS-Msg-Type"], "Personal")
            self.assertTrue(message.get_content().startswith(" go_7+. %03d of 010 " % k))

    def test_count_as_other_notations(self):
        for second in ("10.0", "1e1", "+10", "  10  "):
            with self.subTest(second=second):
                for name in os.listdir(self.dir):
                    if name != "fotos.zip":
                        os.remove(os.path.join(self.dir, name))
                status, out, err = self.run_faltex(answers(second=second))
                self.assertEqual(status, 0, err)
                self.assert_jobs(10)

    def test_seven_parts_of_ten(self):
        self.write("fotos.zip", b"x" * (7 * 62))
        status, out, err = self.run_faltex(answers())
        self.assertEqual(status, 0, err)
        self.assert_jobs(7)   # no work file is left without its text
        self.assertTrue(out.endswith(FEWER + queued(7) + CLOSING), out)
        self.assert_work_files_gone()

    def test_single_part(self):
        # A file of one 7plus line: the encoder makes one part, "fotos.7pl".
        self.write("fotos.zip", b"small")
        status, out, err = self.run_faltex(answers())
        self.assertEqual(status, 0, err)
        self.assert_jobs(1)
        self.assertFalse(self.exists("fotos.7pl"))
        self.assertTrue(out.endswith(FEWER + queued(1) + CLOSING), out)
        self.assert_work_files_gone()

    def test_date_is_local_time_with_its_offset(self):
        status, out, err = self.run_faltex(answers(), tz="Europe/Berlin")
        self.assertEqual(status, 0, err)
        message = self.read_job(1001)
        date = email.utils.parsedate_to_datetime(message["Date"])
        self.assertIn(date.utcoffset().total_seconds(), (3600, 7200))
        received = message["Received"].split(";")[1]
        self.assertEqual(email.utils.parsedate_to_datetime(received), date)

    def test_empty_extension(self):
        self.write("fotos.", FILE_BYTES)
        status, out, err = self.run_faltex(answers(ext=""))
        self.assertEqual(status, 0, err)
        self.assertIn("[fotos.]\n[-sp]", self.encoder_args())
        self.assert_jobs(10)
        self.assertIn(b"fotos.", self.read("1001.txt"))

    def test_name_with_blanks_and_metacharacters(self):
        name = "my $(touch pwned); file"
        self.write(name + ".t&t", FILE_BYTES)
        status, out, err = self.run_faltex(answers(name='"%s"' % name, ext="t&t"))
        self.assertEqual(status, 0, err)
        self.assertIn("argc=5\n[%s.t&t]\n" % name, self.encoder_args())
        self.assert_jobs(10)
        self.assertFalse(self.exists("pwned"))
        self.assertIn(("\nSubject: %s\n" % name).encode(), self.read("1001.txt"))

    def test_accented_name_typed_as_utf8(self):
        # The file on disk keeps its UTF-8 name; the header carries it in code page 437.
        name = "canci\u00f3n del a\u00f1o"
        with open(os.path.join(self.dir.encode(), (name + ".zip").encode()), "wb") as f:
            f.write(FILE_BYTES)
        status, out, err = self.run_faltex(answers(name=name).encode("utf-8"))
        self.assertEqual(status, 0, err)
        self.assertIn("argc=5\n[%s.zip]\n" % name, self.encoder_args())
        self.assertIn("Inserta el nombre del fichero sin extensi\u00f3n:? %s\n" % name, out)
        self.assertIn("\nSubject: %s\n" % name, out)
        self.assert_jobs(10)
        self.assertIn(b"\nSubject: canci\xa2n del a\xa4o\n", self.read("1001.txt"))

    # -- envelope, template and part files ----------------------------------------------

    def test_envelope_template_and_parts(self):
        # The template's top section is empty (the encoder would cut the header to 256
        # characters); faltex writes the header shown for confirmation into each job.
        status, out, err = self.run_faltex(answers(kind="Personal"))
        self.assertEqual(status, 0, err)
        self.assertEqual(self.copies_of("env"), [ENVELOPE])
        [cfg] = self.copies_of("cfg")
        lines = cfg.split(b"\r\n")
        self.assertEqual(lines[-1], b"")   # every line ends with CR LF
        self.assertEqual(lines[:-1], [b"@@top", b"@@bottom", b" ", b"/ex"])
        job = self.read("1001.txt")
        header = job[:job.index(b"\n\n") + 1].split(b"\n")[:-1]
        self.assertEqual(header[0], b"Received: by EA4XYZ.ampr.org (Faltex 1.0 7plus mailer)")
        self.assertRegex(header[1], rb"^        id AA001; [A-Z][a-z]{2}, \d\d [A-Z][a-z]{2} \d{4} \d\d:\d\d:\d\d \+0000$")
        self.assertEqual(header[2], b"Date: " + header[1][18:])
        self.assertEqual(header[3:], [b"Message-Id: <0001@EA4XYZ.ampr.org>",
                                      b"From: EA4XYZ@EA4XYZ.ampr.org", b"To: EA1ABC@EA1BBS.ampr.org",
                                      b"Subject: fotos", b"X-BBS-Msg-Type: Personal"])
        # Every job: that header, the empty line, then the encoder's part with its LF
        # line ends from its 7plus start line on.
        for k in range(1, 11):
            self.assertTrue(self.read("%d.txt" % (1000 + k)).startswith(
                b"\n".join(header) + b"\n\n go_7+. %03d of 010 fotos.zip\n" % k), k)
        # The header block shown for confirmation is the one in the jobs.
        shown = "\n".join(l.decode() for l in header) + "\n\nEstos datos se reflejar\u00e1n"
        self.assertIn(shown, out)

    def test_refused_count_writes_the_files_anew(self):
        status, out, err = self.run_faltex(answers(second="15", confirm="s\n10\n10\ns"))
        self.assertEqual(status, 0, err)
        self.assertEqual(out.count(REFUSED_COUNT), 1)
        self.assertEqual(self.copies_of("env"), [ENVELOPE])   # one encoder run only
        self.assert_jobs(10)

    def test_every_file_of_a_run_holds_the_same_envelope(self):
        status, out, err = self.run_faltex(answers(dest="EA9Q", second="0", confirm="s\n10\n10\ns"))
        self.assertEqual(status, 0, err)
        envelope = b"EA9Q\r\nEA4XYZ@EA4XYZ.ampr.org\r\nEA9Q@EA1BBS\r\n"
        self.assertEqual(self.copies_of("env"), [envelope])
        self.assert_jobs(10, envelope=envelope)

    # -- the dialogue ----------------------------------------------------------------------

    def test_banner_and_first_prompt(self):
        status, out, err = self.run_faltex("")
        self.assertEqual(status, 2)
        box = "\u2550" * 68
        self.assertTrue(out.startswith(
            " " * 28 + "\n   \u2554" + box + "\u2557\n"
            "   \u2551     Faltex 1.0 **  Utilidad para reenvio de mailing en 7plus.      \u2551\n"
            "   \u2551 Versi\u00f3n beta test de uso exclusivo para los sufridores del TCP/IP  \u2551\n"
            "   \u255a" + box + "\u255d\n\n"
            "Inserta el indicativo de destinaci\u00f3n:? "), out)
        self.assertIn("fin de la entrada", err)

    def test_questions_in_order(self):
        status, out, err = self.run_faltex(answers())
        self.assertEqual(status, 0, err)
        questions = ["Inserta el indicativo de destinaci\u00f3n:? EA1ABC\n",
                     "Inserta la bbs de destinaci\u00f3n:? EA1BBS\n",
                     "Inserta tu indicativo:? EA4XYZ\n",
                     "Inserta el nombre del fichero sin extensi\u00f3n:? fotos\n",
                     "Inserta la extensi\u00f3n:? zip\n",
                     "Tipo de mensaje (B)oletin o (P)ersonal):? p\n",
                     "En cuantas partes quieres dividir el fichero (10,20,30,40,50):? 10\n",
                     "Confirmame en cuantas partes quieres dividir el fichero:? 10\n"]
        at = 0
        for q in questions:
            found = out.find(q, at)
            self.assertGreaterEqual(found, 0, q)
            at = found + len(q)
        self.assertIn("X-BBS-Msg-Type: P\n", out)
        self.assertIn("Son correctos (s/n) ? s\n", out)

    def test_redo_from_start(self):
        typed = ("EA1ABC,EA2ABC\n   EA1ABC   \nEA1BBS\nEA4XYZ\n\"fotos\" zip\nfotos\nzip\np\n"
                 "10\ndiez\n10,\n10\ns\n")
        status, out, err = self.run_faltex(typed)
        self.assertEqual(status, 0, err)
        self.assertEqual(out.count("Redo from start\n"), 4)
        self.assertIn("Inserta el indicativo de destinaci\u00f3n:? EA1ABC,EA2ABC\nRedo from start\n"
                      "Inserta el indicativo de destinaci\u00f3n:? ", out)
        self.assert_jobs(10)

    def test_confirmation_loop(self):
        status, out, err = self.run_faltex(answers(confirm="si\nS"))
        self.assertEqual(status, 0, err)
        self.assertIn("Son correctos (s/n) ? si\n\nSolo se aceptan las variables s,S o bien n,N\n\n"
                      "Received: by", out)
        self.assertEqual(out.count("Estos datos se reflejar\u00e1n en la cabecera del mensaje."), 2)
        self.assert_jobs(10)

    def test_rejected_header_starts_again(self):
        status, out, err = self.run_faltex(answers(dest="EA7ZZZ", confirm="n") + answers(confirm="S"))
        self.assertEqual(status, 0, err)
        self.assertEqual(out.count("\u2554"), 2)   # the banner again
        self.assert_jobs(10)

    def test_empty_count_is_refused_after_confirmation(self):
        status, out, err = self.run_faltex(answers(second=""))
        self.assertEqual(status, 2)
        self.assertIn("? s\n" + REFUSED_COUNT + "\nEn cuantas partes quieres dividir", out)
        self.assert_work_files_gone()   # the input ended: no work file stays
        self.assertFalse(self.exists("1001.wrk"))

    # -- failures ----------------------------------------------------------------------------

    def test_second_run_never_overwrites_a_job(self):
        status, out, err = self.run_faltex(answers())
        self.assertEqual(status, 0, err)
        first = self.read("1001.txt")
        status, out, err = self.run_faltex(answers(dest="EA2DEF"))
        self.assertEqual(status, 1)
        self.assertIn("1001.txt", err)
        self.assertEqual(self.read("1001.txt"), first)
        self.assertEqual(self.read("1001.wrk"), ENVELOPE)   # the first run's envelope
        self.assert_work_files_gone()
        self.assertFalse(self.exists("fotos.p01"))   # refused before the encoder ran
        self.assertEqual(len(self.copies_of("env")), 1)
        self.assertNotIn("Gracias por usar Faltex.", out)

    def test_part_file_of_an_earlier_run_is_refused(self):
        self.write("fotos.p0b", b"left over")
        status, out, err = self.run_faltex(answers())
        self.assertEqual(status, 1)
        self.assertIn("fotos.p0b", err)
        self.assertEqual(self.read("fotos.p0b"), b"left over")
        self.assertFalse(self.exists("1001.wrk"))
        self.assert_work_files_gone()

    def test_own_link_at_a_work_file_is_replaced(self):
        # A link of our own where a work file goes is replaced, never followed.
        for name in ("faltex.cfg", "faltex.env"):
            with self.subTest(name=name):
                for n in os.listdir(self.dir):
                    if n != "fotos.zip":
                        os.remove(os.path.join(self.dir, n))
                victim = os.path.join(self.copies, "victim")
                with open(victim, "wb") as f:
                    f.write(b"the victim's text")
                os.symlink(victim, os.path.join(self.dir, name))
                status, out, err = self.run_faltex(answers())
                self.assertEqual(status, 0, err)
                with open(victim, "rb") as f:
                    self.assertEqual(f.read(), b"the victim's text")
                self.assert_work_files_gone()
                self.assertTrue(self.exists("1010.wrk"))

    def test_own_leftover_work_files_are_replaced(self):
        self.write("faltex.cfg", b"left over")
        self.write("faltex.env", b"left over")
        os.chmod(os.path.join(self.dir, "faltex.env"), 0o666)
        status, out, err = self.run_faltex(answers())
        self.assertEqual(status, 0, err)
        self.assertEqual(self.copies_of("env"), [ENVELOPE])
        self.assert_jobs(10)
        self.assert_work_files_gone()

    def test_work_file_of_another_user_is_refused(self):
        # In a directory open to all (mode 1777), another user's mode-666 faltex.env,
        # or their link at faltex.cfg to a file of ours: refused by name, left alone.
        if os.geteuid() != 0:
            print("not root: no second user to make", file=sys.stderr)
            raise unittest.SkipTest("needs root")
        user = "faltexpeer"
        try:
            peer = pwd.getpwnam(user)
        except KeyError:
            subprocess.run(["useradd", "--system", "--no-create-home", "--shell", "/usr/sbin/nologin", user],
                           check=True)
            peer = pwd.getpwnam(user)
        os.chmod(self.dir, 0o1777)
        victim = os.path.join(self.dir, "victim")
        self.write("victim", b"the victim's text")

        def as_peer(script, path):
            subprocess.run(["setpriv", "--reuid=%d" % peer.pw_uid, "--regid=%d" % peer.pw_gid, "--clear-groups",
                            "sh", "-c", "umask 0; " + script, "sh", path, victim], check=True)

        for name, script in (("faltex.env", "printf 'theirs' > \"$1\""), ("faltex.cfg", "ln -s \"$2\" \"$1\"")):
            with self.subTest(name=name):
                path = os.path.join(self.dir, name)
                as_peer(script, path)
                self.assertEqual(os.lstat(path).st_uid, peer.pw_uid)
                status, out, err = self.run_faltex(answers())
                self.assertEqual(status, 1)
                self.assertIn("%s es de otro usuario (uid %d)" % (name, peer.pw_uid), err)
                self.assertEqual(os.lstat(path).st_uid, peer.pw_uid)
                self.assertEqual(self.read("victim"), b"the victim's text")
                self.assertFalse(self.exists("1001.wrk"))
                self.assertEqual(len(self.copies_of("env")), 0)   # the encoder never ran
                self.assertFalse(os.path.exists(os.path.join(self.dir, "faltex.env" if name == "faltex.cfg" else "faltex.cfg")))
                os.remove(path)

    def test_work_files_go_when_the_run_is_killed(self):
        # A refused count leaves the run waiting for a new one with its work files
        # written; a hang-up, an interrupt or a termination there removes them.
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(sig=sig):
                env = dict(os.environ, PATH=STAND_INS + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin"))
                p = subprocess.Popen([FALTEX], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL, cwd=self.dir, env=env)
                p.stdin.write(answers(second="15").encode())
                p.stdin.flush()
                deadline = time.monotonic() + 30
                while not (self.exists("faltex.cfg") and self.exists("faltex.env")):
                    self.assertLess(time.monotonic(), deadline, "the work files were never written")
                    self.assertIsNone(p.poll())
                    time.sleep(0.01)
                p.send_signal(sig)
                self.assertEqual(p.wait(timeout=30), -sig)
                p.stdin.close()
                self.assert_work_files_gone()

    def test_file_not_found(self):
        status, out, err = self.run_faltex(answers(name="nada"))
        self.assertEqual(status, 1)
        self.assertIn("nada.p01", err)
        self.assert_jobs(0)
        self.assert_work_files_gone()

    def test_encoder_not_found(self):
        status, out, err = self.run_faltex(answers(), path_has_encoder=False)
        self.assertEqual(status, 1)
        self.assertIn("7plus", err)      # the command processor's own report
        self.assertIn("fotos.p01", err)  # and ours
        self.assert_work_files_gone()


if __name__ == "__main__":
    if not os.access(FALTEX, os.X_OK):
        print("faltex binary not found at " + FALTEX, file=sys.stderr)
        sys.exit(1)
    unittest.main(verbosity=1)
