// The object collection: objects in drawing order with their slots, the attribute column schema
// kept in step with every object's attribute list, bounds, search, parent and child links,
// copying and appending, attached files and label seeds.
#include "r_Dra.h"

#include "r_Data.h"
#include "r_Dra_internal.h"
#include "r_hitList.h"
#include "sysutils.h"

#include <algorithm>
#include <functional>

using namespace r_Dra_internal;

namespace {

// A null pointer is fine here because delete ignores it, so callers pass empty slots without
// testing them first.
void freeObject(Tgob* ob) {
    delete ob;
}

} // namespace

// ---- TgobArray ----

TgobArray::TgobArray()
    : fhits(std::make_unique<ThitList>()), metadata(std::make_unique<TStringList>()),
      fileList(std::make_unique<TStringList>(true)) {}

// An exception that leaves a destructor ends the program, so whatever clear still lets out, for
// instance from its own error reporting, is caught and logged here.
TgobArray::~TgobArray() {
    try {
        clear();
    } catch (const std::exception& e) {
        log(std::string("dra destroy: ") + e.what());
    }
}

// ---- life cycle ----

void TgobArray::clear() {
    // The objects are released in a try block of their own, so a failure there is reported and the
    // rest of the state is still reset below.
    try {
        clearObjects();
    } catch (const std::exception&) {
        errmsg(this, "Tgobarray.clear objects");
    }
    try {
        x1 = y1 = x2 = y2 = 0;
        projectionDef.clear();
        version = 3;
        fhits->clear();
        fileList->Clear();
        if (fini) {
            // The name is copied first because reset destroys the object it comes from. The
            // temporary file is deleted only after that object is gone.
            const std::string file = fini->filename();
            fini.reset();
            if (!file.empty() && os->FileExists(file)) os->deletefile(file);
        }
        // Dropping the schema is enough, since getColumns builds an empty one on the next request.
        fcolumns.reset();
    } catch (const std::exception&) {
        errmsg(this, "clear");
    }
}

// Objects are deleted only when the array owns them; otherwise just the pointers are dropped. The
// change is announced last, so an onChanged handler already sees an empty array.
void TgobArray::clearObjects() {
    if (owned)
        for (Tgob*& ob : a) {
            freeObject(ob);
            ob = nullptr;
        }
    a.clear();
    setChanged(true);
}

// Keeps the array length. When the array owns its objects, each slot becomes null, and getItem can
// then ask onGetItem to fill it again. Without ownership the pointers stay as they are.
void TgobArray::clearObjectsButNotArray() {
    if (owned)
        for (Tgob*& ob : a) {
            freeObject(ob);
            ob = nullptr;
        }
    setChanged(true);
}

void TgobArray::setlengthOfArray(int value) {
    // New slots are null, meaning not loaded yet, and a negative length counts as 0.
    a.resize(static_cast<size_t>(std::max(value, 0)), nullptr);
}

// ---- changed flag and access ----

void TgobArray::setChanged(bool value) {
    fchanged = value;
    // The handler runs on every call with true, even if the flag was set before. Clearing the flag
    // is silent.
    if (value && onChanged) onChanged(this);
}

Tgob* TgobArray::getItem(int index) {
    if (index < 0 || index >= getcount()) return nullptr;
    // An empty slot is filled on demand: the handler reads the wanted slot from pendingIndex and
    // is expected to store the object there.
    if (!a[static_cast<size_t>(index)] && onGetItem) {
        pendingIndex = index;
        onGetItem(this);
        // The handler may have changed the array, so the range is tested again and the slot is
        // read afresh instead of keeping a reference from before the call.
        if (index >= getcount()) return nullptr;
    }
    return a[static_cast<size_t>(index)];
}

Tcolumns* TgobArray::getColumns() {
    if (!fcolumns) fcolumns = std::make_unique<Tcolumns>();
    return fcolumns.get();
}

// Replaces the schema only; the value lists of the objects are not touched. The source must be a
// different array, because the columns here are cleared before the source's are read. A source
// without a schema leaves this one empty.
void TgobArray::copyColumns(const TgobArray* source) {
    Tcolumns* cols = getColumns();
    cols->clear();
    if (!source || !source->fcolumns) return;
    // Column by column: the schema's own assign holds no more than maxColumns.
    for (const Tcolumn* from : source->fcolumns->a) {
        Tcolumn* c = cols->Add(from->fttype, from->name);
        c->assign(from);
    }
    cols->setname = source->fcolumns->setname;
}

void TgobArray::inheritColumns(TgobArray* source) {
    // Without this test copyColumns would clear the very columns it is about to copy.
    if (source == this) return;
    copyColumns(source);
}

TKXini* TgobArray::getIni() {
    // The ini is created on first use over a temporary file name, and clear removes that file
    // again.
    if (!fini) fini = std::make_unique<TKXini>(os->tempfilename("ini"));
    return fini.get();
}

// ---- adding objects ----

Tgob* TgobArray::makeAt(int index) {
    // Chooses the slot. With 5 objects, -1 or 5 appends slot 5, 8 grows the array to 9 with slots
    // 5 to 7 null, and 2 replaces the object in slot 2, deleting the old one if the array owns it.
    if (index < 0 || index == getcount()) {
        index = getcount();
        a.push_back(nullptr);
    } else if (index > getcount()) {
        a.resize(static_cast<size_t>(index) + 1, nullptr);
    } else if (owned) {
        freeObject(a[static_cast<size_t>(index)]);
    }
    auto ob = std::make_unique<Tgob>();
    // uid and index start out equal, but only index is renumbered when objects move or are
    // deleted. The object in slot 0 gets uid 0, which findParent and findChildren read as no link.
    ob->uid = static_cast<uint32_t>(index);
    ob->index = static_cast<uint32_t>(index);
    ob->g = this;
    // A new object starts with one value per column, each the column's default, so its list is as
    // long as the schema from the beginning.
    if (fcolumns && fcolumns->getcount() > 0) {
        const std::vector<Tcolumn*>& columns = fcolumns->a;
        ob->fdataList.setValuesOf(columns.size(), [&columns](size_t k) {
            return std::string_view(columns[k]->default_);
        });
    }
    // The unique_ptr keeps the object until the slot holds it, so an exception while it is being
    // filled in does not leak it.
    a[static_cast<size_t>(index)] = ob.get();
    return ob.release();
}

int TgobArray::add() {
    Tgob* ob = makeAt(-1);
    // The handler gets the finished object before the change is announced. The index is read from
    // the object afterwards, so the object has to outlive the handler.
    if (onAdd) onAdd(ob);
    setChanged(true);
    return static_cast<int>(ob->index);
}

int TgobArray::add(int index) {
    Tgob* ob = makeAt(index);
    if (onAdd) onAdd(ob);
    setChanged(true);
    return static_cast<int>(ob->index);
}

int TgobArray::add(int obType, const Txyvalues& xy) {
    Tgob* ob = makeAt(-1);
    ob->setType(obType);
    // The single line becomes the only part of a multi-part shape.
    ob->xy = {xy};
    lineMan()->bounds(ob->x1, ob->y1, ob->x2, ob->y2, xy);
    // The index is taken before onAdd runs, so the result does not depend on what the handler does
    // with the object.
    const int index = static_cast<int>(ob->index);
    if (onAdd) onAdd(ob);
    setChanged(true);
    return index;
}

int TgobArray::addPoint(double x, double y) {
    Tgob* ob = makeAt(-1);
    ob->setType(1);
    ob->xy = {{{x, y}}};
    // The box of a point has no width or height, so it is set directly from the coordinates.
    ob->x1 = ob->x2 = x;
    ob->y1 = ob->y2 = y;
    const int index = static_cast<int>(ob->index);
    if (onAdd) onAdd(ob);
    setChanged(true);
    return index;
}

int TgobArray::add(int obType, const TpolyXyValues& xy) {
    // Index -1 makes makeAt append.
    return add(-1, obType, xy);
}

int TgobArray::add(int index, int obType, const TpolyXyValues& xy) {
    Tgob* ob = makeAt(index);
    ob->setType(obType);
    ob->xy = xy;
    lineMan()->bounds(ob->x1, ob->y1, ob->x2, ob->y2, xy);
    index = static_cast<int>(ob->index);
    if (onAdd) onAdd(ob);
    setChanged(true);
    return index;
}

int TgobArray::add(int index, int obType, TpolyXyValues&& xy) {
    Tgob* ob = makeAt(index);
    ob->setType(obType);
    ob->xy = std::move(xy);
    // The bounds are taken from the object's own points, because xy has been moved from and its
    // content can no longer be relied on.
    lineMan()->bounds(ob->x1, ob->y1, ob->x2, ob->y2, ob->xy);
    index = static_cast<int>(ob->index);
    if (onAdd) onAdd(ob);
    setChanged(true);
    return index;
}

int TgobArray::add(Tgob* g) {
    // Ownership is one flag for the whole array, not for each object. Once an outside object is
    // added, clear, delete_ and makeAt stop deleting any object held here.
    owned = false;
    const int index = getcount();
    a.push_back(g);
    if (g) {
        g->index = static_cast<uint32_t>(index);
        g->uid = static_cast<uint32_t>(index);
        // The back pointer is redirected only with parentOwned set; otherwise the object keeps
        // pointing to the array it came from.
        if (parentOwned) g->g = this;
    }
    setChanged(true);
    return index;
}

int TgobArray::add(Tgob* g, int index) {
    owned = false;
    if (index < 0 || index >= getcount()) return -1;
    // Only the slot changes: the index and uid of g stay as they were, and no change is announced.
    a[static_cast<size_t>(index)] = g;
    return index;
}

int TgobArray::insert(int index) {
    index = std::clamp(index, 0, getcount());
    // A null slot is opened first, so makeAt finds an existing empty slot and fills it without
    // deleting a neighbour. Every object behind it moves up by one and is renumbered before that.
    a.insert(a.begin() + index, nullptr);
    for (int i = index + 1; i < getcount(); ++i)
        if (Tgob* ob = a[static_cast<size_t>(i)]) ob->index = static_cast<uint32_t>(i);
    makeAt(index);
    return index;
}

// ---- removing and reordering ----

bool TgobArray::delete_(int index) {
    if (index < 0 || index >= getcount()) return false;
    Tgob* ob = a[static_cast<size_t>(index)];
    if (ob && owned) {
        // onDelete is called only for owned objects and before the deletion, so the handler can
        // still read the object and finds its slot in pendingIndex.
        pendingIndex = index;
        if (onDelete) onDelete(ob);
        freeObject(ob);
    }
    a.erase(a.begin() + index);
    // Objects behind the gap move down by one. After deleting slot 2 of 5, the objects with index
    // 3 and 4 get 2 and 3; their uids stay.
    for (int i = index; i < getcount(); ++i)
        if (Tgob* o = a[static_cast<size_t>(i)]) o->index = static_cast<uint32_t>(i);
    setChanged(true);
    return true;
}

void TgobArray::Exchange(int index1, int index2) {
    if (index1 < 0 || index2 < 0 || index1 >= getcount() || index2 >= getcount()) return;
    std::swap(a[static_cast<size_t>(index1)], a[static_cast<size_t>(index2)]);
    setChanged(true);
}

void TgobArray::MoveItem(int fromIndex, int toIndex) {
    if (fromIndex == toIndex || fromIndex < 0 || toIndex < 0 || fromIndex >= getcount() ||
        toIndex >= getcount())
        return;
    Tgob* ob = a[static_cast<size_t>(fromIndex)];
    a.erase(a.begin() + fromIndex);
    // toIndex is the final position, counted after the removal. Moving 0 to 2 in A B C D leaves B
    // C D and then gives B C A D, so only slots 0 to 2 need renumbering.
    a.insert(a.begin() + toIndex, ob);
    for (int i = std::min(fromIndex, toIndex); i <= std::max(fromIndex, toIndex); ++i)
        if (Tgob* o = a[static_cast<size_t>(i)]) o->index = static_cast<uint32_t>(i);
    setChanged(true);
}

int TgobArray::Bringtotop(int index) {
    // The last slot is the top. For an empty array this is -1, which MoveItem refuses and which is
    // returned.
    const int top = getcount() - 1;
    MoveItem(index, top);
    return top;
}

int TgobArray::SendToBack(int index) {
    MoveItem(index, 0);
    return 0;
}

int TgobArray::UpOne(int index) {
    MoveItem(index, index + 1);
    return index + 1;
}

int TgobArray::BackOne(int index) {
    MoveItem(index, index - 1);
    return index - 1;
}

// ---- columns ----

void TgobArray::fitLists(int n) {
    // Brings each object's list to n values, so that a following Add lands exactly at position n.
    for (Tgob* ob : a) {
        if (ob) ob->fdataList.setCount(n);
    }
}

int TgobArray::addColumn(const std::string& name, const std::string& def, int ftType) {
    return addColumn(name, def, ftType, 2);
}

int TgobArray::addColumn(const std::string& name, const std::string& def, int ftType, int decplaces) {
    Tcolumns* cols = getColumns();
    const int before = cols->getcount();
    Tcolumn* c = cols->Add(ftType, name);
    c->decplaces = decplaces;
    c->default_ = def;
    // Lists are brought to the old column count before the default is added. With 3 columns, an
    // object holding 1 value is first set to 3, so the default lands at position 3, the index of
    // the new column.
    fitLists(before);
    for (Tgob* ob : a)
        if (ob) ob->fdataList.Add(def);
    setChanged(true);
    return before;
}

void TgobArray::insertColumn(int index, const std::string& name, const std::string& def, int ftType) {
    insertColumn(index, name, def, ftType, 2);
}

void TgobArray::insertColumn(int index, const std::string& name, const std::string& def, int ftType,
                             int decplaces) {
    Tcolumns* cols = getColumns();
    // An index outside the schema means append; the column count itself falls in this case too.
    if (index < 0 || index >= cols->getcount()) {
        addColumn(name, def, ftType, decplaces);
        return;
    }
    Tcolumn* c = cols->Insert(index, ftType);
    c->name = name;
    c->decplaces = decplaces;
    c->default_ = def;
    const int n = cols->getcount();
    // n already includes the new column, so lists are fitted to n - 1, the default goes to the end
    // and is then moved into place. Inserting at 1 into 3 columns gives n = 4: the value is added
    // at 3 and moved to 1.
    fitLists(n - 1);
    for (Tgob* ob : a) {
        if (!ob) continue;
        ob->fdataList.Add(def);
        ob->fdataList.Move(n - 1, index);
    }
    setChanged(true);
}

void TgobArray::DeleteColumn(int index) {
    Tcolumns* cols = getColumns();
    if (index < 0 || index >= cols->getcount()) return;
    cols->Delete(index);
    for (Tgob* ob : a)
        if (ob && index < ob->fdataList.Count()) ob->fdataList.Delete(index);
    setChanged(true);
}

void TgobArray::DeleteColumns(const TiList& cols) {
    if (cols.empty()) return;
    TiList order = cols;
    // Deleting from the highest index down keeps the remaining indices valid, and removing
    // duplicates keeps a repeated index from deleting the next column as well. {1, 3, 1} becomes
    // 3, 1; deleting 1 first would have shifted column 3 to 2.
    std::sort(order.begin(), order.end(), std::greater<>());
    order.erase(std::unique(order.begin(), order.end()), order.end());
    for (Tgob* ob : a) {
        if (!ob) continue;
        for (int i : order)
            if (i >= 0 && i < ob->fdataList.Count()) ob->fdataList.Delete(i);
    }
    Tcolumns* schema = getColumns();
    for (int i : order)
        if (i >= 0 && i < schema->getcount()) schema->Delete(i);
    setChanged(true);
}

void TgobArray::DeleteAllColumns() {
    getColumns()->clear();
    for (Tgob* ob : a)
        if (ob) ob->fdataList.Clear();
    setChanged(true);
}

void TgobArray::swapColumns(int indexA, int indexB) {
    Tcolumns* cols = getColumns();
    if (indexA < 0 || indexB < 0 || indexA >= cols->getcount() || indexB >= cols->getcount()) return;
    cols->Swap(indexA, indexB);
    const int last = std::max(indexA, indexB);
    for (Tgob* ob : a) {
        if (!ob) continue;
        // A short list is lengthened until both positions exist. Swapping 1 and 4 in a list of 2
        // values first sets it to 5.
        if (ob->fdataList.Count() <= last) ob->fdataList.setCount(last + 1);
        ob->fdataList.Exchange(indexA, indexB);
    }
    setChanged(true);
}

// ---- bounds ----

void TgobArray::updateBounds() {
    updateBounds(false);
}

void TgobArray::updateBounds(bool excludeNegative) {
    if (ignoreUpdateBounds) return;
    x1 = y1 = x2 = y2 = 0;
    // Empty slots are removed for good, so the loop may dereference every pointer. Slot numbers
    // noted before this call may no longer fit afterwards.
    a.erase(std::remove(a.begin(), a.end(), nullptr), a.end());
    bool first = true;
    for (int i = getcount() - 1; i >= 0; --i) {
        const Tgob& ob = *a[static_cast<size_t>(i)];
        if (!hasPoints(ob)) continue;
        // A box that is not a number counts.
        if (excludeNegative && (ob.x1 <= 0 || ob.y1 <= 0)) continue;
        // The first box that counts is taken whole. Comparing against the initial zeros would
        // stretch the bounds to the origin. If no object counts, the bounds stay 0.
        if (first) {
            x1 = ob.x1;
            y1 = ob.y1;
            x2 = ob.x2;
            y2 = ob.y2;
            first = false;
            continue;
        }
        if (ob.x1 < x1) x1 = ob.x1;
        if (ob.y1 < y1) y1 = ob.y1;
        if (ob.x2 > x2) x2 = ob.x2;
        if (ob.y2 > y2) y2 = ob.y2;
    }
}

void TgobArray::repairBounds() {
    // The object boxes come first because the array's bounds are built from them.
    for (Tgob* ob : a)
        if (ob) ob->updateBounds();
    updateBounds();
}

// ---- search and links ----

int TgobArray::FindFromDataValue(int col, const std::string& value) const {
    // The negative numbers -10, -4 and -2 select object properties instead of data columns; other
    // negative numbers find nothing.
    if (col != -10 && col != -4 && col != -2 && col < 0) return -1;
    for (int i = 0; i < getcount(); ++i) {
        const Tgob* ob = a[static_cast<size_t>(i)];
        if (!ob) continue;
        bool match = false;
        switch (col) {
        case -10:
            match = ob->fcaption == value;
            break;
        case -4:
            match = ob->fid == value;
            break;
        case -2:
            // The number is compared as text, so "7" finds style 7 but "07" does not.
            match = IntToStr(ob->styleNumber) == value;
            break;
        default:
            // An object whose list is too short for the column does not match, not even when an
            // empty value is sought.
            match = col >= 0 && col < ob->fdataList.Count() && ob->fdataList.view(col) == value;
            break;
        }
        if (match) return i;
    }
    return -1;
}

int TgobArray::FindFromDataValue(const std::string& key, const std::string& value) const {
    const int col = gobColIndex(this, key);
    // The result is tested against noColumn and not for being negative, because negative columns
    // such as -10 are valid.
    return col == noColumn ? -1 : FindFromDataValue(col, value);
}

int TgobArray::findParent(const Tgob* g) const {
    // A parentuid of 0 means no parent. The search skips g itself, so an object naming its own uid
    // is not its own parent.
    if (!g || g->parentuid == 0) return -1;
    for (int i = 0; i < getcount(); ++i) {
        const Tgob* ob = a[static_cast<size_t>(i)];
        if (ob && ob != g && ob->uid == g->parentuid) return i;
    }
    return -1;
}

bool TgobArray::findChildren(const Tgob* g, TiList& list) const {
    // The list is emptied before the checks, so it holds no old entries when the result is false.
    list.clear();
    if (!g || g->uid == 0) return false;
    for (int i = 0; i < getcount(); ++i) {
        const Tgob* ob = a[static_cast<size_t>(i)];
        if (ob && ob != g && ob->parentuid == g->uid) list.push_back(i);
    }
    return !list.empty();
}

int TgobArray::IndexOf(const Tgob* g) const {
    return IndexOf(g, getcount());
}

int TgobArray::IndexOf(const Tgob* g, int max) const {
    // Only the first max slots are searched, and a max beyond the array is cut to its length.
    const int n = std::min(max, getcount());
    for (int i = 0; i < n; ++i)
        if (a[static_cast<size_t>(i)] == g) return i;
    return -1;
}

int TgobArray::IndexOf(int uid) const {
    // The test must precede the cast, which would turn -1 into 4294967295, a possible uid.
    if (uid < 0) return -1;
    for (int i = 0; i < getcount(); ++i) {
        const Tgob* ob = a[static_cast<size_t>(i)];
        if (ob && ob->uid == static_cast<uint32_t>(uid)) return i;
    }
    return -1;
}

void TgobArray::ChangeArea(int index) {
    if (index < 0 || index >= getcount()) return;
    Tgob* ob = a[static_cast<size_t>(index)];
    if (!ob) return;
    ob->farea = 0;
    if (onChangeArea) onChangeArea(ob);
}

// ---- copying ----

template <class Pick> void TgobArray::copyPicked(TgobArray* source, Pick pick, bool recomputeBounds) {
    // Copying an array onto itself would lose everything, since clear runs before the source is
    // read.
    if (!source || source == this) return;
    clear();
    // The schema has to be in place before the objects, because makeAt gives each new object its
    // defaults from it.
    copyColumns(source);
    const int n = source->getcount();
    for (int i = 0; i < n; ++i) {
        // getItem is used instead of reading the slot directly, so objects the source loads on
        // demand are loaded for the copy.
        const Tgob* from = source->getItem(i);
        if (from && pick(i, *from)) makeAt(-1)->assign(from);
    }
    if (recomputeBounds) {
        updateBounds();
    } else {
        // A full copy can take over the source's bounds; a partial one computes its own.
        x1 = source->x1;
        y1 = source->y1;
        x2 = source->x2;
        y2 = source->y2;
    }
    projectionDef = source->projectionDef;
    highestDataId = source->highestDataId;
    version = source->version;
}

void TgobArray::copy(TgobArray* source) {
    copy(source, false);
}

void TgobArray::copy(TgobArray* source, bool selectionOnly) {
    // State 4 marks a selected object. The last argument repeats selectionOnly because only a
    // selection needs new bounds.
    copyPicked(
        source, [selectionOnly](int, const Tgob& ob) { return !selectionOnly || ob.state == 4; },
        selectionOnly);
}

void TgobArray::copy(TgobArray* source, const TiList& idList) {
    // The indices asked for, marked once: a search of the list for every object made the copy
    // cost the product of the two counts.
    std::vector<bool> wanted(source ? static_cast<size_t>(source->getcount()) : 0, false);
    // Indices out of range are ignored, and order and repeats have no effect: {4, 1, 1} copies
    // object 1 and then object 4.
    for (const int i : idList)
        if (i >= 0 && static_cast<size_t>(i) < wanted.size()) wanted[static_cast<size_t>(i)] = true;
    copyPicked(
        source,
        [&wanted](int i, const Tgob&) {
            return static_cast<size_t>(i) < wanted.size() && wanted[static_cast<size_t>(i)];
        },
        true);
}

void TgobArray::copy(TgobArray* source, const bSet& obTypes) {
    copyPicked(
        source, [&obTypes](int, const Tgob& ob) { return inTypes(obTypes, ob.fobtype); }, true);
}

void TgobArray::append(TgobArray* source, bool appendData, bool selectionOnly) {
    if (!source) return;
    Tcolumns* mine = getColumns();
    const Tcolumns* theirs = source->fcolumns.get();
    if (appendData && theirs)
        for (const Tcolumn* from : theirs->a)
            if (mine->indexOf(from->name) < 0) mine->Add(from->fttype, from->name)->assign(from);
    // The source column each column here takes its values from, by name.
    TiList fromColumn;
    // For example, with columns name and pop here and pop and id in the source, the map is -1, 0.
    // With appendData, id is added here first and the map becomes -1, 0, 1.
    for (int k = 0; k < mine->getcount(); ++k)
        fromColumn.push_back(theirs ? theirs->indexOf(mine->getName(k)) : -1);
    // The count is fixed before the loop, so appending an array to itself copies the objects it
    // had at the start and then stops.
    const int n = source->getcount();
    for (int i = 0; i < n; ++i) {
        Tgob* from = source->getItem(i);
        if (!from || (selectionOnly && from->state != 4)) continue;
        Tgob* ob = makeAt(-1);
        ob->assign(from);
        // Each appended object gets a new dataid, set after assign so that no value from the
        // source remains.
        ++highestDataId;
        ob->dataid = highestDataId;
        std::vector<std::string> row;
        row.reserve(fromColumn.size());
        // The row is rebuilt in the column order of this array, which may differ from the
        // source's. Columns the source lacks get an empty value.
        for (int col : fromColumn) {
            std::string value;
            if (col >= 0 && theirs->getitem(col)->fttype == ft_double) {
                // Reals cross as numbers: the locale's text form would not read back where the
                // decimal separator is a comma.
                std::string raw = col < from->fdataList.Count() ? from->fdataList.Strings(col) : "";
                // One pair of enclosing quotes is removed before the number is read. The length
                // test keeps a single quote character from counting as both ends.
                if (raw.size() >= 2 && raw.front() == '"' && raw.back() == '"')
                    raw = raw.substr(1, raw.size() - 2);
                // An empty value is carried over as the number 0, formatted with the decimal
                // places of the source column.
                value = os->DoubleToStrUK(raw.empty() ? 0 : os->StrToDoubleUK(raw),
                                          theirs->getitem(col)->decplaces);
            } else if (col >= 0) {
                value = from->getcol(col);
            }
            row.push_back(storedValue(value));
        }
        // The row replaces whatever list assign left, giving one value for each column here.
        ob->fdataList.setValues(row.data(), row.size());
    }
    updateBounds();
    setChanged(true);
}

// ---- attachments ----

TStringList* TgobArray::attachmentList(int index) const {
    // A negative index stands for the files of the array itself. Null is returned for a bad index,
    // an empty slot or an object without attachments, so callers must test for it.
    if (index < 0) return fileList.get();
    if (index >= getcount() || !a[static_cast<size_t>(index)]) return nullptr;
    return a[static_cast<size_t>(index)]->attachments.get();
}

int TgobArray::FindFile(int index, const std::string& filename) const {
    const TStringList* list = attachmentList(index);
    if (!list) return -1;
    for (int i = 0; i < list->Count(); ++i) {
        const auto* rec = static_cast<const TfileImage*>(list->Objects(i));
        // The match is on the exact original name; the string stored in the list is the path of
        // the copy.
        if (rec && rec->original == filename) return i;
    }
    return -1;
}

std::string TgobArray::FindOrAddFile(int index, const std::string& filename, bool updateIfExists) {
    const int found = FindFile(index, filename);
    if (found >= 0) {
        TStringList* list = attachmentList(index);
        const std::string copy = list->Strings(found);
        if (updateIfExists) {
            // The existing copy is overwritten in place, so paths handed out earlier stay valid.
            os->copyfile(filename, copy);
            static_cast<TfileImage*>(list->Objects(found))->size = os->getfilesize(filename);
        }
        return copy;
    }
    TStringList* list = fileList.get();
    if (index >= 0) {
        // A bad index or empty slot returns an empty path before any temporary file is made.
        if (index >= getcount() || !a[static_cast<size_t>(index)]) return "";
        Tgob* ob = a[static_cast<size_t>(index)];
        // An object gets its attachment list only with its first file, which is why attachmentList
        // may return null.
        if (!ob->attachments) ob->attachments = std::make_unique<TStringList>(true);
        list = ob->attachments.get();
    }
    auto rec = std::make_unique<TfileImage>();
    rec->original = filename;
    rec->size = os->getfilesize(filename);
    // The copy gets a temporary name but keeps the extension of the original.
    const std::string copy = os->tempfilename(os->ExtractFileExt(filename));
    // A failed copy is logged by copyfile; the entry stands all the same.
    os->copyfile(filename, copy);
    list->AddObject(copy, rec.release());
    setChanged(true);
    return copy;
}

void TgobArray::deleteAttachment(int index, const std::string& filename) {
    const int found = FindFile(index, filename);
    if (found < 0) return;
    // The list cannot be null here, since FindFile has just found an entry in it.
    attachmentList(index)->Delete(found);
    setChanged(true);
}

bool TgobArray::ListAttachments(int index, TStrings* list) {
    if (!list) return false;
    list->Clear();
    // The caller gets the original file names, not the paths of the copies, and an empty list if
    // there are no attachments.
    if (const TStringList* own = attachmentList(index))
        for (int i = 0; i < own->Count(); ++i)
            if (const auto* rec = static_cast<const TfileImage*>(own->Objects(i))) list->Add(rec->original);
    return list->Count() > 0;
}

// ---- label seed ----

void TgobArray::getseed(Tgob* g) {
    // A seed is computed once; seedx alone tells whether that has happened.
    if (!g || g->seedx != seedNotComputed) return;
    // Without points the marker stays, so a later call tries again once the object has some.
    if (g->xy.empty() || g->xy[0].empty()) return;
    switch (g->fobtype) {
    case 1:
    case 20:
        g->seedx = g->xy[0][0].x;
        g->seedy = g->xy[0][0].y;
        break;
    case 2: {
        double x = 0, y = 0, dx = 0, dy = 0;
        // The seed lies on the first part of the line, at the position given by tipx.
        lineMan()->LinePercentPoint(x, y, dx, dy, g->xy[0], g->tipx);
        g->seedx = x;
        g->seedy = y;
        // The direction is kept on the array and not on the object. It belongs to the last line
        // computed here, and a call that finds the seed already set does not refresh it.
        lastDx = dx;
        lastDy = dy;
        break;
    }
    case 6: {
        double x = 0, y = 0;
        // If no point is found the seed stays marked as not computed, and the next call repeats
        // the search.
        if (lineMan()->seedPoint(x, y, g->xy)) {
            g->seedx = x;
            g->seedy = y;
        }
        break;
    }
    default:
        break;
    }
}
