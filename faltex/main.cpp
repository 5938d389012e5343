// faltex: mails a large file as 7plus parts through packet-radio queue jobs.
// Takes no arguments; the answers are lines of the standard input.
#include "faltex/run.h"

int main() {
    faltex::Console con = faltex::standard_console();
    int status = faltex::run_faltex(con);
    std::fflush(con.out);
    return status;
}
