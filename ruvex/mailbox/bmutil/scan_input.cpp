// The scan's input: the mailbox mapped in windows, one after the other, where it is a
// regular file that can be mapped, else read in blocks; a part scanned on a thread of
// its own reads the slices of the window its caller mapped.
#include <algorithm>
#include <cstdint>
#include <string_view>

#include "platform/dos.h"
#include "platform/files.h"
#include "platform/mapping.h"
#include "ruvex/mailbox/bmutil.h"
#include "ruvex/mailbox/bmutil/copy_output.h"
#include "ruvex/mailbox/bmutil/scan_reader.h"

namespace scan_reader {
namespace {

// A regular mailbox is mapped in windows of this size, one at a time; a file that
// cannot be mapped is read in blocks of READ_BLOCK.
constexpr int64_t MAP_WINDOW = int64_t(16) << 20;
constexpr size_t PART_SLICE = size_t(1) << 20;

}   // namespace

// Maps the mailbox when it is a regular file with bytes from start on; a size of 0
// proves nothing (files of /proc read text all the same), so such a file is read.
void choose_input(Scan& s, const ScanTuning& tuning, MailboxInput& m, int64_t start) {
    m.next = start;
    m.window_bytes = 0;
    platform::FileStatus st;
    if (tuning.window < 0 || !platform::file_status(platform::dos_fd(m.in), st) || !st.regular || st.size <= start)
        return;
    m.window_bytes = tuning.window > 0 ? tuning.window : MAP_WINDOW;
    s.out.in_place = true;
}

// The next piece of the mailbox (empty at its end, or after a failed write). What the
// working copy took from the piece before is written first when the piece goes away.
std::string_view next_piece(Scan& s, MailboxInput& m) {
    s.out.spill();
    if (m.part) {
        if (!m.slice.empty()) let_go_of_pages(m.slice.data(), m.slice.data() + m.slice.size());
        m.slice = s.out.failed ? std::string_view() : m.given.substr(0, PART_SLICE);
        m.given.remove_prefix(m.slice.size());
        m.next += int64_t(m.slice.size());
        return m.slice;
    }
    if (m.window_bytes > 0) {
        const int fd = platform::dos_fd(m.in);
        if (m.window) {
            // A mailbox that fits in one window is written without starting a thread.
            const bool more = platform::file_size(fd) > m.next;
            s.out.drain(more);
            // A file now shorter than the window may have given zeros for its end,
            // to the scan or to the writes from the window.
            // (A length that cannot be told, -1, is below m.next, which a window passed.)
            m.cut = m.window.cut() || platform::file_size(fd) < m.next;
            platform::unmap_window(m.window);
            if (m.cut) return {};
        }
        if (s.out.failed) return {};
        const int64_t size = platform::file_size(fd);
        if (size < 0 || size <= m.next) return {};
        const int64_t n = std::min<int64_t>(m.window_bytes, size - m.next);
        if (platform::map_window(m.window, fd, m.next, size_t(n))) {
            m.next += n;
            return {m.window.data, size_t(n)};
        }
        // Cannot be mapped (no address space left): read from here on.
        m.window_bytes = 0;
        s.out.in_place = false;
        if (!platform::dos_seek(m.in, m.next)) return {};
    }
    if (s.out.failed) return {};
    size_t n = platform::dos_read_raw(m.in, m.buf, READ_BLOCK);
    m.next += int64_t(n);
    return {m.buf, n};
}

}   // namespace scan_reader
