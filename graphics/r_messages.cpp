/*
 * Turns an exception that escaped an event handler into a log entry and an error box, and gives
 * window messages their symbolic names for both. The handler first has describe collect the facts
 * into strings, then writes and saves the log, then runs the form's onError, and shows the box
 * last, so the log entry exists whatever the later steps do. The file-wide flag reporting marks a
 * report under way and sends a failure raised meanwhile to the log alone. The message names come
 * from a table that is spread into a direct index at first use.
 */
#include "r_messages.h"

#include "r_base.h"
#include "r_log.h"
#include "winapi.h"

#include <array>
#include <cxxabi.h>
#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace {

// One row of the name table; msg also serves as the array position in messageIndex.
struct TmessageEntry {
    uint16_t msg;
    const char* name;
};

// The order of the rows does not matter and numbers may be missing. If a number stood here twice,
// the later row would win, since messageIndex writes the rows in turn.
const TmessageEntry messageEntries[] = {
    {0x0000, "WM_NULL"},
    {0x0001, "WM_CREATE"},
    {0x0002, "WM_DESTROY"},
    {0x0003, "WM_MOVE"},
    {0x0005, "WM_SIZE"},
    {0x0006, "WM_ACTIVATE"},
    {0x0007, "WM_SETFOCUS"},
    {0x0008, "WM_KILLFOCUS"},
    {0x000A, "WM_ENABLE"},
    {0x000B, "WM_SETREDRAW"},
    {0x000C, "WM_SETTEXT"},
    {0x000D, "WM_GETTEXT"},
    {0x000E, "WM_GETTEXTLENGTH"},
    {0x000F, "WM_PAINT"},
    {0x0010, "WM_CLOSE"},
    {0x0011, "WM_QUERYENDSESSION"},
    {0x0012, "WM_QUIT"},
    {0x0013, "WM_QUERYOPEN"},
    {0x0014, "WM_ERASEBKGND"},
    {0x0015, "WM_SYSCOLORCHANGE"},
    {0x0016, "WM_ENDSESSION"},
    {0x0018, "WM_SHOWWINDOW"},
    {0x0019, "WM_CTLCOLOR"},
    {0x001A, "WM_WININICHANGE"},
    {0x001B, "WM_DEVMODECHANGE"},
    {0x001C, "WM_ACTIVATEAPP"},
    {0x001D, "WM_FONTCHANGE"},
    {0x001E, "WM_TIMECHANGE"},
    {0x001F, "WM_CANCELMODE"},
    {0x0020, "WM_SETCURSOR"},
    {0x0021, "WM_MOUSEACTIVATE"},
    {0x0022, "WM_CHILDACTIVATE"},
    {0x0023, "WM_QUEUESYNC"},
    {0x0024, "WM_GETMINMAXINFO"},
    {0x0026, "WM_PAINTICON"},
    {0x0027, "WM_ICONERASEBKGND"},
    {0x0028, "WM_NEXTDLGCTL"},
    {0x002A, "WM_SPOOLERSTATUS"},
    {0x002B, "WM_DRAWITEM"},
    {0x002C, "WM_MEASUREITEM"},
    {0x002D, "WM_DELETEITEM"},
    {0x002E, "WM_VKEYTOITEM"},
    {0x002F, "WM_CHARTOITEM"},
    {0x0030, "WM_SETFONT"},
    {0x0031, "WM_GETFONT"},
    {0x0032, "WM_SETHOTKEY"},
    {0x0033, "WM_GETHOTKEY"},
    {0x0037, "WM_QUERYDRAGICON"},
    {0x0039, "WM_COMPAREITEM"},
    {0x003D, "WM_GETOBJECT"},
    {0x0041, "WM_COMPACTING"},
    {0x0044, "WM_COMMNOTIFY"},
    {0x0046, "WM_WINDOWPOSCHANGING"},
    {0x0047, "WM_WINDOWPOSCHANGED"},
    {0x0048, "WM_POWER"},
    {0x0049, "WM_COPYGLOBALDATA"},
    {0x004A, "WM_COPYDATA"},
    {0x004B, "WM_CANCELJOURNAL"},
    {0x004E, "WM_NOTIFY"},
    {0x0050, "WM_INPUTLANGCHANGEREQUEST"},
    {0x0051, "WM_INPUTLANGCHANGE"},
    {0x0052, "WM_TCARD"},
    {0x0053, "WM_HELP"},
    {0x0054, "WM_USERCHANGED"},
    {0x0055, "WM_NOTIFYFORMAT"},
    {0x007B, "WM_CONTEXTMENU"},
    {0x007C, "WM_STYLECHANGING"},
    {0x007D, "WM_STYLECHANGED"},
    {0x007E, "WM_DISPLAYCHANGE"},
    {0x007F, "WM_GETICON"},
    {0x0080, "WM_SETICON"},
    {0x0081, "WM_NCCREATE"},
    {0x0082, "WM_NCDESTROY"},
    {0x0083, "WM_NCCALCSIZE"},
    {0x0084, "WM_NCHITTEST"},
    {0x0085, "WM_NCPAINT"},
    {0x0086, "WM_NCACTIVATE"},
    {0x0087, "WM_GETDLGCODE"},
    {0x0088, "WM_SYNCPAINT"},
    {0x00A0, "WM_NCMOUSEMOVE"},
    {0x00A1, "WM_NCLBUTTONDOWN"},
    {0x00A2, "WM_NCLBUTTONUP"},
    {0x00A3, "WM_NCLBUTTONDBLCLK"},
    {0x00A4, "WM_NCRBUTTONDOWN"},
    {0x00A5, "WM_NCRBUTTONUP"},
    {0x00A6, "WM_NCRBUTTONDBLCLK"},
    {0x00A7, "WM_NCMBUTTONDOWN"},
    {0x00A8, "WM_NCMBUTTONUP"},
    {0x00A9, "WM_NCMBUTTONDBLCLK"},
    {0x00AB, "WM_NCXBUTTONDOWN"},
    {0x00AC, "WM_NCXBUTTONUP"},
    {0x00AD, "WM_NCXBUTTONDBLCLK"},
    {0x00B0, "EM_GETSEL"},
    {0x00B1, "EM_SETSEL"},
    {0x00B2, "EM_GETRECT"},
    {0x00B3, "EM_SETRECT"},
    {0x00B4, "EM_SETRECTNP"},
    {0x00B5, "EM_SCROLL"},
    {0x00B6, "EM_LINESCROLL"},
    {0x00B7, "EM_SCROLLCARET"},
    {0x00B9, "EM_GETMODIFY"},
    {0x00BB, "EM_SETMODIFY"},
    {0x00BC, "EM_GETLINECOUNT"},
    {0x00BD, "EM_LINEINDEX"},
    {0x00BE, "EM_SETHANDLE"},
    {0x00BF, "EM_GETHANDLE"},
    {0x00C0, "EM_GETTHUMB"},
    {0x00C1, "EM_LINELENGTH"},
    {0x00C2, "EM_REPLACESEL"},
    {0x00C3, "EM_SETFONT"},
    {0x00C4, "EM_GETLINE"},
    {0x00C5, "EM_SETLIMITTEXT"},
    {0x00C6, "EM_CANUNDO"},
    {0x00C7, "EM_UNDO"},
    {0x00C8, "EM_FMTLINES"},
    {0x00C9, "EM_LINEFROMCHAR"},
    {0x00CA, "EM_SETWORDBREAK"},
    {0x00CB, "EM_SETTABSTOPS"},
    {0x00CC, "EM_SETPASSWORDCHAR"},
    {0x00CD, "EM_EMPTYUNDOBUFFER"},
    {0x00CE, "EM_GETFIRSTVISIBLELINE"},
    {0x00CF, "EM_SETREADONLY"},
    {0x00D0, "EM_SETWORDBREAKPROC"},
    {0x00D1, "EM_GETWORDBREAKPROC"},
    {0x00D2, "EM_GETPASSWORDCHAR"},
    {0x00D3, "EM_SETMARGINS"},
    {0x00D4, "EM_GETMARGINS"},
    {0x00D5, "EM_GETLIMITTEXT"},
    {0x00D6, "EM_POSFROMCHAR"},
    {0x00D7, "EM_CHARFROMPOS"},
    {0x00D8, "EM_SETIMESTATUS"},
    {0x00D9, "EM_GETIMESTATUS"},
    {0x00E0, "SBM_SETPOS"},
    {0x00E1, "SBM_GETPOS"},
    {0x00E2, "SBM_SETRANGE"},
    {0x00E3, "SBM_GETRANGE"},
    {0x00E4, "SBM_ENABLE_ARROWS"},
    {0x00E6, "SBM_SETRANGEREDRAW"},
    {0x00E9, "SBM_SETSCROLLINFO"},
    {0x00EA, "SBM_GETSCROLLINFO"},
    {0x00EB, "SBM_GETSCROLLBARINFO"},
    {0x00F0, "BM_GETCHECK"},
    {0x00F1, "BM_SETCHECK"},
    {0x00F2, "BM_GETSTATE"},
    {0x00F3, "BM_SETSTATE"},
    {0x00F4, "BM_SETSTYLE"},
    {0x00F5, "BM_CLICK"},
    {0x00F6, "BM_GETIMAGE"},
    {0x00F7, "BM_SETIMAGE"},
    {0x00F8, "BM_SETDONTCLICK"},
    {0x00FF, "WM_INPUT"},
    {0x0100, "WM_KEYDOWN"},
    {0x0101, "WM_KEYUP"},
    {0x0102, "WM_CHAR"},
    {0x0103, "WM_DEADCHAR"},
    {0x0104, "WM_SYSKEYDOWN"},
    {0x0105, "WM_SYSKEYUP"},
    {0x0106, "WM_SYSCHAR"},
    {0x0107, "WM_SYSDEADCHAR"},
    {0x0108, "WM_KEYLAST"},
    {0x0109, "WM_UNICHAR"},
    {0x010A, "WM_CONVERTREQUEST"},
    {0x010B, "WM_CONVERTRESULT"},
    {0x010C, "WM_INTERIM"},
    {0x010D, "WM_IME_STARTCOMPOSITION"},
    {0x010E, "WM_IME_ENDCOMPOSITION"},
    {0x010F, "WM_IME_COMPOSITION"},
    {0x0110, "WM_INITDIALOG"},
    {0x0111, "WM_COMMAND"},
    {0x0112, "WM_SYSCOMMAND"},
    {0x0113, "WM_TIMER"},
    {0x0114, "WM_HSCROLL"},
    {0x0115, "WM_VSCROLL"},
    {0x0116, "WM_INITMENU"},
    {0x0117, "WM_INITMENUPOPUP"},
    {0x0118, "WM_SYSTIMER"},
    {0x011F, "WM_MENUSELECT"},
    {0x0120, "WM_MENUCHAR"},
    {0x0121, "WM_ENTERIDLE"},
    {0x0122, "WM_MENURBUTTONUP"},
    {0x0123, "WM_MENUDRAG"},
    {0x0124, "WM_MENUGETOBJECT"},
    {0x0125, "WM_UNINITMENUPOPUP"},
    {0x0126, "WM_MENUCOMMAND"},
    {0x0127, "WM_CHANGEUISTATE"},
    {0x0128, "WM_UPDATEUISTATE"},
    {0x0129, "WM_QUERYUISTATE"},
    {0x0132, "WM_CTLCOLORMSGBOX"},
    {0x0133, "WM_CTLCOLOREDIT"},
    {0x0134, "WM_CTLCOLORLISTBOX"},
    {0x0135, "WM_CTLCOLORBTN"},
    {0x0136, "WM_CTLCOLORDLG"},
    {0x0137, "WM_CTLCOLORSCROLLBAR"},
    {0x0138, "WM_CTLCOLORSTATIC"},
    {0x0200, "WM_MOUSEMOVE"},
    {0x0201, "WM_LBUTTONDOWN"},
    {0x0202, "WM_LBUTTONUP"},
    {0x0203, "WM_LBUTTONDBLCLK"},
    {0x0204, "WM_RBUTTONDOWN"},
    {0x0205, "WM_RBUTTONUP"},
    {0x0206, "WM_RBUTTONDBLCLK"},
    {0x0207, "WM_MBUTTONDOWN"},
    {0x0208, "WM_MBUTTONUP"},
    {0x0209, "WM_MBUTTONDBLCLK"},
    {0x020A, "WM_MOUSEWHEEL"},
    {0x020B, "WM_XBUTTONDOWN"},
    {0x020C, "WM_XBUTTONUP"},
    {0x020D, "WM_XBUTTONDBLCLK"},
    {0x0210, "WM_PARENTNOTIFY"},
    {0x0211, "WM_ENTERMENULOOP"},
    {0x0212, "WM_EXITMENULOOP"},
    {0x0213, "WM_NEXTMENU"},
    {0x0214, "WM_SIZING"},
    {0x0215, "WM_CAPTURECHANGED"},
    {0x0216, "WM_MOVING"},
    {0x0218, "WM_POWERBROADCAST"},
    {0x0219, "WM_DEVICECHANGE"},
    {0x0220, "WM_MDICREATE"},
    {0x0221, "WM_MDIDESTROY"},
    {0x0222, "WM_MDIACTIVATE"},
    {0x0223, "WM_MDIRESTORE"},
    {0x0224, "WM_MDINEXT"},
    {0x0225, "WM_MDIMAXIMIZE"},
    {0x0226, "WM_MDITILE"},
    {0x0227, "WM_MDICASCADE"},
    {0x0228, "WM_MDIICONARRANGE"},
    {0x0229, "WM_MDIGETACTIVE"},
    {0x0230, "WM_MDISETMENU"},
    {0x0231, "WM_ENTERSIZEMOVE"},
    {0x0232, "WM_EXITSIZEMOVE"},
    {0x0233, "WM_DROPFILES"},
    {0x0234, "WM_MDIREFRESHMENU"},
    {0x0280, "WM_IME_REPORT"},
    {0x0281, "WM_IME_SETCONTEXT"},
    {0x0282, "WM_IME_NOTIFY"},
    {0x0283, "WM_IME_CONTROL"},
    {0x0284, "WM_IME_COMPOSITIONFULL"},
    {0x0285, "WM_IME_SELECT"},
    {0x0286, "WM_IME_CHAR"},
    {0x0288, "WM_IME_REQUEST"},
    {0x0290, "WM_IMEKEYDOWN"},
    {0x0291, "WM_IMEKEYUP"},
    {0x02A0, "WM_NCMOUSEHOVER"},
    {0x02A1, "WM_MOUSEHOVER"},
    {0x02A2, "WM_NCMOUSELEAVE"},
    {0x02A3, "WM_MOUSELEAVE"},
    {0x0300, "WM_CUT"},
    {0x0301, "WM_COPY"},
    {0x0302, "WM_PASTE"},
    {0x0303, "WM_CLEAR"},
    {0x0304, "WM_UNDO"},
    {0x0305, "WM_RENDERFORMAT"},
    {0x0306, "WM_RENDERALLFORMATS"},
    {0x0307, "WM_DESTROYCLIPBOARD"},
    {0x0308, "WM_DRAWCLIPBOARD"},
    {0x0309, "WM_PAINTCLIPBOARD"},
    {0x030A, "WM_VSCROLLCLIPBOARD"},
    {0x030B, "WM_SIZECLIPBOARD"},
    {0x030C, "WM_ASKCBFORMATNAME"},
    {0x030D, "WM_CHANGECBCHAIN"},
    {0x030E, "WM_HSCROLLCLIPBOARD"},
    {0x030F, "WM_QUERYNEWPALETTE"},
    {0x0310, "WM_PALETTEISCHANGING"},
    {0x0311, "WM_PALETTECHANGED"},
    {0x0312, "WM_HOTKEY"},
    {0x0317, "WM_PRINT"},
    {0x0318, "WM_PRINTCLIENT"},
    {0x0319, "WM_APPCOMMAND"},
    {0x0358, "WM_HANDHELDFIRST"},
    {0x035F, "WM_HANDHELDLAST"},
    {0x0360, "WM_AFXFIRST"},
    {0x037F, "WM_AFXLAST"},
    {0x0380, "WM_PENWINFIRST"},
    {0x0381, "WM_RCRESULT"},
    {0x0382, "WM_HOOKRCRESULT"},
    {0x0383, "WM_GLOBALRCCHANGE"},
    {0x0384, "WM_SKB"},
    {0x0385, "WM_PENCTL"},
    {0x0386, "WM_PENMISC"},
    {0x0387, "WM_CTLINIT"},
    {0x0388, "WM_PENEVENT"},
    {0x038F, "WM_PENWINLAST"},
    {0x0400, "DDM_SETFMT"},
};

// Has to be at least the highest msg of the table: it sizes the index array, and the fill loop
// stores at a[e.msg] without a range check. Raise it together with a new row of a higher number.
constexpr uint32_t lastNamedMessage = 0x0400;

// A direct index over 0 .. 0x0400, built once from the entries.
const std::array<const char*, lastNamedMessage + 1>& messageIndex() {
    // A local static is built on the first call, once even if two threads arrive together, and the
    // reference returned stays valid until the program ends.
    static const std::array<const char*, lastNamedMessage + 1> index = [] {
        // The braces set the whole array to null, which is how messageName recognises a number
        // without a row, such as 0x0004.
        std::array<const char*, lastNamedMessage + 1> a{};
        for (const TmessageEntry& e : messageEntries) a[e.msg] = e.name;
        return a;
    }();
    return index;
}

// Makes a readable class name of what typeid gives, or returns the raw name unchanged when it
// cannot be demangled.
std::string demangled(const char* name) {
    int status = 0;
    // __cxa_demangle returns memory from malloc, so it has to be released with free and not with
    // delete; on failure it returns null, for which the unique_ptr calls nothing.
    std::unique_ptr<char, void (*)(void*)> d(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
    return status == 0 && d ? std::string(d.get()) : std::string(name);
}

// Set while a report is being made: a failure raised meanwhile (by onError, or while the box
// shows) gets no box of its own.
bool reporting = false;

} // namespace

std::string messageName(uint32_t msg) {
    // The test has to come before the lookup: the index ends at 0x0400, so 0x0401 and above would
    // read past it.
    if (msg > lastNamedMessage) return "unknown message";
    const char* name = messageIndex()[msg];
    return name ? name : "unknown message";
}

std::string exceptionClassName(const std::exception& E) {
    // The library's own exceptions carry a class name that needs no demangling, so they are asked
    // first.
    if (const auto* e = dynamic_cast<const Exception*>(&E)) return e->ClassName();
    // std::exception is polymorphic, so typeid of the reference gives the class that was really
    // thrown, not std::exception.
    return demangled(typeid(E).name());
}

namespace {
// What is known about a failure, in the words of the log line and of the box.
struct TfailureReport {
    // One line for the log, its parts separated by bars.
    std::string line;
    // The same facts for the box, one to a row, separated by carriage returns.
    std::string shown;
    // Stays 0 without os; the handler compares it with WM_MOUSEMOVE, so the box is then shown.
    uint32_t lastNumber = 0;
};

// Gathers the facts as plain strings, so the report no longer depends on Sender, the window or os
// once this returns. Each of the three may be null: the texts then fall back to "System.nil" and
// "unknown message", and the context and window parts are left out.
TfailureReport describe(TObject* Sender, const std::exception& E) {
    std::string context;
    std::string lastMessage = "unknown message";
    TfailureReport r;
    TWinControl* window = nullptr;
    if (os) {
        // With both a procedure and a step known the context reads "procedure.step", for example
        // "doGetBuf.a"; with one of them it is that one alone, without the dot.
        context = os->getProc();
        if (!context.empty()) {
            if (!os->err.empty()) context += "." + os->err;
        } else {
            context = os->err;
        }
        r.lastNumber = os->lastWindowsMessage;
        lastMessage = messageName(r.lastNumber);
        // The window that the last message was addressed to, which need not belong to Sender.
        window = FindControl(os->lastMsg.hwnd);
    }
    // Together these read "System.nil" in the report when there is no sender.
    std::string unit = "System";
    std::string source = "nil";
    if (Sender) {
        unit = Sender->UnitName();
        source = Sender->ClassName();
        // A component named Button1 of class TButton is told as "Button1 (TButton)". An object
        // that is no component but has an id is told by the id in the same way; others keep the
        // bare class name.
        if (const auto* c = dynamic_cast<const TComponent*>(Sender))
            source = c->Name + " (" + Sender->ClassName() + ")";
        else if (const auto* k = dynamic_cast<const TkxObject*>(Sender); k && !k->id.empty())
            source = k->id + " (" + Sender->ClassName() + ")";
    }
    // Worked out once, as both texts use it.
    const std::string eclass = exceptionClassName(E);
    // The text of what() goes into the log line; the box names the class without it.
    r.line = "ERROR MESSAGE: " + eclass + " | " + E.what() + " | " + "Source: " + unit + "." + source + " | " +
             "Last windows message: " + lastMessage;
    if (window) r.line += "|Window: " + window->ClassName();
    if (!context.empty()) r.line += " | " + context;
    r.shown = "Error: " + eclass + "\r" + "Source: " + unit + "." + source + "\r" + "Last windows message: " + lastMessage;
    if (!context.empty()) r.shown += "\rContext: " + context;
    if (window) r.shown += "\rWindow: " + window->ClassName();
    return r;
}

// Writes the entry and a rule of 63 hyphens below it; without a log it does nothing, and the box
// is still shown.
void writeReport(const TfailureReport& r) {
    if (!r_log::log) return;
    r_log::log->log(r.line);
    r_log::log->log(std::string(63, '-'));
    // Saved before onError and the box run, so that the entry is kept even if the program does not
    // survive them.
    r_log::log->save();
}
} // namespace

// Two paths: a first failure is reported in full, while one that arrives during that report is
// logged and returns at once. The nested path leaves the flag and the procedure names alone,
// because the outer call still has to finish with them.
void applicationExceptionHandler(TObject* Sender, const std::exception& E, TObject* form,
                                 const TNotifyEvent& onError) {
    if (reporting) {
        // A failure while the report is made (in onError, or in a handler that runs while the box
        // shows) is logged only.
        try {
            // The catch below drops what goes wrong here, so a nested failure cannot start a
            // further report.
            writeReport(describe(Sender, E));
        } catch (...) {
        }
        return;
    }
    // Set before describe, so that a failure while the facts are collected already counts as
    // nested.
    reporting = true;
    try {
        const TfailureReport r = describe(Sender, E);
        writeReport(r);
        // The form is passed as the event's sender. If onError raises, control goes to the catch
        // below and the box is skipped; the log entry has been written by then.
        if (onError) onError(form);
        // Mouse moves arrive in streams, so a fault in their handling would open one box after
        // another; such failures are found in the log alone.
        if (r.lastNumber != WM_MOUSEMOVE) errmsg(r.shown);
    } catch (...) {
        // The report itself failed: nothing more can be told safely.
    }
    // The escaped exception cut short the procedures that were entered, so their names no longer
    // describe what is running and would give a later report a wrong context.
    if (os && os->procnames) {
        os->procnames->Clear();
        os->procOb = nullptr;
    }
    // Reached after a failed report too, since the catch above does not leave the function; if the
    // flag stayed set, later failures would be logged without a box.
    reporting = false;
}
