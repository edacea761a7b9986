#include "coremain.h"
#include "tn_sqlite.h"

int main(int argc, char** argv) {
    return runTestProgram(argc, argv,
                          {
                              {"tn_sqlite", tn_sqlite::tn_sqlite_initialization,
                               tn_sqlite::tn_sqlite_finalization},
                          });
}
