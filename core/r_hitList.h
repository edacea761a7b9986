#pragma once
// Hit records and hit lists: what a pointing test found under the cursor (which object, where,
// what kind of hit), collected, filtered by object type and handed between tools.
#include "r_base.h"

#include <cstdint>
#include <memory>
#include <vector>

// ---- Thitrec ----
class Thitrec : public TObject {
    KX_CLASS(Thitrec, r_hitList)
  public:
    intptr_t tag = 0;
    int styleDef = 0;
    double x = 0;
    double y = 0;
    // Vertex index plus the fraction along the following segment.
    double u = 0;
    bool newvertex = false;
    int hittype = 0;
    int eventType = 0;
    int vertex = 0;
    int loop = 0;
    int index = 0;
    int obType = 0;
    int uid = 0;
    int layerIndex = 0;
    bool isNewVertex = false;
    bool isControl = false;
    int closest = 0;
    Txyzvalues allhits;
    TpolyXyValues xy;

    // Empties the arrays and resets the identity of the hit (uid and layerIndex -1); position,
    // tag and indices stay.
    void clear();
    // Copies everything except styleDef and newvertex.
    void assign(const Thitrec& source);
    [[nodiscard]] bool isSame(const Thitrec& source) const;
};

// ---- ThitList ----
// Records made by add() belong to the list; records passed to add(h) stay the caller's. The list
// remembers this per record, so it never frees a record it was only lent, whatever mix of the two
// it holds; `owns` tells whether the list has taken any records of its own.
class ThitList : public TObject {
    KX_CLASS(ThitList, r_hitList)
  public:
    ThitList() = default;
    ~ThitList() override;

    bool owns = false;
    bool changed = false;
    bool isAnEnd = false;
    int mostRelevant = 0;
    double newx = 0;
    double newy = 0;

    [[nodiscard]] int getcount() const { return static_cast<int>(a.size()); }
    [[nodiscard]] int count() const { return getcount(); }
    // index must be valid.
    [[nodiscard]] Thitrec* getitem(int index) const { return a[static_cast<size_t>(index)].rec; }
    [[nodiscard]] Thitrec* item(int index) const { return getitem(index); }

    // Appends a new empty record that the list owns.
    int add();
    // Appends a record that stays the caller's.
    int add(Thitrec* h);
    void Delete(int index);
    void clear();
    [[nodiscard]] int IndexOf(int uid) const;
    [[nodiscard]] bool inList(int index) const;
    [[nodiscard]] bool IncludesObType(int obType) const;
    // Deletes every record of another object type.
    void PurgeAllBut(int obType);
    // Keeps only the records of the commonest of text, line, point and polygon (ties to the
    // later of these); a list with none of them becomes empty.
    void PurgeAllButCommonest();
    // With clearSource the source's records move over and the source is left empty; otherwise
    // the list takes copies of them.
    void append(ThitList& source, bool clearSource);
    void append(ThitList& source);
    void assign(ThitList& source, bool clearSource);
    void assign(ThitList& source);

  private:
    struct Tslot {
        Thitrec* rec = nullptr;
        std::unique_ptr<Thitrec> held; // set when the list owns rec
    };
    std::vector<Tslot> a;
};
