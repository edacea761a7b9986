#include "r_Data.h"

#include "r_base.h"
#include "r_date.h"
#include "sysutils.h"

#include <algorithm>
#include <utility>

namespace {

struct TtypeName {
    int code;
    const char* name;
};

// The names of the field types; two codes share "string" and two "coordinates", and a name read
// back gives the first code listed with it.
constexpr TtypeName typeNames[] = {
    {1, "string"},
    {2, "smallint"},
    {3, "integer"},
    {4, "word"},
    {5, "boolean"},
    {6, "double"},
    {7, "cardinal"},
    {9, "date"},
    {10, "time"},
    {11, "datetime"},
    {15, "blob"},
    {16, "memo"},
    {17, "image"},
    {19, "multi-line string"},
    {21, "coordinate"},
    {24, "string"},
    {26, "linear dimension"},
    {27, "area"},
    {28, "paper dimension"},
    {29, "notes"},
    {51, "colour"},
    {52, "percent"},
    {54, "filename"},
    {59, "long-lat"},
    {61, "coordinates"},
    {62, "jpeg image"},
    {66, "fuzzy"},
    {67, "coordinates"},
    {69, "filepath"},
    {101, "group"},
};

int toInt(const std::string& s) {
    int v = 0;
    return TryStrToInt(Trim(s), v) ? v : 0;
}

// The key of a key=value item, the rest left in item; the environment object's token rules when it
// exists (a schema may be read before it is made).
std::string nextKey(std::string& item) {
    if (os) return os->GetnextEx(item, U'=');
    const auto eq = item.find('=');
    const std::string key = Trim(item.substr(0, eq));
    item = eq == std::string::npos ? std::string() : Trim(item.substr(eq + 1));
    return key;
}

} // namespace

std::string columnTypeName(int ftType) {
    for (const TtypeName& t : typeNames)
        if (t.code == ftType) return t.name;
    return "";
}

int columnTypeFromName(const std::string& word) {
    // File names and paths both read as paths, as stored schemas have them.
    if (word == "filename" || word == "filepath") return ft_filepath;
    for (const TtypeName& t : typeNames)
        if (word == t.name) return t.code;
    return ft_string;
}

// ---- Tcolumn ----

Tcolumn::Tcolumn() {
    clear();
}

Tcolumn::~Tcolumn() {
    clear();
}

void Tcolumn::clear() {
    name = "new";
    fttype = 1;
    decplaces = 2;
    width = 10;
    multiline = false;
    unitname.clear();
    fdisplay.clear();
    default_.clear();
}

void Tcolumn::settype(int Value) {
    fttype = Value;
    switch (Value) {
    case 2:
    case 3:
    case 4:
    case 6:
        default_ = "0";
        break;
    case 9:
        default_ = getDateman()->SQLdatestamp();
        break;
    case 11:
        default_ = getDateman()->SQLtimestamp();
        break;
    default:
        default_.clear();
        break;
    }
    switch (Value) {
    case 1:
        width = 200;
        break;
    case 5:
        width = 50;
        break;
    case 11:
        width = 110;
        break;
    default:
        width = 80;
        break;
    }
}

void Tcolumn::assign(const Tcolumn* source) {
    // settype resets the default and the width before they are copied: from itself that would
    // lose them.
    if (!source || source == this) return;
    name = source->name;
    settype(source->fttype);
    fdisplay = source->fdisplay;
    unitname = source->unitname;
    readOnly = source->readOnly;
    default_ = source->default_;
    decplaces = source->decplaces;
    multiline = source->multiline;
    width = source->width;
    tag = source->tag;
    pickListName = source->pickListName;
    hidden = source->hidden;
    pickList = source->pickList;
}

// ---- Tcolumns ----

Tcolumns::Tcolumns() = default;

Tcolumns::~Tcolumns() {
    setcount(0);
}

void Tcolumns::release(Tcolumn* column) const {
    if (ownsColumns) delete column;
}

void Tcolumns::setcount(int Value) {
    if (Value > maxColumns || Value < 0) Value = 0;
    while (getcount() > Value) {
        release(a.back());
        a.pop_back();
    }
    while (getcount() < Value) {
        Tcolumn* c = nullptr;
        if (ownsColumns) {
            c = new Tcolumn();
            c->columns = this;
        }
        a.push_back(c);
    }
}

TStringList* Tcolumns::getnames() {
    if (!flist) flist = std::make_unique<TStringList>();
    flist->Clear();
    for (const Tcolumn* c : a) flist->AddId(c->name, c->fttype);
    return flist.get();
}

int Tcolumns::indexOf(const std::string& name) const {
    for (int i = 0; i < getcount(); ++i)
        if (a[i] && SameText(a[i]->name, name)) return i;
    return -1;
}

int Tcolumns::indexOf(const Tcolumn* column) const {
    const auto it = std::find(a.begin(), a.end(), column);
    return it == a.end() ? -1 : static_cast<int>(it - a.begin());
}

Tcolumn* Tcolumns::findOrAdd(const std::string& name, int dataType) {
    const int i = indexOf(name);
    return i >= 0 ? a[i] : Add(dataType, name);
}

Tcolumn* Tcolumns::Insert(int index, int dataType) {
    auto* c = new Tcolumn();
    c->columns = this;
    a.insert(a.begin() + index, c);
    c->settype(dataType);
    changedcolumn = index;
    if (onInsert) onInsert(this);
    return c;
}

Tcolumn* Tcolumns::Add(int dataType, const std::string& name) {
    Tcolumn* c = Insert(getcount(), dataType);
    c->name = name;
    return c;
}

Tcolumn* Tcolumns::Add(int dataType) {
    return Insert(getcount(), dataType);
}

Tcolumn* Tcolumns::Add() {
    return Add(ft_string);
}

Tcolumn* Tcolumns::Add(const std::string& columnDef) {
    TStringList items;
    items.setCommaText(columnDef);
    auto* c = new Tcolumn();
    c->columns = this;
    a.push_back(c);
    for (int i = 0; i < items.Count(); ++i) {
        std::string item = items.Strings(i);
        if (item.empty()) continue;
        const std::string key = nextKey(item);
        std::string v = item;
        if (!v.empty() && v.front() == '\'') v = v.size() >= 2 ? v.substr(1, v.size() - 2) : "";
        if (key == "name")
            c->name = v;
        else if (key == "decplaces")
            c->decplaces = toInt(v);
        else if (key == "default")
            c->default_ = v;
        else if (key == "units")
            c->unitname = v;
        else if (key == "width")
            c->width = toInt(v);
        else if (key == "display")
            c->fdisplay = v;
        else if (key == "type")
            c->settype(columnTypeFromName(v));
        else if (key == "multiline")
            c->multiline = os ? os->StrAsBool(v) : (v == "yes" || v == "true" || v == "1");
        else if (key == "picklist name")
            c->pickListName = v;
    }
    return c;
}

int Tcolumns::Add(Tcolumn* column) {
    a.push_back(column);
    return getcount() - 1;
}

void Tcolumns::Delete(int index) {
    changedcolumn = index;
    release(a[index]);
    a.erase(a.begin() + index);
    if (onDelete) onDelete(this);
}

void Tcolumns::Swap(int ia, int ib) {
    std::swap(a[ia], a[ib]);
    changedcolumn = ia;
    swapcolumn = ib;
    if (onSwap) onSwap(this);
}

void Tcolumns::assign(const Tcolumns* source) {
    // No source is a failure, swallowed like the others; a schema is already its own copy.
    if (!source || source == this) return;
    try {
        setcount(source->getcount());
        setname = source->setname;
        for (int i = 0; i < getcount(); ++i) {
            if (ownsColumns)
                a[i]->assign(source->a[i]);
            else
                a[i] = source->a[i];
        }
    } catch (const std::exception&) {
        return;
    }
    if (onInsert) onInsert(this);
}

bool Tcolumns::sameNames(const Tcolumns* source) const {
    if (source->getcount() != getcount()) return false;
    for (int i = 0; i < getcount(); ++i)
        if (a[i]->name != source->a[i]->name) return false;
    return true;
}

void Tcolumns::Merge(const Tcolumns* c) {
    if (sameNames(c)) return;
    for (const Tcolumn* col : c->a) {
        if (indexOf(col->name) >= 0) continue;
        Add(ft_string)->assign(col);
    }
}

int Tcolumns::DBFtype(int ftType) {
    switch (ftType) {
    case 2:
    case 3:
    case 4:
    case 6:
    case 7:
        return 1;
    case 5:
        return 2;
    case 9:
    case 10:
    case 11:
        return 3;
    case 16:
        return 4;
    default:
        return 0;
    }
}

std::string Tcolumns::columnDef(int index) const {
    const Tcolumn* c = a[index];
    TStringList items;
    items.Add("name=" + c->name);
    if (c->fttype != 1) items.Add("type=" + columnTypeName(c->fttype));
    if (c->decplaces != 2) items.Add("decplaces=" + IntToStr(c->decplaces));
    if (!c->default_.empty()) items.Add("default=" + c->default_);
    if (!c->unitname.empty()) items.Add("units=" + c->unitname);
    if (!c->fdisplay.empty()) items.Add("display=" + c->fdisplay);
    if (c->width != 80) items.Add("width=" + IntToStr(c->width));
    if (c->multiline) items.Add("multiline=yes");
    if (!c->pickListName.empty()) items.Add("picklist name=" + c->pickListName);
    return items.CommaText();
}

void Tcolumns::savetoList(TStringList* list) const {
    list->Clear();
    for (int i = 0; i < getcount(); ++i) list->Add(IntToStr(i) + "=" + columnDef(i));
}

void Tcolumns::LoadFromList(const TStringList* list) {
    clear();
    if (!list) return;
    for (int i = 0; i < list->Count(); ++i) {
        const std::string& line = list->Strings(i);
        const auto eq = line.find('=');
        Add(eq == std::string::npos ? std::string() : line.substr(eq + 1));
    }
}

void Tcolumns::saveToIni(TKXini* ini) const {
    if (getcount() == 0) {
        ini->EraseSection("columns");
        return;
    }
    savetoList(ini->getOrCreateSection("columns"));
}

void Tcolumns::loadFromIni(const TKXini* ini) {
    LoadFromList(ini->getSection("columns"));
}
