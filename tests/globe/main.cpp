#include "coremain.h"
#include "tn_sqlite.h"

namespace {

// The environment object for the whole run (freed by r_base's finalization): the controls take
// their font size, text drawing and message hook from it.
void makeOs() {
    os = new Tos();
    os->discardchanges = true;
}

} // namespace

int main(int argc, char** argv) {
    return runTestProgram(argc, argv,
                          {
                              {"tn_sqlite", tn_sqlite::tn_sqlite_initialization,
                               tn_sqlite::tn_sqlite_finalization},
                              {"environment", makeOs, nullptr},
                          });
}
