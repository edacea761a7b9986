#pragma once
// The class library's file dialogs and the shell's folder browser, on the windowing system's own
// file dialog (the same on every desktop, not the desktop's native one).
//
// Dialogs never wait in tests and CI: in non-interactive mode a dialog takes the next answer that
// a test queued (QueueFileDialogAnswer) without showing anything, or else is cancelled. On a
// screen a queued answer is given to the shown dialog once it has been painted, so that tests can
// look at it first; without one, a person answers.
#include "classes.h"
#include "types.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Options of the file dialogs (TOpenDialog.Options); the others are not used here.
inline constexpr uint32_t ofOverwritePrompt = 0x00000002; // a save over an existing file asks first
inline constexpr uint32_t ofHideReadOnly = 0x00000004;
inline constexpr uint32_t ofAllowMultiSelect = 0x00000200;
// OptionsEx: the list of places beside the folders is left out.
inline constexpr uint32_t ofExNoPlacesBar = 0x00000001;

// ---- TOpenDialog, TSaveDialog ----
class TOpenDialog : public TComponent {
    KX_CLASS(TOpenDialog, Dialogs)
  public:
    explicit TOpenDialog(TComponent* aowner);
    ~TOpenDialog() override;
    // Runs the dialog modally over the window parent (null: over the active window); true when a
    // file was chosen, which FileName and Files then name and FilterIndex tells the filter of.
    // Cancelled, everything stays as it was.
    virtual bool Execute(HWND parent = nullptr);
    TStrings* Files() const { return ffiles.get(); }

    std::string Title;
    // Pairs of a description and its masks, all separated by '|'; several masks of one pair are
    // separated by ';' ("Drawings|*.dra|Pictures|*.bmp;*.png"). Each pair is listed as the
    // description followed by its masks in brackets (unless the description ends with them).
    std::string Filter;
    // 1-based; 0, or one beyond the filters, stands for the first.
    int FilterIndex = 1;
    // Without the dot; a name chosen without an extension gets it (save dialogs).
    std::string DefaultExt;
    // The folder the dialog opens in; empty: the system's default.
    std::string InitialDir;
    // The file chosen; before Execute, the name the dialog offers.
    std::string FileName;
    uint32_t Options = ofHideReadOnly;
    uint32_t OptionsEx = 0;

  protected:
    bool run(bool save, HWND parent);

  private:
    std::unique_ptr<TStringList> ffiles;
};

class TSaveDialog : public TOpenDialog {
    KX_CLASS(TSaveDialog, Dialogs)
  public:
    using TOpenDialog::TOpenDialog;
    bool Execute(HWND parent = nullptr) override;
};

// ---- the folder browser ----
// Lets the user choose a folder, starting at startFolder (empty: the system's default); without
// allowNewFolder the browser makes, renames and deletes nothing. The chosen folder without a
// trailing '/' (except "/" itself), empty when the user cancelled.
std::string ShellBrowseForFolder(const std::string& title, const std::string& startFolder, bool allowNewFolder,
                                 HWND owner = nullptr);

// ---- queued answers (tests) ----
enum TFileDialogKind : uint8_t { fdkOpen, fdkSave, fdkFolder };

// What a dialog shows when it opens.
struct TFileDialogView {
    TFileDialogKind kind = fdkOpen;
    std::string title;
    std::vector<std::string> filters; // as listed: "Drawings (*.dra)"
    int FilterIndex = 0;              // as the caller set it
    int shownFilter = 0;              // the listed filter selected at the start, 0-based
    std::string folder;               // the folder it opens in; empty: the system's default
    std::string fileName;
    std::string defaultExt;
    bool multiSelect = false;
    bool readOnly = false; // no folders made, renamed or deleted
    bool placesBar = true;
};

struct TFileDialogAnswer {
    bool accept = true;             // false: the dialog is cancelled
    std::vector<std::string> files; // the full names chosen; a folder for the folder browser
    int filterIndex = 0;            // the 1-based filter chosen; 0 keeps the one shown
    // Called with what the dialog shows before it is answered (on a screen, once it is painted).
    std::function<void(const TFileDialogView&)> onShown;
};

// The next dialog takes the first answer queued (answers are taken in order).
void QueueFileDialogAnswer(TFileDialogAnswer answer);
void ClearFileDialogAnswers();
[[nodiscard]] int QueuedFileDialogAnswers();
