// Window message names and the application's last-resort exception handler.
#include "r_messages.h"

#include "forms.h"
#include "r_base.h"
#include "r_log.h"
#include "sysutils.h"
#include "winapi.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

TEST(MessageNames, TheTableHoldsExactly283Names) {
    int named = 0;
    // The bound is included because 0x0400 is the last number with a name. The count notices a
    // name gained or lost anywhere, while the cases below pin single numbers to their names.
    for (uint32_t m = 0; m <= 0x0400; ++m) named += messageName(m) != "unknown message";
    EXPECT_EQ(named, 283);
    struct Case {
        uint32_t msg;
        const char* name;
    } cases[] = {
        {0x0000, "WM_NULL"},          {0x0019, "WM_CTLCOLOR"},        {0x0049, "WM_COPYGLOBALDATA"},
        {0x0055, "WM_NOTIFYFORMAT"},  {0x007B, "WM_CONTEXTMENU"},     {0x00AD, "WM_NCXBUTTONDBLCLK"},
        {0x00B0, "EM_GETSEL"},        {0x00D9, "EM_GETIMESTATUS"},    {0x00EB, "SBM_GETSCROLLBARINFO"},
        {0x00F8, "BM_SETDONTCLICK"},  {0x00FF, "WM_INPUT"},           {0x0108, "WM_KEYLAST"},
        {0x0118, "WM_SYSTIMER"},      {0x0138, "WM_CTLCOLORSTATIC"},  {0x0200, "WM_MOUSEMOVE"},
        {0x020A, "WM_MOUSEWHEEL"},    {0x0234, "WM_MDIREFRESHMENU"},  {0x0280, "WM_IME_REPORT"},
        {0x02A3, "WM_MOUSELEAVE"},    {0x0319, "WM_APPCOMMAND"},      {0x0358, "WM_HANDHELDFIRST"},
        {0x038F, "WM_PENWINLAST"},    {0x0400, "DDM_SETFMT"},
        // Numbers without a name, and every number above the table.
        {0x0004, "unknown message"},  {0x020E, "unknown message"},    {0x031A, "unknown message"},
        {0x0401, "unknown message"},  {0xC000, "unknown message"},    {0xFFFFFFFF, "unknown message"},
    };
    for (const Case& c : cases) {
        // The trace prints the number in decimal, so a failure at 0x0049 is reported as 73.
        SCOPED_TRACE(c.msg);
        EXPECT_EQ(messageName(c.msg), c.name);
    }
}

// The lines of the program log after the n-th, without their stamps.
std::vector<std::string> logTextsFrom(int n) {
    std::vector<std::string> out;
    // Without a log the pointer stays null, the loop does not run and the result is empty.
    const TStringList* l = r_log::log ? r_log::log->lines() : nullptr;
    for (int i = n; l && i < l->Count(); ++i) {
        const std::string& s = l->Strings(i);
        // The stamp is taken to end at the first space; a line without a space is kept whole.
        const size_t sp = s.find(' ');
        out.push_back(sp == std::string::npos ? s : s.substr(sp + 1));
    }
    return out;
}

// Taken before a report, this count is the index of the first line the report will add, which is
// what logTextsFrom expects; without a log it is 0.
int logCount() { return r_log::log && r_log::log->lines() ? r_log::log->lines()->Count() : 0; }

class Named : public TComponent {
    KX_CLASS(Named, r_messages_test)
  public:
    Named() : TComponent(nullptr) { Name = "okButton"; }
};

class ExceptionHandlerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        os = new Tos();
        // This line is written before report counts, so it does not appear among the lines a test
        // examines.
        log("start");
    }
    void TearDown() override {
        os->discardchanges = true;
        delete os;
        os = nullptr;
        delete r_log::log;
        // The log pointer is cleared because logCount and logTextsFrom take a non-null pointer for
        // a live log; a dangling one would be read in the next test.
        r_log::log = nullptr;
    }
    // The log lines the handler wrote: the report, the rule, and the box's text when it was shown.
    std::vector<std::string> report(TObject* sender, const std::exception& e, uint32_t lastMessage,
                                     const TNotifyEvent& onError = nullptr) {
        os->lastWindowsMessage = lastMessage;
        const int before = logCount();
        applicationExceptionHandler(sender, e, nullptr, onError);
        return logTextsFrom(before);
    }
};

TEST_F(ExceptionHandlerTest, AComponentsFailureIsLoggedAndShown) {
    Named n;
    os->setproc("loadZones");
    os->err = "";
    int errors = 0;
    const auto lines = report(&n, EConvertError("'x' is not a number"), WM_LBUTTONUP,
                              [&errors](TObject*) { ++errors; });
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "ERROR MESSAGE: EConvertError | 'x' is not a number | Source: r_messages_test.okButton (Named) | "
                        "Last windows message: WM_LBUTTONUP | loadZones");
    EXPECT_EQ(lines[1], std::string(63, '-'));
    // The box separates its parts with carriage returns and leaves out the exception's own text,
    // which only the log line carries.
    EXPECT_EQ(lines[2], "message box [Corvath] Error: EConvertError\rSource: r_messages_test.okButton (Named)\r"
                        "Last windows message: WM_LBUTTONUP\rContext: loadZones");
    EXPECT_EQ(errors, 1);
    // The handler clears the operation, so a later failure is not blamed on loadZones.
    EXPECT_EQ(os->getProc(), "");
}

TEST_F(ExceptionHandlerTest, SourcesOfLibraryObjectsAndPlainFailures) {
    // A library object with an id is reported as unit.id (class); without one, the class name
    // takes the id's place and the bracketed part goes.
    TkxObject withId("zones");
    TkxObject without;
    os->err = "";
    struct Case {
        const char* name;
        TObject* sender;
        const char* source;
    } cases[] = {
        {"library object with id", &withId, "Source: r_base.zones (TkxObject) |"},
        {"library object without id", &without, "Source: r_base.TkxObject |"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto lines = report(c.sender, std::runtime_error("boom"), WM_KEYDOWN);
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(lines[0].find(c.source), std::string::npos) << lines[0];
        // No operation and no error text: the line ends after the message name.
        EXPECT_NE(lines[0].find("| boom |"), std::string::npos);
        // Checking the end of the line proves that no operation follows, as "| loadZones" does in
        // the test above.
        EXPECT_TRUE(lines[0].ends_with("Last windows message: WM_KEYDOWN"));
        EXPECT_EQ(lines[0].find("Context"), std::string::npos);
    }
}

// A failure while the mouse moves is logged, never shown: the box would come up on every move.
TEST_F(ExceptionHandlerTest, AFailureOnAMouseMoveIsNotShown) {
    os->setproc("drag");
    const auto lines = report(nullptr, Exception("x"), WM_MOUSEMOVE);
    // Two lines are the report and the rule; a box would have added a third.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("Last windows message: WM_MOUSEMOVE | drag"), std::string::npos);
    // The operation is cleared even though no box was shown.
    EXPECT_EQ(os->getProc(), "");
}

TEST_F(ExceptionHandlerTest, TheWindowOfTheLastMessageIsNamedWhileItLives) {
    auto* form = new TForm(nullptr);
    // The handler finds the window through the handle in lastMsg, not through the sender, which is
    // null here.
    os->lastMsg.hwnd = form->Handle();
    auto lines = report(nullptr, Exception("x"), WM_KEYUP);
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines[0].ends_with("Last windows message: WM_KEYUP|Window: TForm"));
    EXPECT_NE(lines.back().find("\rWindow: TForm"), std::string::npos);
    // lastMsg still holds the old handle after this, so the second report must notice that the
    // window is gone and drop the window part.
    delete form;
    lines = report(nullptr, Exception("x"), WM_KEYUP);
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines[0].ends_with("Last windows message: WM_KEYUP"));
}

// A failure of the report itself (here in onError) is caught there: no recursion, no second box.
TEST_F(ExceptionHandlerTest, AFailureWhileReportingEndsThere) {
    int calls = 0;
    const auto lines = report(nullptr, Exception("first"), WM_KEYUP, [&calls](TObject*) {
        ++calls;
        // This nested call runs while the first report is still in progress. It logs its own
        // report and rule but must not show a box, although WM_KEYUP would otherwise allow one.
        applicationExceptionHandler(nullptr, Exception("second"), nullptr, nullptr);
        throw std::runtime_error("in onError");
    });
    EXPECT_EQ(calls, 1);
    // The second failure is logged, and neither gets a box.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_NE(lines[0].find("| first |"), std::string::npos);
    EXPECT_NE(lines[2].find("| second |"), std::string::npos);
    EXPECT_EQ(lines[3], std::string(63, '-'));
    os->setproc("again");
    // Three lines mean the box is back: the mark of a report in progress must be released even
    // when onError throws, or later failures would stay unseen.
    EXPECT_EQ(report(nullptr, Exception("third"), WM_KEYUP).size(), 3u);
}

TEST(ExceptionClassNames, LibraryAndStandardExceptions) {
    // The handler receives a std::exception reference, so the name has to come from the object's
    // dynamic type. Library classes appear bare, standard ones with their namespace.
    EXPECT_EQ(exceptionClassName(EConvertError("x")), "EConvertError");
    EXPECT_EQ(exceptionClassName(std::runtime_error("x")), "std::runtime_error");
}

} // namespace
