// The world clock program: the application with its one main window, until that window closes.
#include "MeridaneMain.h"
#include "forms.h"
#include "r_base.h"
#include "r_colour.h"
#include "r_date.h"
#include "r_PopUpList.h"
#include "r_edit.h"
#include "r_log.h"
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
