// The location labels: their texts and colours, the depth order, the far side that shows only
// outside the disc, the settings they read; and a frame with labels from the real data files,
// written as "earth_labels.png" beside the test program for a person to look at.
#include "datadir.h"
#include "earthtest.h"
#include "pngtest.h"
#include "r_LiteIni.h"
#include "r_date.h"
#include "sqlitetest.h"
#include "tn_globe.h"
#include "tn_sqlite.h"
#include "tn_sun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

namespace {

TDateTime at(int y, int mo, int d, int h, int mi, int s) {
    return getDateman()->EncodeDateTime(y, mo, d, h, mi, s);
}

int brightPixels(TrawBitmap24& b) {
    int n = 0;
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x) {
            Tbgr c;
            b.getPixel(x, y, c);
            n += c.red > 200 && c.green > 200 && c.blue > 200;
        }
    return n;
}

// A globe of radius 100 turned to a centre longitude, with its labels for a window fheight tall.
struct LabelScene {
    Tglobe gb;
    TmapLocations ml;
    LabelScene(double centre, int fheight) {
        gb.radius = 100;
        gb.setCentreLong(centre);
        ml.gb = &gb;
        ml.fheight = fheight;
        ml.magnify = 1;
    }
};

} // namespace

TEST(EarthLabels, TimeAndDayTexts) {
    struct Case {
        const char* name;
        TDateTime dt;
        bool use24;
        const char* text;
    };
    const Case cases[] = {
        {"noon", at(2024, 2, 5, 12, 0, 0), false, "12 Noon"},
        {"midnight", at(2024, 2, 5, 0, 0, 0), false, "12 midnight"},
        {"afternoon", at(2024, 2, 5, 15, 7, 0), false, "3:07 p.m."},
        {"morning", at(2024, 2, 5, 9, 5, 59), false, "9:05 a.m."},
        {"24 hours", at(2024, 2, 5, 15, 7, 0), true, "15:07"},
    };
    TmapLocations ml;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ml.use24 = c.use24;
        EXPECT_EQ(ml.timeText(c.dt), c.text);
    }
    EXPECT_EQ(ml.dayText(at(2024, 2, 5, 15, 7, 0)), "Monday 5");
    EXPECT_EQ(ml.dayText(at(2024, 2, 11, 23, 59, 0)), "Sunday 11");
}

TEST(EarthLabels, DayNamesInTheChosenLanguage) {
    const std::string dir = sqlDir("labels");
    makeDb(dir + "words.db", {"CREATE TABLE words (language TEXT, english TEXT, word TEXT)",
                              "INSERT INTO words VALUES ('Deutsch', 'Monday', 'Montag')"});
    auto db = std::make_unique<TliteDb2>();
    db->setDatabase(dir + "words.db");
    TmapLocations ml(std::move(db));
    ml.language = "Deutsch";
    EXPECT_EQ(ml.dayText(at(2024, 2, 5, 15, 7, 0)), "Montag 5");
    // A day the language has no word for, and a language the database does not know, keep the
    // English name rather than a blank.
    EXPECT_EQ(ml.dayText(at(2024, 2, 6, 15, 7, 0)), "Tuesday 6");
    ml.language = "Klingon";
    EXPECT_EQ(ml.dayText(at(2024, 2, 5, 15, 7, 0)), "Monday 5");
    ml.language = "English";
    EXPECT_EQ(ml.dayText(at(2024, 2, 5, 15, 7, 0)), "Monday 5");
}

TEST(EarthLabels, BoxColours) {
    struct Case {
        const char* name;
        TDateTime dt;
        double night;
        TColor colour;
    };
    const TColor green = 0x0080FFB4, yellow = 0x0000FFFF;
    const Case cases[] = {
        {"noon is still morning", at(2024, 2, 5, 12, 0, 0), 10, green},
        {"a second after noon", at(2024, 2, 5, 12, 0, 1), 10, yellow},
        {"early morning", at(2024, 2, 5, 6, 0, 0), 10, green},
        {"Sun on the horizon is day", at(2024, 2, 5, 18, 0, 0), 0, yellow},
        {"morning night: 40 per cent", at(2024, 2, 5, 3, 0, 0), -5, 0x00336648},
        {"evening night: 40 per cent", at(2024, 2, 5, 21, 0, 0), -0.01, 0x00006666},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TmapLocations::boxColour(c.dt, c.night), c.colour);
    }
}

TEST(EarthLabels, LabelBitmaps) {
    TmapLocations ml;
    ml.fheight = 300;
    ml.magnify = 1;
    EXPECT_EQ(ml.fontSize(), 6); // 300 / 70 rounds to 4, raised to 6
    ml.fheight = 1080;
    EXPECT_EQ(ml.fontSize(), 15);
    const int L = 18; // round(15 x 1.2)

    ml.add("Night town");
    ml.add("Day town");
    ml.add("One line");
    Tcity& night = *ml.getItem(0);
    Tcity& day = *ml.getItem(1);
    Tcity& single = *ml.getItem(2);
    night.dt = day.dt = single.dt = at(2024, 2, 5, 15, 7, 0);
    night.night = -10;
    day.night = 10;
    single.night = 10;
    single.single = true;
    ml.withDate = true;
    ml.refreshLabels();
    EXPECT_EQ(night.bm->height(), static_cast<int>(std::nearbyint(L * 3.2)));
    EXPECT_EQ(single.bm->height(), static_cast<int>(std::nearbyint(L * 1.2)));
    // The box colour at the corner, white text on the night label only.
    Tbgr c;
    night.bm->getPixel(0, 0, c);
    EXPECT_EQ(colouri(c), 0x00006666);
    day.bm->getPixel(0, 0, c);
    EXPECT_EQ(colouri(c), 0x0000FFFF);
    EXPECT_GT(brightPixels(*night.bm), 20);
    EXPECT_EQ(brightPixels(*day.bm), 0);
    // The one-line label is wider than the name alone and ignores the day line.
    EXPECT_GT(single.bm->width(), single.bm->height() * 3);
    ml.withDate = false;
    ml.redrawLabel(0);
    EXPECT_EQ(night.bm->height(), static_cast<int>(std::nearbyint(L * 2.2)));
}

TEST(EarthLabels, SettingsRead) {
    struct Case {
        const char* name;
        const char* show;
        bool hidden;
    };
    const Case cases[] = {{"no", "no", true}, {"No in another case", "No", false}, {"yes", "yes", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TiniLite ini("");
        ini.writeString("settings", "show locations", c.show);
        ini.writeString("settings", "24 hour clock", "yes");
        ini.writeString("settings", "show dates", "Yes");
        TmapLocations ml;
        ml.reenter(&ini);
        EXPECT_EQ(ml.hideLocations, c.hidden);
        EXPECT_TRUE(ml.use24);
        EXPECT_FALSE(ml.withDate); // only exactly "yes"
        EXPECT_EQ(ml.language, "English");
    }
}

TEST(EarthLabels, DepthOrderAndTheFarSide) {
    LabelScene scene(0, 300);
    TmapLocations& ml = scene.ml;
    // A place near the far rim on the right, one behind the centre whose label would lie over the
    // disc, and two places at one spot (the same depth) in front.
    for (const char* n : {"Rim", "Behind", "Twin A", "Twin B"}) ml.add(n);
    ml.getItem(0)->Long = 100;
    ml.getItem(1)->Long = 175;
    ml.getItem(1)->lat = 5;
    ml.getItem(2)->Long = ml.getItem(3)->Long = 10;
    for (int i = 0; i < 4; ++i) {
        ml.getItem(i)->dt = at(2024, 2, 5, 10, 0, 0);
        ml.getItem(i)->night = 5;
    }
    ml.refreshLabels();
    Tbm24 frame;
    frame.setsize(300, 300);
    const Tbgr magenta{255, 0, 255};
    frame.fillAll(magenta);
    ml.Draw(frame);
    // Both twins are in the drawing order, last (nearest); depths ascend.
    ASSERT_EQ(ml.list.size(), 4u);
    for (size_t k = 1; k < ml.list.size(); ++k) EXPECT_LE(ml.list[k - 1].y, ml.list[k].y);
    EXPECT_EQ(static_cast<int>(ml.list[2].x) + static_cast<int>(ml.list[3].x), 5);
    EXPECT_LE(ml.getItem(0)->z, 0);
    EXPECT_LE(ml.getItem(1)->z, 0);
    savePng(frame, besideTheProgram("earth_far_side.png"));

    // With only the far places, nothing of them lands on the disc; the rim place's label shows
    // beyond the rim.
    ml.Delete(3);
    ml.Delete(2);
    frame.fillAll(magenta);
    ml.Draw(frame);
    int changedInside = 0, changedOutside = 0;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 300; ++x) {
            Tbgr c;
            frame.getPixel(x, y, c);
            if (c == magenta) continue;
            const double d = std::hypot(x - 150, y - 150);
            if (d < 99) ++changedInside;
            if (d > 101) ++changedOutside;
        }
    EXPECT_EQ(changedInside, 0);
    EXPECT_GT(changedOutside, 20);

    // Hidden labels draw nothing.
    frame.fillAll(magenta);
    ml.hideLocations = true;
    ml.Draw(frame);
    for (int x = 250; x < 300; ++x) {
        Tbgr c;
        frame.getPixel(x, 150, c);
        EXPECT_EQ(c, magenta);
    }
}

TEST(EarthLabels, ALabelAtAWholePositionIsEvenlyBlended) {
    // A place on the centre meridian of a globe without rotation stands at a whole pixel: its
    // label's box, pasted at 0.7, must not have columns blended lighter than their neighbours.
    LabelScene scene(20, 1080);
    TmapLocations& ml = scene.ml;
    ml.add("Meridian town");
    Tcity& c = *ml.getItem(0);
    c.Long = 20;
    c.lat = 10;
    c.dt = at(2024, 2, 5, 10, 0, 0);
    c.night = 5;
    ml.withDate = false; // the time line has no descenders over the last row
    ml.refreshLabels();
    Tbm24 frame;
    frame.setsize(600, 600);
    const Tbgr grey{40, 40, 40};
    frame.fillAll(grey);
    ml.Draw(frame);
    ASSERT_EQ(c.x1, 0.0);
    // The label's last full row, under its text, from its second column to its last but one.
    const int w = c.bm->width();
    const int ox = c.hjustify == hjRight ? -w : c.hjustify == hjCentre ? -(w / 2) : 0;
    const int left = 300 + static_cast<int>(std::nearbyint(ox * 0.7));
    int bottom = -1;
    for (int y = 599; y >= 0 && bottom < 0; --y) {
        Tbgr p;
        frame.getPixel(left + 5, y, p);
        if (!(p == grey)) bottom = y;
    }
    ASSERT_GT(bottom, 0);
    Tbgr first;
    frame.getPixel(left + 1, bottom - 1, first);
    const int right = left + static_cast<int>(std::floor(w * 0.7)) - 1;
    ASSERT_GT(right - left, 14);
    for (int x = left + 1; x < right; ++x) {
        Tbgr p;
        frame.getPixel(x, bottom - 1, p);
        EXPECT_EQ(colouri(p), colouri(first)) << "column " << x - left << " of the label";
    }
}

TEST(EarthLabels, RealDataFrameWithLabels) {
    const std::string dir = realDataDir();
    for (const char* f : {"1920.bin", "locations.txt", "words.db"})
        if (!FileExists(dir + f)) GTEST_SKIP() << "no data file " << dir << f;
    earthtest::TestClock clock;
    clock.t = at(2024, 3, 20, 14, 0, 0);
    TearthGlobe eg(dir + "1920.bin");
    eg.clock = [&] { return clock.t; };
    eg.locations->loadfromIni(dir + "locations.txt");
    ASSERT_EQ(eg.locations->count(), 6);
    int painted = 0;
    eg.onPaint = [&](TObject*) { ++painted; };
    eg.gb->setCentreLong(-20);
    eg.setSize(1280, 720);
    ASSERT_TRUE(earthtest::waitForMaps(eg));
    eg.doTimer(nullptr);
    ASSERT_EQ(painted, 1);
    const std::string png = besideTheProgram("earth_labels.png");
    ASSERT_TRUE(savePng(*eg.bm, png));
    std::cout << "globe frame with labels written to " << png << "\n";

    // London's label (afternoon: yellow) lies beside its dot on the lit side.
    Tcity* london = eg.locations->getItem(0);
    ASSERT_EQ(london->name, "London");
    EXPECT_TRUE(london->front);
    EXPECT_GE(london->night, 0);
    const int lx = static_cast<int>(std::nearbyint(640 + london->x1)),
              ly = static_cast<int>(std::nearbyint(360 + london->y1));
    int yellowish = 0;
    for (int y = ly - 10; y <= ly + 10; ++y)
        for (int x = lx - 30; x <= lx + 30; ++x) {
            Tbgr c;
            eg.bm->getPixel(x, y, c);
            yellowish += c.red > 180 && c.green > 180 && c.blue < 120;
        }
    EXPECT_GT(yellowish, 100);
    // Tokyo is in the night at 23:00 local time.
    Tcity* tokyo = eg.locations->getItem(4);
    EXPECT_LT(tokyo->night, 0);
    EXPECT_EQ(eg.locations->timeText(tokyo->dt), "11:00 p.m.");
}

TEST(EarthLabels, TurningFramesEqualFramesDrawnAfresh) {
    // Each frame repaints outside the globe only where the last frame's labels were: while the
    // globe turns, labels come and go behind it, are hidden and shown again and the background
    // changes, every frame equals one drawn over a frame of another colour.
    earthtest::TestClock clock;
    clock.set(14, 0, 0);
    TearthGlobe eg(earthtest::smallFrameFile());
    eg.clock = [&] { return clock.t; };
    const struct {
        const char* name;
        double lat, lng;
        int hj, vj;
        bool single;
    } places[] = {{"London", 51.5, -0.1, hjCentre, vjCentre, false},
                  {"Tokyo", 35.7, 139.7, hjRight, vjBottom, false},
                  {"Rio de Janeiro", -22.9, -43.2, 0, 0, true},
                  {"Sydney", -33.9, 151.2, hjCentre, vjCentre, false}};
    for (const auto& p : places) {
        Tcity& c = *eg.locations->getItem(eg.locations->add(p.name));
        c.lat = p.lat;
        c.Long = p.lng;
        c.hjustify = p.hj;
        c.vjustify = p.vj;
        c.single = p.single;
    }
    eg.setSize(360, 240);
    ASSERT_TRUE(earthtest::waitForMaps(eg));
    eg.locations->refreshTimes(clock.t);
    TrawBitmap24 turned;
    turned.setsize(360, 240);
    int differing = 0;
    TrawBitmap24 first;
    for (int k = 0; k < 48; ++k) {
        SCOPED_TRACE(k);
        eg.locations->hideLocations = k == 20;
        backcolour = k >= 30 ? 0x00203040 : 0;
        eg.gb->setCentreLong(k * 7.5);
        eg.redraw();
        for (int y = 0; y < 240; ++y) std::memcpy(turned.rowPt(y), eg.bm->rowPt(y), 3 * 360);
        eg.bm->fillAll(bgr(255, 0, 255));
        eg.frameChanged();
        eg.redraw();
        int diff = 0;
        for (int y = 0; y < 240; ++y) diff += std::memcmp(turned.rowPt(y), eg.bm->rowPt(y), 3 * 360) != 0;
        EXPECT_EQ(diff, 0);
        if (k == 0) {
            first.setsize(360, 240);
            for (int y = 0; y < 240; ++y) std::memcpy(first.rowPt(y), eg.bm->rowPt(y), 3 * 360);
        } else if (k == 24) {
            for (int y = 0; y < 240; ++y)
                differing += std::memcmp(first.rowPt(y), eg.bm->rowPt(y), 3 * 360) != 0;
        }
    }
    backcolour = 0;
    EXPECT_GT(differing, 0); // the frames did change as the globe turned
}

namespace {

// n places spread evenly over the sphere (the same ones every run), with every kind of label.
void addPlaces(TmapLocations& ml, int n) {
    uint32_t s = 12345;
    auto next = [&s] {
        s = s * 1664525u + 1013904223u;
        return (s >> 8) / static_cast<double>(1 << 24);
    };
    for (int i = 0; i < n; ++i) {
        Tcity& c = *ml.getItem(ml.add("Place " + std::to_string(i)));
        c.lat = std::asin(2 * next() - 1) * 180 / M_PI;
        c.Long = 360 * next() - 180;
        c.hjustify = i % 3 == 0 ? hjCentre : i % 3 == 1 ? hjRight : 0;
        c.vjustify = i % 4 == 0 ? vjCentre : i % 4 == 1 ? vjBottom : 0;
        c.single = i % 7 == 0;
        c.dt = at(2024, 2, 5, i % 24, i % 60, 0);
        c.night = i % 5 == 0 ? -5 : 5;
    }
}

} // namespace

TEST(EarthLabels, ManyPlacesShowAsIfEveryLabelWereDrawn) {
    // Past labelsAtOnce places the labels are drawn with the frames, the nearest first, and a
    // place under four nearer labels is left out: after a few frames the picture is the one that
    // every label drawn at once gives, to a level or two of a colour.
    constexpr int n = 2500;
    Tbm24 all, few;
    for (Tbm24* f : {&all, &few}) f->setsize(500, 500);
    const Tbgr grey{90, 60, 40};
    LabelScene whole(30, 500), layered(30, 500);
    for (LabelScene* s : {&whole, &layered}) {
        s->gb.radius = 200;
        addPlaces(s->ml, n);
    }
    whole.ml.labelsAtOnce = n;
    whole.ml.refreshLabels();
    EXPECT_EQ(whole.ml.labelsPainted, n);
    all.fillAll(grey);
    whole.ml.Draw(all);

    // The minute's change draws no label: they are drawn as their places come.
    layered.ml.refreshLabels();
    EXPECT_EQ(layered.ml.labelsPainted, 0);
    int frames = 0;
    do {
        few.fillAll(grey);
        layered.ml.Draw(few);
        EXPECT_LE(layered.ml.labelsRedrawn, layered.ml.labelsAtOnce);
    } while (layered.ml.labelsRedrawn > 0 && ++frames < 20);
    EXPECT_EQ(layered.ml.labelsRedrawn, 0);
    EXPECT_LT(layered.ml.labelsPainted, n); // those hidden under nearer ones never
    savePng(all, besideTheProgram("earth_many_labels_all.png"));
    savePng(few, besideTheProgram("earth_many_labels.png"));
    int worst = 0, differing = 0;
    for (int y = 0; y < 500; ++y)
        for (int x = 0; x < 500; ++x) {
            Tbgr p, q;
            all.getPixel(x, y, p);
            few.getPixel(x, y, q);
            const int d =
                std::max({std::abs(p.red - q.red), std::abs(p.green - q.green), std::abs(p.blue - q.blue)});
            worst = std::max(worst, d);
            differing += d > 0;
        }
    EXPECT_LE(worst, 2) << differing << " pixels differ";

    // Measured a share a frame, the nearest first, the labels come to the same picture.
    LabelScene shared(30, 500);
    shared.gb.radius = 200;
    addPlaces(shared.ml, n);
    shared.ml.labelsMeasuredAtOnce = 800;
    shared.ml.refreshLabels();
    Tbm24 some;
    some.setsize(500, 500);
    frames = 0;
    do {
        some.fillAll(grey);
        shared.ml.Draw(some);
        if (frames == 0) {
            EXPECT_EQ(shared.ml.labelsMeasured, 800);
        }
        EXPECT_LE(shared.ml.labelsMeasured, 800);
    } while ((shared.ml.labelsRedrawn > 0 || shared.ml.labelsMeasured > 0) && ++frames < 40);
    EXPECT_EQ(shared.ml.labelsMeasured, 0);
    EXPECT_EQ(shared.ml.labelsRedrawn, 0);
    EXPECT_GE(frames, n / 800);
    int unlike = 0;
    for (int y = 0; y < 500; ++y) unlike += std::memcmp(some.rowPt(y), few.rowPt(y), 3 * 500) != 0;
    EXPECT_EQ(unlike, 0) << "rows differ from the labels measured at once";
}

