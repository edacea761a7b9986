#include "coremain.h"
#include "r_File.h"
#include "r_PopUpList.h"
#include "r_browse.h"
#include "r_edit.h"
#include "r_network2.h"
#include "r_recent2.h"
#include "r_wait2.h"

int main(int argc, char** argv) {
    return runTestProgram(argc, argv,
                          {
                              {"r_wait2", r_wait2::r_wait2_initialization, r_wait2::r_wait2_finalization},
                              {"r_File", r_File_initialization, r_File_finalization},
                              {"r_network2", r_network2_initialization, r_network2_finalization},
                              {"r_browse", r_browse_initialization, r_browse_finalization},
                              {"r_recent2", r_recent2_initialization, r_recent2_finalization},
                              {"r_edit", r_edit::r_edit_initialization, r_edit::r_edit_finalization},
                              {"r_PopUpList", r_PopUpList::r_PopUpList_initialization,
                               r_PopUpList::r_PopUpList_finalization},
                          });
}
