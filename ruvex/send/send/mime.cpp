// The choice of content type and transfer encoding that the attach command makes and
// the MIME header rows carry.
#include "ruvex/send/send.h"

MimeChoice& mime_choice() {
    static MimeChoice choice;
    return choice;
}

bool ask_mime_choice() {
    // The attach questions come with the MIME attachment module; until then the
    // command ends as after an empty answer and nothing is sent.
    return false;
}
