#pragma once
// The tree of predefined places on the settings page: the countries and regions of places.db with
// their cities under them, and a button above that adds the chosen one to the user's locations.
#include "classes.h"
#include "r_base.h"

#include <memory>
#include <string>
#include <vector>

class TTreeNode;
class TTreeView;
class TliteDb2;
namespace r_edit {
class Tbutton;
}

// ---- TplaceRec ----
// One row of places.places. The place's name is the text of its node, whose data is the record.
class TplaceRec : public TObject {
    KX_CLASS(TplaceRec, r_tzPlaces)
  public:
    TTreeNode* tn = nullptr;
    std::string tzCode;
    // The longitude is Long: the plain word is taken by the language.
    double Long = 0;
    double lat = 0;
};

// ---- TtzPlaces ----
// A button on top and a read-only tree below. Rows that repeat the code of the row before hang
// under the first row of that code (the group). Choosing a node (a click, or the tree's keys) arms
// the button, whose caption then names it; pressing the button (or Enter in the tree) hands the
// node's record to onSelect as the sender and disarms it. Choosing the node added last again does
// not arm it until another one was chosen.
class TtzPlaces : public TKXcontrol {
    KX_CLASS(TtzPlaces, r_tzPlaces)
  public:
    // citiesDb: an open places.db; null, closed, or without the table, the tree stays empty.
    TtzPlaces(TComponent* aowner, TliteDb2* citiesDb);
    ~TtzPlaces() override;

    // The rows read, groups included.
    [[nodiscard]] int count() const { return getCount(); }
    [[nodiscard]] int getCount() const { return static_cast<int>(a.size()); }

    void doresize(TObject* sender);
    // The tree's click. A click that selects no node (below the last row) changes nothing.
    void doSelect(TObject* sender);
    void doClick(TObject* sender);

    std::vector<std::unique_ptr<TplaceRec>> a;
    TTreeView* tv = nullptr;
    TTreeNode* lastSel = nullptr;
    r_edit::Tbutton* but = nullptr;
    TNotifyEvent onSelect;

  protected:
    void Paint() override;
};
