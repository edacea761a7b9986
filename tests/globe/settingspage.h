/*
 * Sets up what a test of the settings page needs and builds the page on request. SetUp writes
 * three small databases, opens two of them, fills the ini and shows a form; make() then reads the
 * locations into cities and puts a page on that form. The page is given no connection to zones.db,
 * which only lies beside places.db. It works on the fixture's own cities and ini, so tests can
 * change or check those directly. TearDown destroys the form, and the page with it, before the
 * connections.
 */
#pragma once
// The settings page's tests: fixture places.db, zones.db and words.db in a folder of their own, an
// ini in memory with two locations, and the page laid out on a form as the main form makes it.
#include "forms.h"
#include "r_LiteIni.h"
#include "r_edit.h"
#include "sqlitetest.h"
#include "tn_SunSettings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

// Read as binary, so two readings compare byte for byte. A file that cannot be opened gives an
// empty string, not an error.
inline std::string readAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The first rows' records in the tree: France, Lyon, United Kingdom, London, Nowhere Island (whose
// code zones.db lacks).
class SettingsPageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = sqlDir("settingsPage");
        makeDb(dir + "places.db", {"CREATE TABLE places (code TEXT, name TEXT, lon DOUBLE, lat DOUBLE)",
                                   "INSERT INTO places VALUES ('FR', 'France', 2.35, 48.86)",
                                   "INSERT INTO places VALUES ('FR', 'Lyon', 4.84, 45.76)",
                                   "INSERT INTO places VALUES ('GB', 'United Kingdom', -0.13, 51.51)",
                                   "INSERT INTO places VALUES ('GB', 'London', -0.13, 51.51)",
                                   "INSERT INTO places VALUES ('XX', 'Nowhere Island', 10.5, -5.25)"});
        makeDb(dir + "zones.db", {"CREATE TABLE timezones (code TEXT, tz TEXT)",
                                  "INSERT INTO timezones VALUES ('FR', 'Romance Standard Time')",
                                  "INSERT INTO timezones VALUES ('GB', 'GMT Standard Time')"});
        makeDb(dir + "words.db", {"CREATE TABLE languages (language TEXT)",
                                  "INSERT INTO languages VALUES ('Zulu')", "INSERT INTO languages VALUES ('deutsch')",
                                  "INSERT INTO languages VALUES ('Français')"});
        places = open("places.db");
        words = open("words.db");
        // Location 1 sets every key used here, while location 2 has no justification or single
        // line key, so loading it also covers missing keys.
        ini.writeString("location 1", "name", "London");
        ini.writeString("location 1", "windows name", "GMT Standard Time");
        ini.writeFloatUK("location 1", "lat", 51.5);
        ini.writeFloatUK("location 1", "long", -0.12);
        ini.writeString("location 1", "hjustify", "right");
        ini.writeString("location 1", "vjustify", "bottom");
        ini.writeInteger("location 1", "single line", 1);
        ini.writeString("location 2", "name", "Tokyo");
        ini.writeString("location 2", "windows name", "Tokyo Standard Time");
        ini.writeFloatUK("location 2", "lat", 35.7);
        ini.writeFloatUK("location 2", "long", 139.7);
        form = std::make_unique<TForm>(nullptr);
        form->BorderStyle = bsNone;
        form->SetBounds(0, 0, 1400, 900);
        form->Show();
        Application->ProcessMessages();
    }
    void TearDown() override {
        form.reset();
        places.reset();
        words.reset();
    }
    std::unique_ptr<TliteDb2> open(const std::string& name) {
        auto db = std::make_unique<TliteDb2>();
        db->mustExist = true;
        db->setDatabase(dir + name);
        // Not an ASSERT, which cannot be used in a function that returns a value; a failed open is
        // reported and the closed connection still returned.
        EXPECT_TRUE(db->valid()) << name;
        return db;
    }
    // The page as the main form makes it: the locations read from the ini, then the layout.
    TsettingsPage* make(int height = 900) {
        cities.loadfromIni(&ini);
        // The form owns the page, so the pointer is good until TearDown and tests do not delete
        // it.
        auto* p = new TsettingsPage(form.get(), words.get(), &cities, &ini, places.get());
        p->setParent(form.get());
        p->SetBounds(0, 0, 1400, height);
        p->reenter();
        Application->ProcessMessages();
        return p;
    }
    // The marker tells a key that was never written from one stored with an empty value.
    std::string setting(const std::string& key) const { return ini.readString("settings", key, "<none>"); }
    static std::string selected(r_edit::TcomboBox* b) {
        // An index of -1 means that nothing is selected and must not reach Strings().
        return b->ItemIndex() >= 0 ? b->Items()->Strings(b->ItemIndex()) : std::string("<none>");
    }
    std::string dir;
    std::unique_ptr<TliteDb2> places, words;
    TiniLite ini{""};
    Tcities cities;
    std::unique_ptr<TForm> form;
};

