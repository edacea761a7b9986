#pragma once
// Answering the file picker from a test: while it lives, modal dialogs wait as on a screen and a
// timer runs the given steps one every 30 ms once the picker shows, each with the picker and its
// dialog; a dialog still up 4.5 s after the last step is aborted.
#include "forms.h"
#include "r_edit.h"
#include "r_pick.h"
#include "shellctrls.h"
#include "winapi.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class PickerAnswers {
  public:
    using Step = std::function<void(r_pick::Tpick* picker, r_edit::TKXdlg* dialog)>;
    explicit PickerAnswers(std::vector<Step> list) : steps(std::move(list)) {
        setNonInteractive(false);
        setOffscreenInteractive(true);
        timer = std::make_unique<TTimer>(nullptr);
        timer->setInterval(30);
        timer->OnTimer = [this](TObject*) {
            auto* dialog = dynamic_cast<r_edit::TKXdlg*>(FindControl(ActiveModalWindow()));
            auto* picker = dialog ? dynamic_cast<r_pick::Tpick*>(dialog->fwin) : nullptr;
            // The steps wait for the picker to show, laid out.
            if (next < steps.size()) {
                if (picker && picker->fileList) steps[next++](picker, dialog);
            } else if (++idle > 150 && dialog) {
                dialog->ModalResult = mrAbort;
            }
        };
    }
    ~PickerAnswers() {
        timer.reset();
        setOffscreenInteractive(false);
        setNonInteractive(true);
    }
    PickerAnswers(const PickerAnswers&) = delete;
    PickerAnswers& operator=(const PickerAnswers&) = delete;

    // A click on the picker's row of a file.
    static void clickFile(r_pick::Tpick* p, const std::string& name) {
        for (int i = 0; i < p->fileList->Count(); ++i)
            if (p->fileList->Item(i)->Caption == name) {
                p->fileList->Item(i)->MakeVisible();
                const int y = p->fileList->itemRect(i).Top + 3;
                SimulateMouse(p->fileList->Handle(), WM_MOUSEMOVE, 10, y);
                SimulateMouse(p->fileList->Handle(), WM_LBUTTONDOWN, 10, y, MK_LBUTTON);
                SimulateMouse(p->fileList->Handle(), WM_LBUTTONUP, 10, y);
                Application->ProcessMessagesFor(10);
                return;
            }
        ADD_FAILURE() << name << " not listed";
    }

  private:
    std::vector<Step> steps;
    size_t next = 0;
    int idle = 0;
    std::unique_ptr<TTimer> timer;
};
