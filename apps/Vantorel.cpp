// The world clock program: the application with its one main window, until that window closes.
#include "MeridaneMain.h"
#include "forms.h"
#include "r_base.h"
#include "r_colour.h"
#include "r_date.h"
#include "r_File.h"
#include "r_PopUpList.h"
#include "r_browse.h"
#include "r_edit.h"
#include "r_log.h"
#include "r_network2.h"
#include "r_recent2.h"
#include "r_wait2.h"
#include "r_wic.h"
#include "tn_sqlite.h"
#include "units.h"

int main(int argc, char** argv) {
    TApplication app(argc, argv);
    initializeUnits({
        {"r_date", r_date_initialization, r_date_finalization},
        {"r_log", r_log::r_log_initialization, r_log::r_log_finalization},
        {"r_base", r_base_initialization, r_base_finalization},
        {"r_colour", r_colour_initialization, r_colour_finalization},
        {"r_wic", r_wic_initialization, r_wic_finalization},
        // The control set's units: their stops free the wait window, the network list and the
        // recent-file stores, whose release writes recent.ini and columns.ini.
        {"r_wait2", r_wait2::r_wait2_initialization, r_wait2::r_wait2_finalization},
        {"r_File", r_File_initialization, r_File_finalization},
        {"r_network2", r_network2_initialization, r_network2_finalization},
        {"r_browse", r_browse_initialization, r_browse_finalization},
        {"r_recent2", r_recent2_initialization, r_recent2_finalization},
        {"r_edit", r_edit::r_edit_initialization, r_edit::r_edit_finalization},
        {"r_PopUpList", r_PopUpList::r_PopUpList_initialization, r_PopUpList::r_PopUpList_finalization},
        {"tn_sqlite", tn_sqlite::tn_sqlite_initialization, tn_sqlite::tn_sqlite_finalization},
    });
    Application->Title = "VANTOREL";
    Form1 = new TForm1(nullptr);
    Application->MainForm = Form1;
    Form1->Show();
    Application->Run();
    // A close whose save failed ends as a failed job does.
    const int rc = Form1 ? Form1->exitCode() : 0;
    delete Form1;
    finalizeUnits();
    return rc;
}
