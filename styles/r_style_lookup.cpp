// The manager's style lookups in a style set, single properties of a definition, editing, lists of
// styles and the checks of based-on chains against cycles.
#include "r_style_internal.h"

#include <algorithm>

using namespace r_style_internal;

namespace {

std::string readS(const TStrings* lines, const std::string& key) {
    return os ? os->ReadS(lines, key, "") : std::string();
}

// The style a based-on reference names: a global id, or a uid written as a number.
const Tstylerec* basedOnStyle(const Tstylesetrec* ssr, const std::string& ref) {
    int i = 0;
    if (!os || !os->StrToInt(ref, i)) i = 0;
    return ssr->getrec(ssr->IndexOf(static_cast<uint32_t>(i)));
}

// Walks the based-on chain from the reference ref: false when it reaches the style target (basing
// target on the chain's first style would make a cycle through it), reaches a reference to no style
// when missingEnds is false, or does not end within the set's size (a cycle that target is not
// part of); true when it ends on an empty reference or "none".
bool chainEnds(const Tstylesetrec* ssr, const Tstylerec* target, std::string ref, bool missingEnds) {
    for (int steps = 0; steps <= ssr->count(); ++steps) {
        if (ref.empty() || ref == "none") return true;
        const Tstylerec* r = basedOnStyle(ssr, ref);
        if (!r) return missingEnds;
        if (r == target) return false;
        ref = readS(r->a.get(), "based on");
    }
    return false;
}

} // namespace

// ---- TstyleMan: style lookup ----

std::string TstyleMan::getProperty(const Tstyledef* sd, const std::string& key) const {
    if (sd)
        for (const TStringList* lines : {sd->modifiers.get(), sd->thisdef.get(), sd->basedondef.get()}) {
            const int i = lines->IndexOfName(key);
            if (i >= 0) return lines->ValueFromIndex(i);
        }
    return defProp(key);
}

bool TstyleMan::styleExists(const Tstylesetrec* ssr, int obtype, const std::string& name) const {
    if (!ssr) return false;
    for (int i = 0; i < ssr->count(); ++i) {
        const Tstylerec* r = ssr->getrec(i);
        if (r->uid == name && r->obType == obtype) return true;
    }
    return false;
}

bool TstyleMan::getStyle(Tstylesetrec* ssr, const std::string& name, int obtype, Tstyledef* sd) {
    return ssr && ssr->getStyleDef(sd, obtype, name);
}

bool TstyleMan::getStyle(Tstylesetrec* ssr, const std::string& name, int obtype, Tstyledef* sd,
                         const TStrings* modifiers) {
    return ssr && ssr->getStyleDef(sd, obtype, name, modifiers);
}

bool TstyleMan::getStyle(Tstylesetrec* ssr, const std::string& name, int obtype, Tstyledef* sd,
                         const TStrings* /*modifiers*/, bool /*allownew*/) {
    return ssr && ssr->getStyleDef(sd, obtype, name, true);
}

bool TstyleMan::getStyle(Tstylesetrec* ssr, const std::string& name, Tstyledef* sd, const TStrings* modifiers,
                         int obtype, bool allownew) {
    if (!ssr) return false;
    return allownew ? ssr->getStyleDef(sd, obtype, name, true) : ssr->getStyleDef(sd, obtype, name, modifiers);
}

bool TstyleMan::getStyle(Tstylesetrec* ssr, const std::string& uid, Tstyledef* sd) {
    // The style of that uid itself: its name may be another style's, or none.
    return ssr && ssr->getStyleDef(sd, ssr->IndexOfUid(uid), nullptr);
}

void TstyleMan::quickGetStyle(Tstylesetrec* ssr, const std::string& name, int obType, Tstyledef* sd) {
    if (ssr) ssr->getStyleDef(sd, obType, name);
}

void TstyleMan::quickGetStyle(Tstylesetrec* ssr, int id, Tstyledef* sd) {
    if (!ssr || !sd) return;
    const int i = ssr->IndexOfUid(std::to_string(id));
    if (i >= 0)
        ssr->getStyleDef(sd, i, nullptr);
    else if (ssr->count() > 0)
        ssr->getStyleDef(sd, 0, nullptr);
    else
        sd->clear();
}

void TstyleMan::getDefaultStyle(int obType, Tstyledef* sd) {
    if (!sd) return;
    sd->clear();
    // The type as a property, so that a point gets its symbol part; nothing else is read, so the
    // definition holds the defaults alone (rebuilding it from a set would look for a style without
    // a name).
    const bool values = sd->storeValues, modified = sd->storeModifiedValues;
    sd->storeValues = sd->storeModifiedValues = false;
    const TNotifyEvent handler = sd->onChanged;
    sd->onChanged = nullptr;
    sd->setProperty("type", ObjectName(obType));
    sd->obType = obType;
    sd->onChanged = handler;
    sd->storeValues = values;
    sd->storeModifiedValues = modified;
}

int TstyleMan::GetPriority(Tstylesetrec* ssr, const std::string& name, int obtype) {
    Tstyledef sd;
    if (!getStyle(ssr, name, obtype, &sd)) return 0;
    return os ? os->StrToInt(getProperty(&sd, "priority")) : 0;
}

// ---- TstyleMan: editing ----

void TstyleMan::setProperty(Tstylesetrec* ssr, const std::string& uid, const std::string& key,
                            const std::string& value) {
    if (!ssr || !os) return;
    if (Tstylerec* r = ssr->getrec(ssr->IndexOfUid(uid)))
        os->WriteS(r->a.get(), key, storedValue(key, value));
}

void TstyleMan::setProperty(Tstylesetrec* ssr, int obtype, const std::string& name, const std::string& key,
                            const std::string& value) {
    if (!ssr || !os) return;
    if (Tstylerec* r = ssr->getrec(ssr->IndexOf(obtype, name)))
        os->WriteS(r->a.get(), key, storedValue(key, value));
}

bool TstyleMan::RenameStyle(Tstylesetrec* ssr, int obtype, const std::string& oldname, const std::string& newname) {
    if (!ssr || !os || ssr->IndexOf(obtype, newname) >= 0) return false;
    Tstylerec* r = ssr->getrec(ssr->IndexOf(obtype, oldname));
    if (!r) return false;
    os->WriteS(r->a.get(), "name", newname);
    for (int i = 0; i < ssr->count(); ++i) {
        Tstylerec* other = ssr->getrec(i);
        if (other->obType == obtype && readS(other->a.get(), "based on") == oldname)
            os->WriteS(other->a.get(), "based on", newname);
    }
    return true;
}

void TstyleMan::deleteStyle(Tstylesetrec* ssr, int obtype, const std::string& name) {
    if (!ssr) return;
    const int i = ssr->IndexOf(obtype, name);
    if (i >= 0) ssr->Delete(i);
}

// ---- TstyleMan: lists ----

void TstyleMan::getStyleList(const Tstylesetrec* ssr, TStrings* list) {
    if (!ssr || !list) return;
    list->BeginUpdate();
    list->Clear();
    for (int i = 0; i < ssr->count(); ++i) {
        const Tstylerec* r = ssr->getrec(i);
        list->AddId(readS(r->a.get(), "name"), r->obType);
    }
    list->EndUpdate();
}

void TstyleMan::getStyleList(const Tstylesetrec* ssr, TStrings* list, const std::string& /*filter*/) {
    getStyleList(ssr, list);
}

void TstyleMan::getTypeList(int obType, const Tstylesetrec* ssr, TStrings* list) {
    bSet types;
    if (obType >= 0 && obType <= 255) types.set(static_cast<size_t>(obType));
    getTypeList(types, ssr, list);
}

void TstyleMan::getTypeList(const bSet& obTypes, const Tstylesetrec* ssr, TStrings* list) {
    if (!list) return;
    list->BeginUpdate();
    list->Clear();
    if (ssr)
        for (int i = 0; i < ssr->count(); ++i) {
            Tstylerec* r = ssr->getrec(i);
            if (r->obType >= 0 && r->obType <= 255 && obTypes.test(static_cast<size_t>(r->obType)))
                list->AddObject(r->uid, r);
        }
    list->EndUpdate();
}

void TstyleMan::getAllowableBasedOn(const Tstylesetrec* ssr, const std::string& uid, TStrings* list) {
    if (!list) return;
    list->BeginUpdate();
    list->Clear();
    const Tstylerec* target = ssr ? ssr->getrec(ssr->IndexOfUid(uid)) : nullptr;
    if (target)
        for (int i = 0; i < ssr->count(); ++i) {
            Tstylerec* r = ssr->getrec(i);
            if (r == target || r->obType != target->obType) continue;
            // A chain that runs into a missing style ends there, as resolving it does.
            if (chainEnds(ssr, target, readS(r->a.get(), "based on"), true)) list->AddObject(r->uid, r);
        }
    list->EndUpdate();
}

bool TstyleMan::CanBeBasedOn(const Tstylesetrec* ssr, int /*obtype*/, const std::string& listId,
                             const std::string& basedon) const {
    if (!ssr || basedon == listId) return false;
    const Tstylerec* target = ssr->getrec(ssr->IndexOfUid(listId));
    if (!target) return false;
    return chainEnds(ssr, target, basedon, false);
}
