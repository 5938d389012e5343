// The folder list: the files of a pattern in name order, each cut at its first "."
// and highlighted, behind catalogue text 2 on the last two rows of the screen.
#include "ruvex/core/dirutil.h"

#include "platform/dos.h"
#include "platform/screen.h"
#include "ruvex/core/readmsgs.h"
#include "ruvex/core/settings.h"
#include "ruvex/core/tcutil.h"

void list_folders(std::string& pattern) {
    const ColourSet& c = settings().colours;
    std::vector<std::string> names = platform::dos_find(pattern);
    if (names.empty()) {
        pattern = msg_text(MSG_NO_FOLDER_MATCHES);
        return;
    }
    // A long list wraps and scrolls inside the message line and the row below it,
    // so the index above stays as it is.
    platform::TextInfo saved = platform::gettextinfo();
    platform::window(1, screen_rows() - 1, screen_cols(), screen_rows());
    platform::textattr(c.normal);
    platform::con_write(msg_text(MSG_FOLDER_LIST));
    for (const std::string& name : names) put_colored(c.highlight, name.substr(0, name.find('.')) + " ");
    platform::settextinfo(saved);
    pattern.clear();
}
