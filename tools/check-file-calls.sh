#!/usr/bin/env bash
# No file call of the operating system above platform/: the sources of ruvex/, faltex/ and
# korvane/ (comments left out) must name no POSIX or C file function (open, read, fstat,
# rename, mmap, fcntl, fopen ...) nor a std::filesystem one that goes to the disk, and
# include none of the headers that declare the POSIX ones;
# platform/ has a function for each thing they do.
# Usage: tools/check-file-calls.sh [SOURCE_DIR]   (default: the tree this script is in)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/source-walk.sh"
cd "${1:-$here/..}"

# Names a function of this code may have too (a lambda "write", a member "close") count
# only after "::"; the others count alone as well.
common='open|close|read|write|link|truncate|rename|remove|pipe|dup|splice'
calls='openat|creat|pread|pwrite|readv|writev|preadv|pwritev|lseek'
calls+='|fsync|fdatasync|sync_file_range|renameat|renameat2|linkat|symlink|symlinkat'
calls+='|readlink|readlinkat|unlink|unlinkat|stat|lstat|fstat|fstatat|statx|ftruncate'
calls+='|mmap|munmap|madvise|msync|mprotect|fcntl|flock|lockf|chmod|fchmod|chown|fchown|lchown'
calls+='|access|faccessat|opendir|fdopendir|readdir|closedir|scandir|mkdir|mkdirat|rmdir'
calls+='|realpath|getcwd|chdir|fchdir|statvfs|fstatvfs|statfs|fstatfs|fileno|fdopen|fopen|freopen'
calls+='|mkstemp|mkostemp|mkdtemp|tmpfile|dup2|dup3|umask|utime|utimes|utimensat|futimens'
calls+='|posix_fallocate|fallocate|posix_fadvise|isatty|sendfile|copy_file_range'
# A call: the name alone or after "::" (not a member, not another namespace's function).
call_re="(^|[^[:alnum:]_.>:]|[^[:alnum:]_]::)($calls)[[:space:]]*\\(|(^|[^[:alnum:]_])::($common)[[:space:]]*\\("
# std:: names of the C library that open, rename or remove files (std::remove with no
# comma after it on its line: the algorithm takes three arguments).
std_re='std::(fopen|freopen|tmpfile|rename)[[:space:]]*\(|std::remove[[:space:]]*\([^,]*$'
# std::filesystem functions that look at or change the disk (its path arithmetic is fine).
fs_re='std::filesystem::(exists|is_directory|is_regular_file|is_symlink|equivalent|(recursive_)?directory_iterator|remove|remove_all|rename|create_director(y|ies)|file_size|canonical|weakly_canonical|absolute|status|symlink_status|last_write_time|current_path|temp_directory_path|copy|copy_file|resize_file|permissions|space|read_symlink|hard_link_count|create_(hard_|directory_)?symlink|create_hard_link)\b'
header_re='^[[:space:]]*#[[:space:]]*include[[:space:]]*<(fcntl|dirent|sys/(stat|mman|file|statvfs|vfs|sendfile))\.h>'

status=0
walk_sources check-file-calls no_file_skipped -e "$call_re" -e "$std_re" -e "$fs_re" -e "$header_re" \
  -- ruvex faltex korvane || status=1
if [ "$status" -ne 0 ]; then
  echo "check-file-calls: file calls belong in platform/ (platform/files.h, dos.h, dosfile.h, lock.h, mapping.h)" >&2
fi
exit "$status"
