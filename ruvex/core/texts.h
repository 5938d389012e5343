// The texts of the catalogue ruvex.msg by name: one table row per text with its
// name, its number, the printf conversions its callers pass ("" for a plain text)
// and what it says. The names are the constants callers use; the catalogue check of
// msg_format and the catalogue test read the same table. Also the command positions
// of the command-key list (text 83).
#pragma once
#include <array>
#include <string_view>

// X(name, number, conversions, what it says)
#define RUVEX_CATALOGUE_TEXTS(X) \
    /* change folder, index, pager */ \
    X(MSG_NO_FOLDER_MATCHES, 1, "", "change folder: no folder matches") \
    X(MSG_FOLDER_LIST, 2, "", "change folder: heading of the folder list") \
    X(MSG_NO_MESSAGES, 6, "", "the mailbox holds no messages") \
    X(MSG_PAGER_TITLE, 7, "%d %s %s", "pager title: number, sender, subject") \
    X(MSG_UNKNOWN_SENDER, 8, "", "sender of a message without From") \
    X(MSG_FORWARD_SEPARATOR, 9, "", "line above a forwarded message") \
    X(MSG_PAGER_FOUND, 10, "", "pager prompt after a search hit") \
    X(MSG_PAGER_MORE, 11, "", "pager prompt") \
    X(MSG_SEARCH_PROMPT, 12, "", "search box title") \
    X(MSG_COPY_WRITE_ERROR, 13, "", "copy not written: ruvex stops") \
    X(MSG_ATTRIBUTION, 14, "%s %s", "reply attribution: message id, name") \
    X(MSG_REPLY_SUMMARY, 16, "%s %s", "reply summary: recipient, subject") \
    X(MSG_WORK_FILE_ERROR, 17, "", "a work file cannot be created") \
    /* new mail, write-back, aliases, queue, scan */ \
    X(MSG_LENGTH_UNREADABLE, 20, "%s", "mailbox length unreadable: path") \
    X(MSG_CANNOT_OPEN, 21, "%s", "cannot open: name") \
    X(MSG_MAILBOX_WRITE_ERROR, 22, "", "mailbox not written: ruvex stops") \
    X(MSG_ALIAS_FILE_NOT_CREATED, 23, "%s", "alias file not created: path") \
    X(MSG_LOCK_NOT_DELETED, 24, "%s", "lock file not deleted: job") \
    X(MSG_CREATE_MAILBOX, 25, "%s", "create the missing mailbox?: path") \
    X(MSG_YES, 26, "", "the yes answer") \
    X(MSG_MAILBOX_NOT_CREATED, 27, "", "the mailbox cannot be created") \
    X(MSG_NO, 28, "", "the no answer") \
    X(MSG_INDEX_FULL, 29, "%d", "index full: capacity") \
    X(MSG_SCAN_PROGRESS, 30, "%s %d", "scan progress: path, count") \
    X(MSG_BIG_MAILBOX, 31, "", "scan progress: a big mailbox") \
    /* composing: body input and escape commands */ \
    X(MSG_BODY_FILE_NOT_CREATED, 32, "%s", "body file not created: path") \
    X(MSG_REPLY_TEXT_UNREADABLE, 33, "", "prepared reply text cannot be opened") \
    X(MSG_COMPOSE_INTRO, 34, "%c", "composer intro: escape character") \
    X(MSG_COMPOSE_INTRO_KEYS, 35, "%c %c %c", "composer intro: escape character three times") \
    X(MSG_STARTING_EDITOR, 36, "", "the editor starts") \
    X(MSG_SCREEN_NOT_SAVED, 37, "", "the screen cannot be saved") \
    X(MSG_BACK_FROM_EDITOR, 38, "", "back from the editor") \
    X(MSG_NO_FILE_NAME, 39, "", "read a file: no name given") \
    X(MSG_NO_FILE_MATCHES, 40, "%s", "no file matches: pattern") \
    X(MSG_FILES_MATCHING, 41, "%s", "matching files: pattern") \
    X(MSG_FILE_NOT_OPENED, 42, "", "read a file: cannot open it") \
    X(MSG_READING_FILE, 43, "%s", "reading a file: name") \
    X(MSG_NO_MESSAGE_NUMBER, 44, "", "include a message: no number given") \
    X(MSG_NO_SUCH_MESSAGE, 45, "", "include a message: no such message") \
    X(MSG_INCLUDING_MESSAGE, 46, "%d", "including a message: number") \
    X(MSG_ESCAPE_HELP_HELP, 47, "%c", "escape command help: ?") \
    X(MSG_ESCAPE_HELP_EDIT, 48, "%c", "escape command help: e") \
    X(MSG_ESCAPE_HELP_MESSAGE, 49, "%c", "escape command help: m") \
    X(MSG_ESCAPE_HELP_PRINT, 50, "%c", "escape command help: p") \
    X(MSG_ESCAPE_HELP_READ, 51, "%c", "escape command help: r") \
    X(MSG_ESCAPE_HELP_QUIT, 52, "%c %c %c", "escape command help: q, end, doubled") \
    X(MSG_UNKNOWN_ESCAPE, 53, "%c %c", "unknown escape command") \
    X(MSG_CONTINUE, 54, "", "composer: go on typing") \
    X(MSG_END_OF_TEXT, 55, "", "composer: the text ends") \
    /* sending */ \
    X(MSG_ABANDONED, 56, "", "message abandoned") \
    X(MSG_SENDING_TO, 58, "%s", "sending to: recipient") \
    X(MSG_UUCP_FILE_NOT_CREATED, 59, "", "UUCP message file not created") \
    X(MSG_UUCP_BODY_NOT_COPIED, 60, "", "body not copied into the UUCP file") \
    X(MSG_UUCP_COMMAND_FAILED, 61, "%s", "UUCP command failed: command") \
    X(MSG_UUCP_COMMAND_TOO_LONG, 62, "", "UUCP command longer than 256 characters") \
    X(MSG_QUEUE_BODY_NOT_COPIED, 63, "", "body not copied into the queue job") \
    X(MSG_JOB_NOT_CREATED, 64, "", "job work file not created") \
    X(MSG_JOB_QUEUED, 65, "%ld", "job queued: number") \
    /* main loop */ \
    X(MSG_FOLDER_PROMPT, 66, "", "change folder prompt") \
    X(MSG_WRITTEN_BACK, 67, "", "mailbox written back") \
    X(MSG_LEFT_UNCHANGED, 68, "", "mailbox left unchanged") \
    X(MSG_FORWARD_TO, 69, "", "forward prompt") \
    X(MSG_SUBJECT_PROMPT, 70, "", "subject prompt") \
    X(MSG_FORWARD_SUFFIX, 71, "", "subject suffix of a forward") \
    X(MSG_NO_SUBJECT, 72, "", "subject of a message without one") \
    X(MSG_DONE, 73, "", "done") \
    X(MSG_STATUS_LINE, 74, "%s %d %s %s %s %s", "status line: name, count, plural, changed, version, transport") \
    X(MSG_PLURAL, 75, "", "status line: plural ending") \
    X(MSG_CHANGED, 76, "", "status line: mailbox changed") \
    X(MSG_TRANSPORT_HAM, 77, "", "status line: packet radio") \
    X(MSG_TRANSPORT_UUCP, 78, "", "status line: UUCP") \
    X(MSG_HELP_LINE_1, 79, "", "help lines under the index, first") \
    X(MSG_HELP_LINE_2, 80, "", "help lines under the index, second") \
    X(MSG_HELP_LINE_3, 81, "", "help lines under the index, third") \
    X(MSG_HELP_LINE_4, 82, "", "help lines under the index, fourth") \
    X(MSG_COMMAND_KEYS, 83, "", "command keys of the main loop, by command position") \
    X(MSG_NO_MORE_UNREAD, 84, "", "no more unread messages") \
    X(MSG_UNDELETING, 85, "", "undeleting") \
    X(MSG_LEAVING_NO_WRITE, 86, "", "leaving without write-back") \
    X(MSG_WRITING_BACK, 87, "", "writing back before leaving") \
    X(MSG_DELETING, 88, "", "deleting") \
    X(MSG_SEPARATOR_TITLE, 89, "%s", "separator box title: current separator") \
    X(MSG_SEPARATOR_CHANGED, 90, "%s", "separator changed: new separator") \
    X(MSG_WORD_BODIES, 91, "", "save box word: bodies") \
    X(MSG_WORD_MESSAGES, 92, "", "save box word: messages") \
    X(MSG_SAVE_TITLE, 93, "%s", "save box title: word") \
    X(MSG_CANCELLED, 94, "", "cancelled") \
    X(MSG_SAVED_TO, 95, "%s", "saved: folder") \
    X(MSG_TO_PROMPT, 96, "", "recipient prompt") \
    X(MSG_NONE, 97, "", "an empty value") \
    X(MSG_FILE_TO_SEND, 98, "", "send a file: box title") \
    X(MSG_FILE_NOT_OPENED_NAMED, 99, "%s", "file to send or print cannot be opened: name") \
    X(MSG_COMPOSE_SUMMARY, 100, "%s %s", "summary and editor title: recipients, subject") \
    X(MSG_NOT_SENT, 101, "", "message not sent") \
    X(MSG_NOT_READ_YET, 102, "", "reply to an unread message") \
    X(MSG_NOTHING_TO_WRITE_BACK, 103, "", "nothing to write back") \
    X(MSG_WRITING_BACK_REREAD, 104, "", "writing back and reading again") \
    X(MSG_UNKNOWN_COMMAND, 105, "", "unknown command") \
    X(MSG_PRESS_TO_GO_ON, 106, "", "continue prompt") \
    /* start-up checks (written as they stand) */ \
    X(MSG_CHECK_UUCPHOST, 107, "", "start check: no UUCP host name") \
    X(MSG_CHECK_HOST, 108, "", "start check: no host name") \
    X(MSG_CHECK_USER, 109, "", "start check: no user name") \
    X(MSG_CHECK_EDIT, 110, "", "start check: no editor") \
    X(MSG_CHECK_ZONE, 111, "", "start check: no zone") \
    X(MSG_CHECK_SMTP, 112, "", "start check: no mail directory") \
    X(MSG_CHECK_QUEUEDIR, 113, "", "start check: no queue directory") \
    X(MSG_CHECK_FULLNAME, 114, "", "start check: no full name") \
    X(MSG_CHECK_SOH_UUCP, 115, "", "start check: no UUCP separator") \
    X(MSG_CHECK_SOH_HAM, 116, "", "start check: no packet-radio separator") \
    X(MSG_CHECK_HAM_EXT, 117, "", "start check: no packet-radio extension") \
    X(MSG_CHECK_UUCP_EXT, 118, "", "start check: no UUCP extension") \
    X(MSG_CHECK_UUCPCALL, 119, "", "start check: no UUCP command") \
    X(MSG_CHECK_SEQUENCE, 120, "", "start check: no sequence file") \
    /* queue list */ \
    X(MSG_QUEUE_HEADING, 121, "%s", "queue list heading: queue directory") \
    X(MSG_QUEUE_COLUMNS, 122, "", "queue list column heading") \
    X(MSG_QUEUE_EMPTY, 123, "", "the mail queue is empty") \
    X(MSG_QUEUE_JOB_LINE, 124, "%c %s %s %s %s", "job line: lock mark, job, host, recipient, sender") \
    X(MSG_QUEUE_MORE_JOBS, 125, "", "more jobs than shown") \
    X(MSG_QUEUE_REMOVE_PROMPT, 126, "", "job removal prompt") \
    X(MSG_QUEUE_UNLOCK, 127, "", "the unlock answer") \
    X(MSG_QUEUE_LOCK_NOT_DELETED, 128, "%s", "forced removal, lock file: job") \
    X(MSG_QUEUE_JOB_LOCKED, 129, "%s", "job locked: job") \
    X(MSG_QUEUE_WORK_NOT_DELETED, 130, "%s", "work file not deleted: job") \
    /* change folder, prompts */ \
    X(MSG_WRITE_BACK_CHANGES, 131, "", "change folder: write back first?") \
    X(MSG_COMMAND_PROMPT, 132, "", "main loop prompt") \
    X(MSG_OPENING_MESSAGE, 133, "", "opening a message") \
    X(MSG_DOS_COMMAND_TITLE, 134, "", "DOS command box title") \
    X(MSG_SEPARATOR_UNCHANGED, 135, "", "separator unchanged") \
    X(MSG_WORK_FILE_NOT_CREATED, 136, "", "a work file cannot be created") \
    X(MSG_NO_MEMORY_WORK_FILE, 137, "", "no memory to register a work file") \
    X(MSG_NAME_TITLE, 138, "%s", "name and host box title: word") \
    X(MSG_VARIABLE_NOT_SET, 139, "", "environment variable not set") \
    X(MSG_FROM_ENVIRONMENT, 140, "%s", "taken from the environment: value") \
    X(MSG_OLD_VALUE_KEPT, 141, "", "old value kept") \
    X(MSG_WORD_FULL_NAME, 142, "", "name box word: full name") \
    X(MSG_WORD_HOST_NAME, 143, "", "name box word: host name") \
    X(MSG_NEW_MAIL, 145, "", "new mail has arrived") \
    /* help screen, in screen order */ \
    X(MSG_HELP_SCREEN_1, 146, "", "help screen row 1") \
    X(MSG_HELP_SCREEN_2, 147, "", "help screen row 2") \
    X(MSG_HELP_SCREEN_3, 148, "", "help screen row 3") \
    X(MSG_HELP_SCREEN_4, 149, "", "help screen row 4") \
    X(MSG_HELP_SCREEN_5, 150, "", "help screen row 5") \
    X(MSG_HELP_SCREEN_6, 176, "", "help screen row 6") \
    X(MSG_HELP_SCREEN_7, 151, "", "help screen row 7") \
    X(MSG_HELP_SCREEN_8, 152, "", "help screen row 8") \
    X(MSG_HELP_SCREEN_9, 153, "", "help screen row 9") \
    X(MSG_HELP_SCREEN_10, 154, "", "help screen row 10") \
    X(MSG_HELP_SCREEN_11, 155, "", "help screen row 11") \
    X(MSG_HELP_SCREEN_12, 177, "", "help screen row 12") \
    X(MSG_HELP_SCREEN_13, 207, "", "help screen row 13") \
    X(MSG_HELP_SCREEN_14, 156, "", "help screen row 14") \
    X(MSG_HELP_SCREEN_15, 157, "", "help screen row 15") \
    X(MSG_HELP_SCREEN_16, 158, "", "help screen row 16") \
    X(MSG_HELP_SCREEN_17, 159, "", "help screen row 17") \
    X(MSG_HELP_SCREEN_18, 160, "", "help screen row 18") \
    /* video switch, printing, critical errors */ \
    X(MSG_VIDEO_NOW, 161, "", "direct video output is now") \
    X(MSG_VIDEO_ON, 162, "", "video switch: on") \
    X(MSG_VIDEO_OFF, 163, "", "video switch: off") \
    X(MSG_PREPARING_PRINT, 164, "", "preparing to print") \
    X(MSG_COPYING_FOR_PRINT, 165, "%d", "copying for printing: message number") \
    X(MSG_CRITICAL_ERROR, 167, "%d %c", "critical error: count, drive letter") \
    X(MSG_RETRYING, 168, "", "critical error: retrying") \
    X(MSG_CHECK_PRINT, 169, "", "start check: print value not recognised (the value follows)") \
    X(MSG_PRINTER, 170, "", "printer error: start") \
    X(MSG_PRINTER_IO_ERROR, 171, "", "printer error: input/output") \
    X(MSG_PRINTER_NO_PAPER, 172, "", "printer error: out of paper") \
    X(MSG_PRINTER_OFF, 173, "", "printer error: switched off") \
    X(MSG_PRINTER_RETRY, 174, "", "printer error: retry or give up") \
    X(MSG_PRINTING, 175, "", "printing") \
    /* built-in editor */ \
    X(MSG_NO_MEMORY, 178, "", "not enough memory") \
    X(MSG_EDITOR_LEFT_MARGIN, 179, "", "editor: left margin box") \
    X(MSG_EDITOR_RIGHT_MARGIN, 180, "", "editor: right margin box") \
    X(MSG_EDITOR_TAB_WIDTH, 181, "", "editor: tab width box") \
    X(MSG_EDITOR_DISCARD, 182, "", "editor: discard the changes?") \
    X(MSG_EDITOR_HELP_1, 183, "", "editor help row 1") \
    X(MSG_EDITOR_HELP_2, 184, "", "editor help row 2") \
    X(MSG_EDITOR_HELP_3, 185, "", "editor help row 3") \
    X(MSG_EDITOR_HELP_4, 186, "", "editor help row 4") \
    X(MSG_EDITOR_HELP_5, 187, "", "editor help row 5") \
    X(MSG_EDITOR_HELP_6, 188, "", "editor help row 6") \
    X(MSG_EDITOR_HELP_7, 189, "", "editor help row 7") \
    X(MSG_EDITOR_HELP_8, 190, "", "editor help row 8") \
    X(MSG_EDITOR_HELP_9, 191, "", "editor help row 9") \
    X(MSG_EDITOR_HELP_10, 192, "", "editor help row 10") \
    X(MSG_EDITOR_HELP_11, 193, "", "editor help row 11") \
    X(MSG_EDITOR_HELP_12, 194, "", "editor help row 12") \
    X(MSG_EDITOR_HELP_13, 195, "", "editor help row 13") \
    X(MSG_EDITOR_HELP_14, 196, "", "editor help row 14") \
    X(MSG_EDITOR_HELP_15, 197, "", "editor help row 15") \
    X(MSG_EDITOR_HELP_16, 198, "", "editor help row 16") \
    X(MSG_EDITOR_HELP_17, 199, "", "editor help row 17") \
    X(MSG_EDITOR_HELP_18, 200, "", "editor help row 18") \
    X(MSG_EDITOR_HELP_19, 201, "", "editor help row 19") \
    X(MSG_EDITOR_HELP_20, 202, "", "editor help row 20") \
    /* reply, aliases, editor find, pager */ \
    X(MSG_REPLY_TO_PROMPT, 203, "", "reply recipient prompt") \
    X(MSG_ALIAS_FILE_START, 204, "%s %s", "new alias file: version, date") \
    X(MSG_ALIAS_TOO_LONG, 205, "", "recipient list too long after alias expansion") \
    X(MSG_EDITOR_FIND, 206, "", "editor: find box") \
    X(MSG_PAGER_HELP, 208, "", "pager help prompt") \
    X(MSG_PAGER_END, 209, "", "pager: end of message") \
    /* MIME choice box */ \
    X(MSG_MIME_TITLE, 210, "", "MIME box title") \
    X(MSG_MIME_DECLARES, 211, "", "MIME box: the message declares MIME") \
    X(MSG_MIME_TYPE, 212, "%s", "MIME box: content type") \
    X(MSG_MIME_SENT_WITH, 213, "", "MIME box: sent with the encoding") \
    X(MSG_MIME_ENCODING, 214, "%s", "MIME box: encoding") \
    X(MSG_MIME_WHAT_TO_DO, 215, "", "MIME box: what shall be done") \
    X(MSG_MIME_CHOICE_COUNT, 216, "%d", "MIME box: number of choices") \
    X(MSG_MIME_SHOW_TEXT, 217, "", "MIME box: choice 1") \
    X(MSG_MIME_DO_NOT_SHOW, 218, "", "MIME box: choice 2") \
    X(MSG_MIME_VIEWER, 219, "", "MIME box: choice 3") \
    X(MSG_MIME_VIEWER_COMMAND, 220, "%s", "MIME box: viewer command") \
    X(MSG_MIME_FIELD_KEYS, 221, "", "MIME box: keys of the field") \
    X(MSG_MIME_YOUR_CHOICE, 222, "%d", "MIME box: number of choices") \
    X(MSG_MIME_NO_VIEWER_1, 223, "", "MIME box: no viewer, first line") \
    X(MSG_MIME_NO_VIEWER_2, 224, "", "MIME box: no viewer, second line") \
    /* attachments */ \
    X(MSG_ATTACH_KIND, 225, "", "attach box: what kind of file") \
    X(MSG_ATTACH_TEXT_PLAIN, 226, "", "attach box: choice 1") \
    X(MSG_ATTACH_RICHTEXT, 227, "", "attach box: choice 2") \
    X(MSG_ATTACH_GIF, 228, "", "attach box: choice 3") \
    X(MSG_ATTACH_JPEG, 229, "", "attach box: choice 4") \
    X(MSG_ATTACH_VOC, 230, "", "attach box: choice 5") \
    X(MSG_ATTACH_OTHER, 231, "", "attach box: choice 6") \
    X(MSG_ATTACH_BLANK, 232, "", "attach box: empty line") \
    X(MSG_ATTACH_AS_IT_STANDS_1, 233, "", "attach box: the file is encoded in the next step, first line") \
    X(MSG_ATTACH_AS_IT_STANDS_2, 234, "", "attach box: the file is encoded in the next step, second line") \
    X(MSG_ATTACH_KIND_CHOICE, 235, "", "attach box: choice prompt") \
    X(MSG_ATTACH_CONTENT_TYPE_PROMPT, 236, "", "attach box: type the content type") \
    X(MSG_ATTACH_QUOTED_PRINTABLE, 237, "", "encoding box: choice 1") \
    X(MSG_ATTACH_BASE64, 238, "", "encoding box: choice 2") \
    X(MSG_ATTACH_ENCODING_1, 239, "", "encoding box: 1 and 2 encode, 3 and 4 for encoded files, first line") \
    X(MSG_ATTACH_ENCODING_2, 240, "", "encoding box: 1 and 2 encode, 3 and 4 for encoded files, second line") \
    X(MSG_ATTACH_ENCODING_CHOICE, 241, "", "encoding box: choice prompt") \
    X(MSG_ATTACH_CONTENT_TYPE, 242, "", "attach box title: content type") \
    X(MSG_ATTACH_ENCODING, 243, "", "encoding box title") \
    X(MSG_ATTACH_QUOTED_PRINTABLE_ALREADY, 380, "", "encoding box: choice 3, the file is quoted-printable already") \
    X(MSG_ATTACH_BASE64_ALREADY, 381, "", "encoding box: choice 4, the file is base64 already") \
    X(MSG_ATTACH_NOT_ENCODED, 382, "%s %s", "a file said to be encoded is not: file name, encoding") \
    X(MSG_CC_PROMPT, 244, "", "copy recipients prompt") \
    /* texts of this edition */ \
    X(MSG_MAILBOX_BUSY, 245, "%s", "write-back refused, mailbox locked or changed: path") \
    /* help screen row 22, the notice of the information screen */ \
    X(MSG_HELP_SCREEN_KEYS, 247, "", "help screen row 22: where the keys come from") \
    X(MSG_NOTICE_1, 248, "", "information screen notice, line 1") \
    X(MSG_NOTICE_2, 249, "", "information screen notice, line 2") \
    X(MSG_NOTICE_3, 250, "", "information screen notice, line 3") \
    X(MSG_NOTICE_4, 251, "", "information screen notice, line 4") \
    X(MSG_NOTICE_5, 252, "", "information screen notice, line 5") \
    X(MSG_NOTICE_6, 253, "", "information screen notice, line 6") \
    X(MSG_NOTICE_7, 254, "", "information screen notice, line 7") \
    X(MSG_NOTICE_8, 255, "", "information screen notice, line 8") \
    X(MSG_NOTICE_9, 256, "", "information screen notice, line 9") \
    /* queue list */ \
    X(MSG_QUEUE_NOT_A_JOB, 257, "%s", "queue removal answer is no job number: answer") \
    /* printing */ \
    X(MSG_PRINT_REFUSED, 258, "%s", "the spooler did not take the print job: its reason") \
    X(MSG_PRINT_FILE_NOT_WRITTEN, 259, "%s", "print file not written whole, nothing printed: path") \
    X(MSG_USAGE, 290, "", "command line not understood: the usage") \
    /* the built-in editor */ \
    X(MSG_EDITOR_NOT_SAVED, 280, "%s", "editor: the text was not saved: the reason") \
    /* leaving and starting: work files, the mailbox, the terminal */ \
    X(MSG_WORK_FILE_NOT_CREATED_IN, 291, "%s %s", "a work file cannot be created: directory, reason") \
    X(MSG_MAILBOX_UNREADABLE, 292, "%s %s", "the mailbox cannot be read: path, reason") \
    X(MSG_NO_TERMINAL, 293, "%s", "no terminal for the full screen: reason") \
    X(MSG_UNKNOWN_TERMINAL, 294, "%s", "the terminal type is not known: TERM") \
    X(MSG_TERMINAL_NO_CURSOR, 295, "%s", "the terminal cannot place the cursor: TERM") \
    X(MSG_TERMINAL_TOO_SMALL, 296, "%d %d", "at start: the terminal is too small: columns, rows") \
    X(MSG_TERMINAL_TOO_SMALL_WAIT, 297, "%d %d", "after a resize: too small, waiting: columns, rows") \
    /* screens in pages; change folder kept on a name it cannot open */ \
    X(MSG_PAGE_OF_LIST, 430, "%d %d %d", "a list in pages: first and last item shown, number of items") \
    X(MSG_FOLDER_NOT_OPENED, 431, "%s %s", "change folder gave up: the folder answered, the mailbox kept open") \
    /* mailbox integrity */ \
    X(MSG_LOCK_WAIT, 298, "%s", "waiting for the mailbox locks: path") \
    X(MSG_REWRITE_FINISHED, 299, "%s", "start-up: an interrupted write-back was finished: path") \
    X(MSG_REWRITE_NOT_FINISHED, 300, "%s", "start-up: an interrupted write-back cannot be finished yet: path") \
    X(MSG_RECORD_NOT_WRITTEN, 301, "%s", "write-back refused, no recovery record: directory") \
    X(MSG_NOT_REGULAR_FILE, 302, "%s", "not a regular file, not opened: path") \
    /* files of fixed names */ \
    X(MSG_FIXED_FILE_FOREIGN, 330, "%s", "a fixed-name file of another user is left alone: path") \
    X(MSG_FIXED_FILE_BUSY, 331, "%s", "a fixed-name file is held by another ruvex: path") \
    /* sending */ \
    X(MSG_RECIPIENT_LIKE_OPTION, 303, "%s", "a recipient that starts with \"-\" is refused: the recipient") \
    X(MSG_MALFORMED_ADDRESS, 360, "%s", "a recipient list with a malformed address is refused: that address") \
    /* the editor's keys beyond its table */ \
    X(MSG_EDITOR_HELP_UNDO, 400, "", "editor help row: undo and cut") \
    X(MSG_EDITOR_HELP_PASTE, 401, "", "editor help row: paste") \
    /* recovery records and folder saves */ \
    X(MSG_REWRITE_SET_ASIDE, 310, "%s %s %s", "start-up: a write-back not finished, the mailbox changed since: mailbox, record and working copy kept as") \
    X(MSG_RECORD_LEFT_ALONE, 311, "%s", "start-up: a recovery record not of this user's or with a foreign working copy, left alone: path") \
    X(MSG_SAVE_CUT_BACK, 312, "%s", "start-up: a folder save cut short by a kill was taken back: folder")

// Turns one table row into an enumerator with its number written out, so a row's place in the
// table has no effect on its value: MSG_HELP_SCREEN_6 stays 176 although it stands between 150 and
// 151. A loop that counts up from MSG_HELP_SCREEN_1 would therefore not follow the screen rows. A
// name used twice stops the compiler, but a number used twice does not: both names would then
// quietly select the same text. The conversions and the description are dropped here; they reach
// the program through CATALOGUE_ENTRIES.
#define RUVEX_TEXT_ENUMERATOR(name, number, conversions, says) name = number,
// The catalogue numbers by name.
enum CatalogueText : int { RUVEX_CATALOGUE_TEXTS(RUVEX_TEXT_ENUMERATOR) };
#undef RUVEX_TEXT_ENUMERATOR

// One table row as data, for code that has to look at the texts rather than name one. The rows are
// filled by position, so the order of the fields must match the braces in RUVEX_TEXT_ENTRY. Three
// of the four fields have the same type, so exchanging two of them would still compile and put the
// description where the conversions belong. The views point at string literals, which last as long
// as the program, so an entry can be copied freely and owns nothing.
struct CatalogueEntry {
    // Equal to the enumerator of the same row, because both are made from it. It is not the index
    // in CATALOGUE_ENTRIES: MSG_NO_MESSAGES has number 6 but is the third row, at index 2. Finding
    // a text by number therefore means comparing this field.
    int number;
    // The constant's own spelling, so that a message about a bad text can give the name a
    // programmer can search for: the row with number 26 holds "MSG_YES".
    std::string_view name;
    // One blank between conversions, in the order in which the callers pass the values. page_line
    // hands text 430 three ints, first item, last item and count, which is "%d %d %d";
    // open_temp_file hands text 291 the directory and then the reason, "%s %s". The length
    // modifier counts as well: "%ld" in the row of text 65 stands for a long, not an int. Changing
    // a row here means changing the calls and the catalogue text with it.
    std::string_view conversions;   // as conversion_list gives them; "" for a plain text
    // A description for the maintainer, not the wording shown on the screen. Where a text takes
    // values, the part after the colon usually names them in order: "pager title: number, sender,
    // subject" goes with "%d %s %s". Keep the two in step, as nothing compares them at compile
    // time.
    std::string_view says;
};

// Makes one braced initialiser per row, in the field order of CatalogueEntry. The # operator turns
// the constant's name into a string before any macro expansion, so the stored name is the one
// written in the row. The comma at the end separates the rows, and the one after the last row is
// allowed in an initialiser list.
#define RUVEX_TEXT_ENTRY(name, number, conversions, says) {number, #name, conversions, says},
// The size follows from the rows, so a row added to RUVEX_CATALOGUE_TEXTS appears here and in the
// enum without a second edit. The order is that of the table, not of the numbers: 243 is followed
// by 380, 381 and 382, and then by 244. There are gaps too, such as 3 to 5. A binary search or an
// index computed from the number would therefore go wrong; walk the array instead. Being inline,
// it is one object shared by the sources that include this header, and being constexpr, it can be
// checked at compile time.
inline constexpr CatalogueEntry CATALOGUE_ENTRIES[] = {RUVEX_CATALOGUE_TEXTS(RUVEX_TEXT_ENTRY)};
#undef RUVEX_TEXT_ENTRY

// The positions of the command keys in text 83: the key at position n selects
// command n (1 to 27).
enum CommandPosition : int {
    // Counting starts at 1, which leaves 0 free to mean no command. Only this value is written out
    // and the following ones count on from it, so the order of the lines is the meaning. A line
    // put in after COMMAND_FORWARD would make COMMAND_REPLY_QUOTING 5 instead of 4 and give it the
    // key that belongs to COMMAND_REPLY, and shift what follows in the same way. A new command
    // belongs after COMMAND_ATTACH, together with a new key at the end of text 83.
    COMMAND_DELETE = 1,
    // Unlike COMMAND_QUIT_WRITE_BACK, this one leaves the program running on a newly read index,
    // which may be shorter. show_index allows for that: with the selection at 9 and 5 messages
    // left it takes 4, the last one, and it does not redraw an old selection that lies beyond the
    // new count.
    COMMAND_WRITE_BACK,                // 2, write back and read again
    COMMAND_FORWARD,                   // 3
    // Apart from COMMAND_REPLY only in the quoting, yet a position and a key of its own, so code
    // that concerns replies in general has to test for both 4 and 5.
    COMMAND_REPLY_QUOTING,             // 4
    COMMAND_REPLY,                     // 5
    // Shares its box title, text 93, with COMMAND_SAVE_BODIES; the word put into it tells the two
    // apart, text 92 for messages and text 91 for bodies. The words stand in the opposite order to
    // the commands, so the word has to be chosen by name and not computed from the position.
    COMMAND_SAVE,                      // 6, whole messages to a folder
    // Lies between the two save commands, so a range test from 6 to 8 meant for saving would catch
    // composing as well.
    COMMAND_COMPOSE,                   // 7
    COMMAND_SAVE_BODIES,               // 8
    COMMAND_QUEUE_LIST,                // 9
    // Not next to its counterpart COMMAND_DELETE, which is at 1. Both concern the mark that an
    // index line shows as D in its second column. On an unchanged page with a valid screen,
    // show_index draws only the old and the new selection again, so a mark changed on another row
    // stays out of sight until screen_valid is cleared or the page turns.
    COMMAND_UNDELETE,                  // 10
    // The plain form; COMMAND_CHANGE_FOLDER_TRANSPORT at 20 is the other way to change folder.
    // What must hold for a folder change in general has to cover both positions, which are nine
    // apart.
    COMMAND_CHANGE_FOLDER,             // 11
    // Unread is the absence of STATUS_READ, not a flag of its own: an index line shows N in its
    // third column when that bit is clear. Text 84 is the answer when no such message is left.
    COMMAND_NEXT_UNREAD,               // 12
    // show_index takes its colours from the settings at each call, but on an unchanged page with a
    // valid screen it rewrites two lines at most. The other rows keep the old colours until the
    // screen is marked invalid and the page is drawn whole.
    COMMAND_COLOUR_SWITCH,             // 13, colour or monochrome
    // A full drawing of the index depends on ConsoleState::screen_valid: while it is true and
    // index_top equals drawn_top, show_index trusts what is on the screen and leaves the other
    // rows alone. Clearing it makes the next call write the page row by row, including blank rows
    // after the last message.
    COMMAND_REDRAW,                    // 14
    // A tagged message carries STATUS_TAGGED, shown as T in the first column of its index line, in
    // front of D and N. The three marks are independent bits, so one line can show them together.
    COMMAND_TAG,                       // 15
    COMMAND_UNTAG,                     // 16
    COMMAND_SEND_FILE,                 // 17
    // The writing back has to be finished before exit_ruvex is called. The exit procedure restores
    // the directory, deletes the work files and closes the screen, but does nothing for the
    // mailbox, and exit_ruvex does not return.
    COMMAND_QUIT_WRITE_BACK,           // 18
    // Ends the program as COMMAND_QUIT_WRITE_BACK does, but the changes are dropped. The two
    // announcements, text 86 for this one and text 87 for the other, run in the opposite order to
    // the positions, so they cannot be derived from them by adding a constant.
    COMMAND_QUIT_NO_WRITE,             // 19
    COMMAND_CHANGE_FOLDER_TRANSPORT,   // 20
    COMMAND_DOS,                       // 21, DOS command or shell
    // Three texts go with it and they take different values: the box title 89 takes the separator
    // in force, 90 the new one, and 135, for an unchanged separator, takes none.
    COMMAND_SEPARATOR,                 // 22
    COMMAND_INFO,                      // 23
    // Text 99, for a file that cannot be opened, is worded for printing and for sending a file
    // alike, so a change to it shows in both places.
    COMMAND_PRINT,                     // 24
    COMMAND_ALIASES,                   // 25, edit the alias file
    COMMAND_SEARCH,                    // 26, search the subjects
    // Separate from COMMAND_SEND_FILE at 17, which has its own box title in text 98. The
    // attachment boxes use texts 225 to 243, and 380 to 382 for files that are encoded already, so
    // their numbers are not one unbroken run.
    COMMAND_ATTACH,                    // 27, attach a file
    // A second name for 27, not a command of its own: it marks the upper end of the valid
    // positions, with COMMAND_DELETE as the lower one. It has to be moved by hand when a command
    // is added after COMMAND_ATTACH, or a range check built on it would turn the new key away.
    // Since both names have the same value, a switch cannot have a case for each.
    LAST_COMMAND_POSITION = COMMAND_ATTACH,
};
