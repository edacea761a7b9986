// File dialogs and the folder browser on the windowing system's own file dialog.
#include "dialogs.h"
#include "formsimpl.h"
#include "sysutils.h"
#include "winapi.h"

#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QTimer>

#include <deque>
#include <optional>
#include <utility>

namespace {

// Answers are queued and taken on the user-interface thread, where dialogs run.
std::deque<TFileDialogAnswer>& answers() {
    static std::deque<TFileDialogAnswer> queue;
    return queue;
}

std::optional<TFileDialogAnswer> takeAnswer() {
    if (answers().empty()) return std::nullopt;
    TFileDialogAnswer a = std::move(answers().front());
    answers().pop_front();
    return a;
}

// "Drawings|*.dra|Pictures|*.bmp;*.png" as listed: "Drawings (*.dra)", "Pictures (*.bmp *.png)".
// A description without masks gets "*".
std::vector<std::string> listedFilters(const std::string& filter) {
    std::vector<std::string> parts;
    if (!filter.empty()) {
        size_t from = 0;
        for (;;) {
            const size_t bar = filter.find('|', from);
            parts.push_back(filter.substr(from, bar == std::string::npos ? std::string::npos : bar - from));
            if (bar == std::string::npos) break;
            from = bar + 1;
        }
    }
    std::vector<std::string> out;
    for (size_t i = 0; i < parts.size(); i += 2) {
        std::string masks = i + 1 < parts.size() ? parts[i + 1] : std::string("*");
        for (char& c : masks)
            if (c == ';') c = ' ';
        masks = Trim(masks);
        if (masks.empty()) masks = "*";
        // A description that ends with its masks in brackets already is listed as it is.
        const std::string description = Trim(parts[i]), tail = "(" + masks + ")";
        const bool named = description.size() >= tail.size() &&
                           description.compare(description.size() - tail.size(), tail.size(), tail) == 0;
        out.push_back(named ? description : description + " " + tail);
    }
    return out;
}

QStringList qstrings(const std::vector<std::string>& v) {
    QStringList l;
    for (const std::string& s : v) l << QString::fromStdString(s);
    return l;
}

// Gives a queued answer to a dialog on a screen once it has been painted: the answer's onShown
// sees it first (a short while after the first paint, so that the picture has reached the screen).
class TAnswerWhenShown : public QObject {
  public:
    TAnswerWhenShown(QFileDialog* dialog, const TFileDialogAnswer& answer, const TFileDialogView& view)
        : dlg(dialog), a(answer), v(view) {
        dlg->installEventFilter(this);
    }
    bool eventFilter(QObject* o, QEvent* e) override {
        if (o == dlg && e->type() == QEvent::Paint && !armed) {
            armed = true;
            QTimer::singleShot(200, this, [this] {
                if (a.onShown) a.onShown(v);
                static_cast<QDialog*>(dlg)->done(a.accept ? QDialog::Accepted : QDialog::Rejected);
            });
        }
        return false;
    }

  private:
    QFileDialog* dlg;
    const TFileDialogAnswer& a;
    const TFileDialogView& v;
    bool armed = false;
};

// Runs a dialog of the view; true with the chosen names and the 0-based filter when one was chosen.
// A save dialog asks before an existing file is chosen only with askOverwrite: the class library's
// dialog asks only when told to (ofOverwritePrompt), and a caller that opens or names a file (open
// or new) chooses existing files as the normal case.
bool runDialog(const TFileDialogView& view, HWND parent, std::vector<std::string>& files, int& filter,
               bool askOverwrite = false) {
    std::optional<TFileDialogAnswer> answer = takeAnswer();
    auto answered = [&] {
        if (!answer->accept || answer->files.empty()) return false;
        files = answer->files;
        filter = answer->filterIndex > 0 ? answer->filterIndex - 1 : view.shownFilter;
        return true;
    };
    if (isNonInteractive() || !qobject_cast<QApplication*>(QCoreApplication::instance())) {
        if (!answer) {
            ReportUnshownBox(view.title, "file dialog not shown: cancelled");
            return false;
        }
        if (answer->onShown) answer->onShown(view);
        return answered();
    }
    QWidget* owner = parent ? windowWidget(parent) : QApplication::activeWindow();
    QFileDialog dlg(owner ? owner->window() : nullptr, QString::fromStdString(view.title),
                    QString::fromStdString(view.folder));
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    switch (view.kind) {
    case fdkOpen:
        dlg.setAcceptMode(QFileDialog::AcceptOpen);
        dlg.setFileMode(view.multiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
        break;
    case fdkSave:
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        dlg.setFileMode(QFileDialog::AnyFile);
        dlg.setOption(QFileDialog::DontConfirmOverwrite, !askOverwrite);
        break;
    case fdkFolder:
        dlg.setFileMode(QFileDialog::Directory);
        dlg.setOption(QFileDialog::ShowDirsOnly);
        break;
    }
    dlg.setOption(QFileDialog::ReadOnly, view.readOnly);
    if (!view.filters.empty()) {
        dlg.setNameFilters(qstrings(view.filters));
        dlg.selectNameFilter(QString::fromStdString(view.filters[static_cast<size_t>(view.shownFilter)]));
    }
    if (!view.defaultExt.empty()) dlg.setDefaultSuffix(QString::fromStdString(view.defaultExt));
    if (!view.fileName.empty()) dlg.selectFile(QString::fromStdString(view.fileName));
    if (!view.placesBar)
        if (QWidget* places = dlg.findChild<QWidget*>(QStringLiteral("sidebar"))) places->hide();
    if (answer) {
        TAnswerWhenShown when(&dlg, *answer, view);
        dlg.exec();
        return answered();
    }
    if (dlg.exec() != QDialog::Accepted) return false;
    for (const QString& f : dlg.selectedFiles()) files.push_back(f.toStdString());
    filter = static_cast<int>(dlg.nameFilters().indexOf(dlg.selectedNameFilter()));
    if (filter < 0) filter = view.shownFilter;
    return !files.empty();
}

} // namespace

// ---- TOpenDialog ----

TOpenDialog::TOpenDialog(TComponent* aowner) : TComponent(aowner), ffiles(std::make_unique<TStringList>()) {}

TOpenDialog::~TOpenDialog() = default;

bool TOpenDialog::Execute(HWND parent) {
    return run(false, parent);
}

bool TOpenDialog::run(bool save, HWND parent) {
    TFileDialogView view;
    view.kind = save ? fdkSave : fdkOpen;
    view.title = Title.empty() ? std::string(save ? "Save as" : "Open") : Title;
    view.filters = listedFilters(Filter);
    view.FilterIndex = FilterIndex;
    const int count = static_cast<int>(view.filters.size());
    view.shownFilter = FilterIndex >= 1 && FilterIndex <= count ? FilterIndex - 1 : 0;
    view.folder = InitialDir;
    view.fileName = FileName;
    view.defaultExt = DefaultExt;
    view.multiSelect = !save && (Options & ofAllowMultiSelect) != 0;
    view.placesBar = (OptionsEx & ofExNoPlacesBar) == 0;
    std::vector<std::string> files;
    int filter = 0;
    if (!runDialog(view, parent, files, filter, save && (Options & ofOverwritePrompt) != 0)) return false;
    if (!view.multiSelect) files.resize(1);
    // A name chosen without an extension gets the default one, as the dialog itself adds it.
    if (save && !DefaultExt.empty())
        for (std::string& f : files)
            if (ExtractFileExt(f).empty()) f += "." + DefaultExt;
    ffiles->Clear();
    for (const std::string& f : files) ffiles->Add(f);
    FileName = files.front();
    if (count > 0) FilterIndex = filter + 1;
    return true;
}

// ---- TSaveDialog ----

bool TSaveDialog::Execute(HWND parent) {
    return run(true, parent);
}

// ---- the folder browser ----

std::string ShellBrowseForFolder(const std::string& title, const std::string& startFolder, bool allowNewFolder,
                                 HWND owner) {
    TFileDialogView view;
    view.kind = fdkFolder;
    view.title = title;
    view.folder = startFolder;
    view.readOnly = !allowNewFolder;
    std::vector<std::string> files;
    int filter = 0;
    if (!runDialog(view, owner, files, filter)) return {};
    std::string folder = files.front();
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

// ---- queued answers ----

void QueueFileDialogAnswer(TFileDialogAnswer answer) {
    answers().push_back(std::move(answer));
}

void ClearFileDialogAnswers() {
    answers().clear();
}

int QueuedFileDialogAnswers() {
    return static_cast<int>(answers().size());
}
