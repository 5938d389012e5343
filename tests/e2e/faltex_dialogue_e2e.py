#!/usr/bin/env python3
# Whole faltex runs driven through a pipe, with the stand-in 7plus encoder on PATH:
# the jobs made for each count, the refusals and loops of the dialogue, the second run
# in the same directory, and the envelope and work files of every run. Python's email
# module reads every job text as a mail reader would.
import email
import email.policy
import email.utils
import os
import shutil
import subprocess
import sys
import tempfile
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
REFUSED_COUNT = "Solo puedes dividir en las cantidades que aparecen en el men\u00fa."
# The stand-in encoder, as the real one, makes a 7plus line of 62 bytes of the file
# and shares the lines out evenly: 100 lines make 10, 20 or 50 parts as asked.
FILE_BYTES = b"x" * (100 * 62)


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

    def assert_jobs(self, count, envelope=ENVELOPE, made=None):
        # Jobs 1001 to 1000 + count, each a text and its work file, and no other job;
        # every text a mail whose body is the 7plus part.
        for k in range(1, count + 1):
            self.assertEqual(self.read("%d.wrk" % (1000 + k)), envelope, k)
            message = self.read_job(1000 + k)
            self.assertTrue(message.get_content().startswith(" go_7+. %03d of %03d " % (k, made or count)), k)
        self.assertFalse(self.exists("%d.wrk" % (1001 + count)))
        self.assertFalse(self.exists("%d.txt" % (1001 + count)))

    def read_job(self, number):
        # The job text as a mail reader takes it: every header a field of its own, the
        # body after the empty line that ends the header.
        message = email.message_from_bytes(self.read("%d.txt" % number), policy=email.policy.default)
        self.assertEqual(message.defects, [], number)
        self.assertEqual(list(message.keys()), ["Received", "Date", "Message-Id", "From", "To",
                                                "Subject", "X-BBS-Msg-Type"])
        self.assertEqual(message["From"], "EA4XYZ@EA4XYZ.ampr.org")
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
        status, out, err = self.run_faltex(answers(first="20", second="10"))
        self.assertEqual(status, 0, err)
        self.assertIn("[-sp]\n[20]\n", self.encoder_args())
        self.assert_jobs(10, made=20)
        for k in range(11, 21):
            self.assertTrue(self.exists("fotos.p%02x" % k), k)
        self.assertFalse(self.exists("fotos.p0a"))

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
        self.assertTrue(out.endswith(FEWER + CLOSING), out)
        self.assert_work_files_gone()

    def test_single_part(self):
        # A file of one 7plus line: the encoder makes one part, "fotos.7pl".
        self.write("fotos.zip", b"small")
        status, out, err = self.run_faltex(answers())
        self.assertEqual(status, 0, err)
        self.assert_jobs(1)
        self.assertFalse(self.exists("fotos.7pl"))
        self.assertTrue(out.endswith(FEWER + CLOSING), out)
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
        [cfg] = self.copies_of("cfg")
        self.assertIn(b"\r\nSubject: canci\xa2n del a\xa4o\r\n", cfg)
        self.assertIn("Inserta el nombre del fichero sin extensi\u00f3n:? %s\n" % name, out)
        self.assertIn("\nSubject: %s\n" % name, out)
        self.assert_jobs(10)
        self.assertIn(b"\nSubject: canci\xa2n del a\xa4o\n", self.read("1001.txt"))

    # -- envelope, template and part files ----------------------------------------------

    def test_envelope_template_and_parts(self):
        status, out, err = self.run_faltex(answers(kind="Personal"))
        self.assertEqual(status, 0, err)
        self.assertEqual(self.copies_of("env"), [ENVELOPE])
        [cfg] = self.copies_of("cfg")
        lines = cfg.split(b"\r\n")
        self.assertEqual(lines[-1], b"")   # every line ends with CR LF
        lines = lines[:-1]
        self.assertEqual(len(lines), 13)
        self.assertNotIn(b"\n", b"".join(lines))
        self.assertEqual(lines[0], b"@@top")
        self.assertEqual(lines[1], b"Received: by EA4XYZ.ampr.org (Faltex 1.0 7plus mailer)")
        self.assertRegex(lines[2], rb"^        id AA001; [A-Z][a-z]{2}, \d\d [A-Z][a-z]{2} \d{4} \d\d:\d\d:\d\d \+0000$")
        self.assertEqual(lines[3], b"Date: " + lines[2][18:])
        self.assertEqual(lines[4:], [b"Message-Id: <0001@EA4XYZ.ampr.org>",
                                     b"From: EA4XYZ@EA4XYZ.ampr.org", b"To: EA1ABC@EA1BBS.ampr.org",
                                     b"Subject: fotos", b"X-BBS-Msg-Type: Personal", b"",
                                     b"@@bottom", b" ", b"/ex"])
        # The part files are the encoder's, with LF line ends.
        header = b"\n".join(lines[1:10]) + b"\n"
        for k in range(1, 11):
            self.assertTrue(self.read("%d.txt" % (1000 + k)).startswith(header), k)
        # The header block shown for confirmation: lines 2 to 9 of the template.
        shown = "\n".join(l.decode() for l in lines[1:9]) + "\n\nEstos datos se reflejar\u00e1n"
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
        self.assertTrue(self.exists("faltex.cfg"))
        self.assertTrue(self.exists("faltex.env"))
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
        self.assertTrue(self.exists("faltex.cfg"))
        self.assertTrue(self.exists("faltex.env"))
        self.assertTrue(self.exists("fotos.p01"))
        self.assertNotIn("Gracias por usar Faltex.", out)

    def test_file_not_found(self):
        status, out, err = self.run_faltex(answers(name="nada"))
        self.assertEqual(status, 1)
        self.assertIn("nada.p01", err)
        self.assert_jobs(0)
        self.assertTrue(self.exists("faltex.cfg"))
        self.assertTrue(self.exists("faltex.env"))

    def test_encoder_not_found(self):
        status, out, err = self.run_faltex(answers(), path_has_encoder=False)
        self.assertEqual(status, 1)
        self.assertIn("7plus", err)      # the command processor's own report
        self.assertIn("fotos.p01", err)  # and ours
        self.assertTrue(self.exists("faltex.cfg"))


if __name__ == "__main__":
    if not os.access(FALTEX, os.X_OK):
        print("faltex binary not found at " + FALTEX, file=sys.stderr)
        sys.exit(1)
    unittest.main(verbosity=1)
