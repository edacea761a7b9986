// The popup list that tells the active form of menu loops and one control of a closed popup menu.
#include "controlstest.h"
#include "r_PopUpList.h"
#include "screen.h"

#include <stdexcept>

using namespace r_PopUpList;

namespace {

// Counts the popup list's messages it gets.
class Told : public TForm {
  public:
    using TForm::TForm;
    std::vector<std::pair<uint32_t, uintptr_t>> got;
    bool fail = false;
    void WndProc(TMessage& m) override {
        if (m.Msg >= 0xB3E9 && m.Msg <= 0xB3EB) {
            got.emplace_back(m.Msg, m.WParam);
            if (fail) throw std::runtime_error("handler failed");
        }
        TForm::WndProc(m);
    }
    int count(uint32_t msg) const {
        return static_cast<int>(std::count_if(got.begin(), got.end(), [msg](const auto& p) { return p.first == msg; }));
    }
};

class PopupListTest : public OsTest {
  protected:
    void SetUp() override {
        OsTest::SetUp();
        setNonInteractive(false);
        setOffscreenInteractive(true);
        item = new TMenuItem(nullptr);
        item->Caption = "Item";
        item->OnClick = [this](TObject*) { ++clicked; };
        popup.Items()->Add(item);
        // A window of the program on show takes the keys (the menu takes them from it).
        keys = std::make_unique<TCustomControl>(nullptr);
        keys->SetBounds(600, 500, 20, 20);
        keys->HandleNeeded();
        keys->Show();
    }
    void TearDown() override {
        steps.reset();
        keys.reset();
        win = nullptr;
        setOffscreenInteractive(false);
        setNonInteractive(true);
        OsTest::TearDown();
    }
    // Pops the menu up and chooses its item with the keys (or closes it with Escape).
    void popUp(bool choose) {
        steps = std::make_unique<TTimer>(nullptr);
        steps->setInterval(30);
        step = 0;
        steps->OnTimer = [this, choose](TObject*) {
            const int vk = step++ == 0 ? (choose ? VK_DOWN : VK_ESCAPE) : (choose ? VK_RETURN : VK_ESCAPE);
            SimulateKey(keys->Handle(), vk, true);
            SimulateKey(keys->Handle(), vk, false);
            if (step > 40) EndMenu();
        };
        popup.Popup(30, 30);
        steps.reset();
        Application->ProcessMessagesFor(30);
    }
    TPopupMenu popup{nullptr};
    TMenuItem* item = nullptr;
    int clicked = 0;
    int step = 0;
    std::unique_ptr<TTimer> steps;
    std::unique_ptr<TCustomControl> keys;
};

} // namespace

TEST_F(PopupListTest, TheUnitsListTakesTheClassLibrarysPlace) {
    EXPECT_NE(dynamic_cast<TPopupListEx*>(PopupList), nullptr);
}

TEST_F(PopupListTest, NoActiveFormIsToldNothingAndTheItemsClickRuns) {
    ASSERT_EQ(Screen->ActiveForm(), nullptr);
    popUp(true);
    EXPECT_EQ(clicked, 1) << "the class library's handling still runs";
}

TEST_F(PopupListTest, TheActiveFormHearsTheLoopAndWinOneClose) {
    Told f(nullptr);
    f.BorderStyle = bsNone;
    f.Show();
    Application->ProcessMessagesFor(30);
    ASSERT_EQ(Screen->ActiveForm(), &f);
    Told target(nullptr);
    target.HandleNeeded();
    win = &target;
    popUp(false);
    EXPECT_EQ(f.count(0xB3EA), 1);
    EXPECT_EQ(f.count(0xB3EB), 1);
    EXPECT_EQ(f.got.front(), std::make_pair(uint32_t{0xB3EA}, uintptr_t{1})) << "with the loop's parameters";
    EXPECT_EQ(target.count(0xB3E9), 1);
    EXPECT_EQ(win, nullptr);
    popUp(true);
    EXPECT_EQ(target.count(0xB3E9), 1) << "win was cleared";
    EXPECT_EQ(clicked, 1);
    // A failure in the form's handling is logged; the menu works on.
    f.fail = true;
    popUp(true);
    EXPECT_EQ(clicked, 2);
    bool found = false;
    for (const std::string& l : logLines())
        found = found || l.find("TPopUpListEx.PerformMessage 1002 529 1 0") != std::string::npos;
    EXPECT_TRUE(found);
    f.Hide();
}
