// The date picker: the calendar's rows, stepping by month and year, and a day clicked.
#include "controlstest.h"
#include "core/refdata.h"
#include "r_pickers.h"
#include "testpaths.h"

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include <unistd.h>

using namespace r_edit;
using namespace r_pickers;

namespace {

class DatePickTest : public InteractiveTest {
  protected:
    // The result is null unless a TKXdlg is the active modal window, so it can only be used from
    // steps that run while execute has its dialog open.
    static TKXdlg* shownDialog() { return dynamic_cast<TKXdlg*>(FindControl(ActiveModalWindow())); }
    static void press(TKXbutton* b) { click(b, 4, 4); }
};

} // namespace

TEST_F(DatePickTest, TheCalendarsRowsAndInitials) {
    // The calendar is drawn without a dialog here: bounds and a redraw are enough to fill days and
    // bm, so the layout can be checked without modal steps.
    TpickDate p;
    p.asDate = true;
    p.SetBounds(0, 0, os->gp(170), os->gp(184));
    // October 2023 starts on a Sunday and has 31 days; February 2021 starts on a Monday.
    p.setstamp("2023-10-15 00:00:00");
    p.redraw();
    // Weeks start on Monday. Six empty cells before Sunday the 1st and 31 days make 37 cells, two
    // more than five rows hold, so a sixth is used. February 2021 has no empty cells and its 28
    // days fill exactly four rows.
    EXPECT_EQ(p.rowsUsed(), 6);
    ASSERT_EQ(p.days.size(), 31u);
    EXPECT_EQ(p.days[0].Left, 6 * (p.Width() / 7)) << "Sunday is the last column";
    p.setstamp("2021-02-10 00:00:00");
    p.redraw();
    EXPECT_EQ(p.rowsUsed(), 4);
    ASSERT_EQ(p.days.size(), 28u);
    EXPECT_EQ(p.days[0].Left, 0) << "Monday is the first column";
    // The sixth row shows the seven grey initials.
    const int colW = p.Width() / 7, gridTop = os->gp(48);
    // This repeats the control's own division: the grid lies between gp(48) and gp(4) above the
    // bottom and is cut into six rows. The initials are looked for while February 2021 is shown,
    // because its days end in the fourth row and cannot be mistaken for them.
    const int rowH = (p.Height() - gridTop - os->gp(4)) / 6;
    int columnsWithInitials = 0;
    for (int col = 0; col < 7; ++col) {
        bool grey = false;
        for (int y = gridTop + 5 * rowH; y < gridTop + 6 * rowH && !grey; ++y)
            for (int x = col * colW; x < (col + 1) * colW && !grey; ++x)
                grey = p.bm->Canvas()->Pixels(x, y) != dlgColour; // the text's pixels, smoothed
        columnsWithInitials += grey;
    }
    EXPECT_EQ(columnsWithInitials, 7);
    // The chosen day's cell.
    const TRect tenth = p.days[9];
    // The index counts from 0, so days[9] is the 10th. The point lies near the cell's lower left
    // corner, away from the number, so that the pale red fill is read and not the text.
    EXPECT_EQ(p.bm->Canvas()->Pixels(tenth.Left + 2, tenth.Bottom - 3), 0xDCDCFF);
}

TEST_F(DatePickTest, SteppingByMonthAndYear) {
    TpickDate p;
    p.asDate = true;
    // A day the target month lacks is cut to that month's last day: 31 March plus a month is 30
    // April, and 29 February moved by a year either way is the 28th. Steps across New Year have to
    // carry the year along, in the stamp as well as in the year box.
    const struct {
        const char* from;
        int step; // 1/-1 a month, 2/-2 a year
        const char* to;
        const char* yearShown;
    } cases[] = {
        {"2024-01-15 00:00:00", -1, "2023-12-15 00:00:00", "2023"},
        {"2024-03-31 00:00:00", 1, "2024-04-30 00:00:00", "2024"},
        {"2024-12-31 00:00:00", 1, "2025-01-31 00:00:00", "2025"},
        {"2024-02-29 00:00:00", -2, "2023-02-28 00:00:00", "2023"},
        {"2024-02-29 00:00:00", 2, "2025-02-28 00:00:00", "2025"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        p.setstamp(c.from);
        // The press is one step and the check the next, so the year box is read only after the
        // press's step has ended. The second step must also close the dialog, since execute does
        // not return before that.
        during({[&] {
            TKXbutton* b = c.step == 1 ? p.monPlus : c.step == -1 ? p.monMinus : c.step == 2 ? p.yrplus : p.yrminus;
            press(b);
        },
                [&] {
                    EXPECT_EQ(p.yrBox->text(), c.yearShown);
                    shownDialog()->ok();
                }});
        EXPECT_TRUE(p.execute(TRect()));
        EXPECT_EQ(p.getstamp(), c.to);
    }
}

TEST_F(DatePickTest, ADayIsClickedAndCancelKeepsNothingOfIt) {
    TpickDate p;
    p.asDate = true;
    p.setstamp("2024-05-01 00:00:00");
    during({[&] {
                // The cells are read inside the step, when the open dialog has laid the calendar
                // out for May 2024. Index 19 is the 20th, and the click goes to the picker itself
                // because the days are drawn on it and are not controls of their own.
                const TRect d = p.days[19];
                click(&p, d.Left + 3, d.Top + 3);
            },
            [&] { shownDialog()->ok(); }});
    EXPECT_TRUE(p.execute(TRect()));
    EXPECT_EQ(p.getstamp(), "2024-05-20 00:00:00");
    // A typed year that is no number changes nothing.
    during({[&] { p.yrBox->setText("20x4"); p.yrBox->ForceChange(); }, [&] { shownDialog()->cancel(); }});
    EXPECT_FALSE(p.execute(TRect()));
    EXPECT_EQ(p.getLong()->year, 2024);
}

TEST_F(DatePickTest, AlwaysBecomesTodayWithoutTheAlwaysBox) {
    TpickDate p;
    TlongTime always;
    always.setAlways(true);
    // setLong works on the object it is given and not only on a copy: with no box to show "always"
    // in, the caller's value becomes today at hour 0, and the picker then reports the same year.
    p.setLong(&always);
    EXPECT_FALSE(always.always()) << "the caller's object itself is changed";
    EXPECT_EQ(always.hour, 0);
    EXPECT_EQ(p.getLong()->year, always.year);
    TlongTime noon;
    noon.setstamp("2024-06-01 12:30:00");
    p.setLong(&noon);
    // A time other than midnight in the value turns wantTime on by itself. Taking it back
    // afterwards makes getLong give hour 0 although 12:30 was put in.
    EXPECT_TRUE(p.wantTime);
    p.wantTime = false;
    EXPECT_EQ(p.getLong()->hour, 0) << "midnight without a wanted time";
}

TEST_F(DatePickTest, TheAlwaysBoxTurnsTheStepsOff) {
    TpickDate p;
    p.asDate = true;
    p.withAlways = true;
    p.alwaysForward = true;
    p.setstamp("2024-05-01 00:00:00");
    // Both flags start as the opposite of what is expected at the end, so a step that did not run
    // makes the test fail instead of passing unnoticed.
    bool stepsOff = false, stepsBack = false;
    during({[&] {
                p.alwaysBox->setchecked(true);
                // doClick with the box as its sender follows each setchecked, to play the part of
                // a person's click. Ticked, the value is forever and the year and month steps are
                // off; unticked, it is a plain date again, as the checks after execute confirm.
                p.doClick(p.alwaysBox);
                stepsOff = !p.yrBox->Enabled() && !p.monPlus->Enabled();
                EXPECT_TRUE(p.getLong()->forever());
                p.alwaysBox->setchecked(false);
                p.doClick(p.alwaysBox);
                stepsBack = p.yrBox->Enabled();
            },
            [&] { shownDialog()->ok(); }});
    EXPECT_TRUE(p.execute(TRect()));
    EXPECT_TRUE(stepsOff);
    EXPECT_TRUE(stepsBack);
    EXPECT_FALSE(p.getLong()->forever());
    // The "always" box takes a row of its own, gp(16) on top of the height of a calendar without
    // time.
    EXPECT_EQ(p.Height(), os->gp(184) + os->gp(16));
}

TEST_F(DatePickTest, TheTimeLists) {
    TpickDate p;
    TlongTime noon;
    noon.setstamp("2024-05-01 13:45:30");
    p.setLong(&noon);
    bool listsOn = false, listsOffWithoutTime = true;
    std::string hour;
    during({[&] {
                // A failed ASSERT leaves only this step. The next one still closes the dialog, so
                // the test ends with a failure and does not hang in execute.
                ASSERT_NE(p.hrcombo, nullptr);
                hour = p.hrcombo->text();
                listsOn = p.hrcombo->Enabled() && p.seccombo->Enabled();
                // The index in each list is the value itself, so 7 and 5 give 07:05, while the 30
                // seconds from the start stay untouched. Unticking the time box turns the lists
                // off without losing what was chosen: ticked again, the result is 07:05:30 and not
                // midnight.
                p.hrcombo->setitemIndex(7);
                p.doClick(p.hrcombo);
                p.mincombo->setitemIndex(5);
                p.doClick(p.mincombo);
                p.withTimeBox->setchecked(false);
                p.doClick(p.withTimeBox);
                listsOffWithoutTime = p.hrcombo->Enabled();
                p.withTimeBox->setchecked(true);
                p.doClick(p.withTimeBox);
            },
            [&] { shownDialog()->ok(); }});
    EXPECT_TRUE(p.execute(TRect()));
    // asDate is not set here, so the picker makes room for the lists: gp(252) in place of the
    // gp(184) of a plain date.
    EXPECT_EQ(p.Height(), os->gp(252));
    EXPECT_EQ(hour, "13");
    EXPECT_TRUE(listsOn);
    EXPECT_FALSE(listsOffWithoutTime);
    EXPECT_EQ(p.getstamp(), "2024-05-01 07:05:30");
    // Always wanted: the box hidden and the lists on.
    TpickDate q;
    q.alwaysWantTime = true;
    bool boxShown = true, on = false;
    during({[&] {
        boxShown = q.withTimeBox->Visible();
        on = q.hrcombo->Enabled();
        shownDialog()->cancel();
    }});
    EXPECT_FALSE(q.execute(TRect()));
    EXPECT_FALSE(boxShown);
    EXPECT_TRUE(on);
}

TEST_F(DatePickTest, TheYearStepsStopAtTheLargestYear) {
    TpickDate p;
    p.asDate = true;
    p.setstamp("2024-05-01 00:00:00");
    during({[&] {
                // The box takes the largest int as a year, and one step more would overflow it.
                // The year therefore has to stay where it is, and the month must not move either.
                p.yrBox->setText("2147483647");
                p.yrBox->ForceChange();
                press(p.yrplus);
            },
            [&] { shownDialog()->ok(); }});
    EXPECT_TRUE(p.execute(TRect()));
    EXPECT_EQ(p.getLong()->year, INT_MAX);
    EXPECT_EQ(p.getLong()->month, 5);
}

// Run as a child under a chosen locale: the names and column initials the calendar shows there,
// and, asked for, its picture of January 2024 (build/shots/date_picker_<locale>.png).
class DatePickerLocaleProbe : public OsTest {};

TEST_F(DatePickerLocaleProbe, Report) {
    // Without the variable that names the report this is an ordinary run of all tests, in which
    // the probe has nothing to compare and is skipped.
    const char* out = std::getenv("KX_PICKER_OUT");
    if (!out) GTEST_SKIP() << "runs only as the child of DatePickLocales";
    std::ofstream report(out, std::ios::binary);
    // Each line is kind, index and text with tabs between them. The parent cuts it at the last tab
    // and uses the front part as its key, so both sides have to write "month" or "initial", a tab
    // and the index in the same way.
    for (int i = 0; i < 12; ++i) report << "month\t" << i << "\t" << dateman->MonthName(i) << "\n";
    for (int i = 0; i < 7; ++i)
        report << "initial\t" << i << "\t" << TpickDate::initialOf(dateman->DayName(i)) << "\n";
    TpickDate p;
    p.asDate = true;
    p.SetBounds(0, 0, os->gp(170), os->gp(184));
    p.setstamp("2024-01-15 00:00:00"); // a month that starts on a Monday: the initials in order
    p.redraw();
    // The picture's name is built from LC_ALL, which must be set when a picture is asked for; the
    // parent sets both in the same command.
    if (std::getenv("KX_PICKER_SHOT")) {
        std::filesystem::create_directories(KX_SHOTS_DIR);
        ASSERT_TRUE(
            p.bm->SaveToFile(std::string(KX_SHOTS_DIR) + "/date_picker_" + std::getenv("LC_ALL") + ".png"));
    }
}

// The calendar in each language of the words database: the month's name as Babel's copy of the
// Unicode locale data has it alone, and each column headed by the first letter of its day's name
// whole, never a byte of it.
TEST(DatePickLocales, EveryLanguagesMonthsAndInitials) {
    KX_NEEDS_REF("names.tsv");
    std::map<std::string, std::map<std::string, std::string>> expected; // locale -> "kind index" -> text
    for (const auto& r : refRows("names.tsv")) {
        // The columns used are the locale, the kind, the form, the index and the text. Keys are
        // built like the front part of the probe's lines, so the two maps can be compared
        // directly.
        if (r[2] == "month" && r[3] == "stand-alone") expected[r[1]]["month\t" + r[4]] = r[5];
        if (r[2] == "day" && r[3] == "initial") expected[r[1]]["initial\t" + r[4]] = r[5];
    }
    // The number is fixed so that a table with missing languages fails here and does not pass with
    // fewer children.
    ASSERT_EQ(expected.size(), 31u);
    // One child per language, all at once.
    const std::string dir = std::filesystem::temp_directory_path().string() + "/kx_picker_locales_" +
                            std::to_string(getpid()) + "/";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::string cmd;
    for (const auto& entry : expected) {
        const std::string& locale = entry.first;
        // Pictures of scripts the test machine's faces draw (its CJK, Thai and Devanagari are boxes).
        const bool shot = locale == "ar" || locale == "cs" || locale == "el" || locale == "ru";
        // Each child is this same program, started in a background subshell with its own locale
        // and limited to the probe. For "cs" it writes its names to the file "cs" and its exit
        // code to "cs.rc", and it also saves a picture.
        cmd += std::string("(") + (shot ? "KX_PICKER_SHOT=1 " : "") + "LC_ALL=" + locale + " LANG=" + locale +
               " KX_PICKER_OUT='" + dir + locale + "' '" + ParamStr0() +
               "' --gtest_filter=DatePickerLocaleProbe.Report >/dev/null 2>&1; echo $? > '" + dir + locale +
               ".rc') &\n";
    }
    // The shell must wait, or the reports would be read while children are still writing. Its own
    // result says nothing about how they ended, which is why their exit codes are read from the
    // .rc files below.
    cmd += "wait\n";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    for (const auto& [locale, names] : expected) {
        SCOPED_TRACE(locale);
        std::ifstream rc(dir + locale + ".rc");
        // Minus one remains when the .rc file is missing or empty, so a child that did not get to
        // its end is not taken for a success.
        int code = -1;
        rc >> code;
        EXPECT_EQ(code, 0) << "the child's exit";
        std::map<std::string, std::string> shown;
        std::ifstream in(dir + locale, std::ios::binary);
        for (std::string line; std::getline(in, line);) {
            const size_t tab = line.rfind('\t');
            shown[line.substr(0, tab)] = line.substr(tab + 1);
        }
        // Comparing whole maps finds missing lines as well as wrong ones: 12 months and 7 initials
        // for a locale.
        EXPECT_EQ(shown, names);
    }
    std::filesystem::remove_all(dir);
}
