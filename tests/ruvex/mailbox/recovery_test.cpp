// The recovery record of a write-back as the next start finds it: finished only when
// it is a file of this user's, its working copy one of ours and its mailbox the file
// it was written for, as it was; a record planted by someone else, or one whose
// mailbox another program has rewritten since, is left alone or set aside by name.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "mailbox_support.h"
#include "ruvex/mailbox/bmutil/rewrite.h"
#include "support/fresh_context.h"

namespace {

std::string message(const std::string& who, const std::string& subject, const std::string& body = "Body.\n") {
    return "From " + who + " Mon Jan  3 12:30:00 1994\nFrom: " + who + "@example.org\nSubject: " + subject +
           "\n\n" + body;
}

int64_t size_of(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? int64_t(st.st_size) : -1;
}

class RecoveryTest : public MailboxTest {
protected:
    std::string old_text, copy;

    // A write-back stopped right after its record was synced: the record in the home,
    // the working copy left on disk (its text, with the status lines the scan added,
    // is the new text), the mailbox not yet touched.
    void stop_after_record() {
        old_text.clear();
        for (int i = 0; i < 40; ++i)
            old_text += message("u" + std::to_string(i), "m" + std::to_string(i), std::string(200, 'b') + "\n");
        write_file(mbox, old_text);
        ASSERT_EQ(scan_shown(test_context(), false), 40);
        std::fflush(test_mailbox().scan.working_copy->fp);
        copy = std::filesystem::absolute(test_mailbox().scan.working_copy->path).string();
        keep_temp_file(test_context().work_files, test_mailbox().scan.working_copy);
        test_mailbox().scan.working_copy = nullptr;
        plant_record(mbox, copy);
    }
    void plant_record(const std::string& mailbox, const std::string& copy_path) {
        int mfd = ::open(mailbox.c_str(), O_RDWR), cfd = ::open(copy_path.c_str(), O_RDONLY);
        ASSERT_GE(mfd, 0);
        ASSERT_GE(cfd, 0);
        RewritePlan plan;
        plan.mailbox = mailbox;
        plan.copy_path = copy_path;
        plan.copy_size = size_of(copy_path);
        plan.old_length = size_of(mailbox);
        plan.add_copy(0, plan.copy_size);
        plan.start = first_difference(plan, mfd, cfd);
        {
            RewriteRecord record;   // closed as a killed ruvex leaves it: the file stays
            ASSERT_TRUE(write_record(plan, dir, mfd, cfd, record));
        }
        ::close(mfd);
        ::close(cfd);
    }
    std::vector<std::string> named(const std::string& prefix) {
        std::vector<std::string> out;
        for (auto& e : std::filesystem::directory_iterator(dir))
            if (e.path().filename().string().starts_with(prefix)) out.push_back(e.path().string());
        return out;
    }
    std::string record() {
        auto r = named(REWRITE_RECORD_PREFIX);
        return r.size() == 1 ? r[0] : std::string();
    }
    // The message the last start gave, whole (the message line shows what fits).
    std::string said;
    const std::string& shown() const { return said; }
    // The next start.
    void start() {
        take_said_message(test_context().console);
        finish_interrupted_write_backs_shown(test_context().settings, test_context().catalogue, test_context().console,
                                             test_mailbox().write_back);
        said = take_said_message(test_context().console);
    }
};

// What was done to the mailbox after the record was synced decides: finished, or set
// aside with the mailbox as the other program left it.
TEST_F(RecoveryTest, MailboxChangedSinceTheRecordIsNotTouched) {
    struct Case {
        const char* name;
        std::string command;   // run on the mailbox after the record, %s the path
        bool finished;
        bool delivery;
    } cases[] = {
        {"nothing changed", "", true, false},
        {"mail delivered since", "", true, true},
        {"Python's mailbox module marked the last message read (a new file renamed over it)",
         "python3 -c 'import mailbox,sys\nb=mailbox.mbox(sys.argv[1])\nb.lock()\nk=list(b.keys())[-1]\nm=b[k]\n"
         "m.set_flags(\"R\")\nb[k]=m\nb.flush()\nb.unlock()' %s",
         false, false},
        {"rewritten in place, the same length (one body line changed)",
         "python3 -c 'import sys\nf=open(sys.argv[1],\"r+b\")\nd=f.read()\nf.seek(0)\n"
         "f.write(d.replace(b\"Subject: m30\",b\"Subject: mX0\"))' %s",
         false, false},
        {"rewritten in place, shorter", "python3 -c 'import sys\nf=open(sys.argv[1],\"r+b\")\nd=f.read()\nf.seek(0)\n"
                                        "f.write(d[:len(d)//2])\nf.truncate()' %s",
         false, false},
    };
    const std::string late = message("late", "delivered since");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (auto& e : std::filesystem::directory_iterator(dir))
            if (e.path().filename() != "mbox") std::filesystem::remove(e.path());
        stop_after_record();
        ASSERT_FALSE(record().empty());
        const std::string new_text = read_file(copy);
        if (c.delivery) write_file(mbox, late, true);
        if (!c.command.empty()) {
            std::string command = c.command;
            command.replace(command.find("%s"), 2, "'" + mbox + "'");
            ASSERT_EQ(std::system(command.c_str()), 0);
        }
        const std::string before = read_file(mbox);
        start();
        if (c.finished) {
            EXPECT_EQ(read_file(mbox), new_text + (c.delivery ? late : ""));
            EXPECT_NE(shown().find("has been finished"), std::string::npos);
            EXPECT_TRUE(named(SET_ASIDE_PREFIX).empty());
            EXPECT_FALSE(std::filesystem::exists(copy));
        } else {
            // Neither glued nor doubled: the mailbox as the other program left it,
            // record and working copy kept under the names the message gives.
            EXPECT_EQ(read_file(mbox), before);
            const auto kept = named(SET_ASIDE_PREFIX);
            ASSERT_EQ(kept.size(), 2u);
            for (const std::string& k : kept) EXPECT_NE(shown().find(k), std::string::npos) << k;
            EXPECT_NE(shown().find("not finished"), std::string::npos);
            EXPECT_FALSE(std::filesystem::exists(copy));
            EXPECT_TRUE(std::filesystem::exists(dir + "/" + SET_ASIDE_PREFIX + std::filesystem::path(copy).filename().string()));
            EXPECT_EQ(python_subjects(mbox).empty(), false);
        }
        EXPECT_TRUE(record().empty());
        // The next start after that finds nothing to do.
        start();
        EXPECT_EQ(shown().find("write-back"), std::string::npos);
    }
}

// Records that are not of this user's, or that name files not ours, are left alone
// and named; the files they name stay as they are.
TEST_F(RecoveryTest, PlantedRecordsAreLeftAlone) {
    const bool root = ::geteuid() == 0;
    struct Case {
        const char* name;
        bool needs_root;
    } cases[] = {
        {"a record that others can write", false},
        {"a record of another owner", true},
        {"a symbolic link in a record's place", false},
        {"a record naming an ordinary text file and another file as the working copy", false},
        {"a record whose working copy is another owner's", true},
        {"a record whose mailbox is now a symbolic link to another file", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needs_root && !root) {
            std::printf("not root: \"%s\" is not tried\n", c.name);
            continue;
        }
        for (auto& e : std::filesystem::directory_iterator(dir))
            if (e.path().filename() != "mbox") std::filesystem::remove(e.path());
        stop_after_record();
        std::string r = record();
        ASSERT_FALSE(r.empty());
        const std::string victim = dir + "/victim", notes = dir + "/notes.txt";
        write_file(victim, "the victim's own text\n");
        std::string expected_name = r;
        const std::string name(c.name);
        if (name == "a record that others can write") {
            ::chmod(r.c_str(), 0622);
        } else if (name == "a record of another owner") {
            ASSERT_EQ(::chown(r.c_str(), 65534, 65534), 0);
        } else if (name == "a symbolic link in a record's place") {
            std::filesystem::rename(r, dir + "/elsewhere");
            std::filesystem::create_symlink(dir + "/elsewhere", r);
        } else if (name == "a record naming an ordinary text file and another file as the working copy") {
            std::filesystem::remove(r);
            write_file(notes, "some notes of the user's\n");
            plant_record(notes, victim);
            expected_name = record();
        } else if (name == "a record whose working copy is another owner's") {
            ASSERT_EQ(::chown(copy.c_str(), 65534, 65534), 0);
        } else if (name == "a record whose mailbox is now a symbolic link to another file") {
            std::filesystem::rename(mbox, dir + "/mbox.old");
            std::filesystem::create_symlink(victim, mbox);
        }
        const std::string mailbox_before = read_file(mbox);
        start();
        EXPECT_EQ(read_file(victim), "the victim's own text\n");
        EXPECT_EQ(read_file(mbox), mailbox_before);
        if (std::filesystem::exists(notes)) {
            EXPECT_EQ(read_file(notes), "some notes of the user's\n");
        }
        if (name == "a record whose mailbox is now a symbolic link to another file") {
            // The mailbox is not the file the record was written for: set aside.
            EXPECT_NE(shown().find("not finished"), std::string::npos);
            EXPECT_EQ(named(SET_ASIDE_PREFIX).size(), 2u);
        } else {
            EXPECT_NE(shown().find("left alone"), std::string::npos);
            EXPECT_NE(shown().find(expected_name), std::string::npos);
            EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(expected_name)));
            EXPECT_TRUE(std::filesystem::exists(copy) || !std::filesystem::exists(notes));
        }
        ::unlink(mbox.c_str());
        write_file(mbox, "");
    }
}

// A whole record of an earlier version cannot tell whether its mailbox is still the
// file it was written for: it is set aside, not applied.
TEST_F(RecoveryTest, RecordOfAnEarlierVersionIsSetAside) {
    const std::string a = message("a", "one"), c = message("c", "three");
    const std::string copy_path = dir + "/RUVEXCOPYAB";
    write_file(copy_path, a + c);
    write_file(mbox, a + message("b", "two") + c);
    std::string text = "ruvex rewrite 2\n" + std::to_string(mbox.size()) + " " + mbox + "\n" +
                       std::to_string(copy_path.size()) + " " + copy_path + "\n";
    for (size_t v : {(a + c).size(), size_of(mbox) + size_t(0), size_t(0), a.size(), size_t(1), size_t(0)})
        text += std::to_string(v) + " ";
    text += "0\nc 0 " + std::to_string((a + c).size()) + "\nend\n";
    write_file(dir + "/ruvex-rewrite-old", text);
    ::chmod((dir + "/ruvex-rewrite-old").c_str(), 0600);
    const std::string before = read_file(mbox);
    start();
    EXPECT_EQ(read_file(mbox), before);
    EXPECT_TRUE(std::filesystem::exists(dir + "/ruvex-kept-old"));
    EXPECT_TRUE(std::filesystem::exists(dir + "/ruvex-kept-RUVEXCOPYAB"));
    EXPECT_NE(shown().find("not finished"), std::string::npos);
}

}  // namespace
