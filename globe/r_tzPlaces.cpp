/*
 * Builds the tree of places from the database rows and passes a chosen one to its owner. The
 * constructor makes one record per row, each owned by the list a and pointed to by its tree node.
 * doSelect remembers the chosen node in lastSel and arms the button; doClick reads the record back
 * from that node and hands it out.
 */
#include "r_tzPlaces.h"

#include "comctrls.h"
#include "r_edit.h"
#include "tn_sqlite.h"
#include "winapi.h"

#include <algorithm>

namespace {
constexpr const char* plainCaption = "Add location";
} // namespace

TtzPlaces::TtzPlaces(TComponent* aowner, TliteDb2* citiesDb) : TKXcontrol(aowner) {
    but = new r_edit::Tbutton(this);
    but->setParent(this);
    but->autoSize = false;
    but->setCaption(plainCaption);
    but->setEnabled(false);
    but->onClick = [this](TObject* sender) { doClick(sender); };

    tv = new TTreeView(this);
    tv->setParent(this);
    tv->ShowLines = true;
    tv->ReadOnly = true;
    tv->RowSelect = true;

    if (citiesDb && citiesDb->valid()) {
        std::vector<TplaceRow> rows = readPlaces(*citiesDb);
        if (rows.empty()) {
            std::string why = citiesDb->errorText.empty() ? "its table places holds no rows" : citiesDb->errorText;
            std::replace(why.begin(), why.end(), '\r', ' ');
            ::log(citiesDb->database() + ": no predefined places: " + why);
        }
        TTreeNodes* nodes = tv->Items();
        nodes->BeginUpdate();
        a.reserve(rows.size());
        std::string lastCode;
        TTreeNode* group = nullptr;
        for (TplaceRow& row : rows) {
            auto rec = std::make_unique<TplaceRec>();
            rec->tzCode = std::move(row.code);
            rec->Long = row.lon;
            rec->lat = row.lat;
            // Only the row before is compared, so the rows of one code must follow each other: the
            // codes A, A, B, A make three groups, the last A starting a new one.
            if (!group || rec->tzCode != lastCode) {
                // The node holds a bare pointer; the record stays at its address when the
                // unique_ptr moves into the list.
                rec->tn = nodes->AddObject(nullptr, row.name, rec.get());
                group = rec->tn;
                lastCode = rec->tzCode;
            } else {
                rec->tn = nodes->AddChildObject(group, row.name, rec.get());
            }
            a.push_back(std::move(rec));
        }
        nodes->EndUpdate();
    }
    // Cleared before OnChange is set, so this change of selection cannot arm the button.
    tv->setSelected(nullptr);
    // A node chosen by the keys (arrows, Home, End, typing) arms the button as a click does, and
    // Enter then adds it as the button does.
    tv->OnChange = [this](TObject* sender, TTreeNode*) { doSelect(sender); };
    tv->OnKeyDown = [this](TObject*, uint16_t& key, TShiftState) {
        if (key != VK_RETURN || !but->Enabled()) return;
        key = 0;
        doClick(but);
    };
    OnResize = [this](TObject* sender) { doresize(sender); };
}

TtzPlaces::~TtzPlaces() {
    // The handlers capture this and reach the records, so they are taken off before the records
    // are freed.
    OnResize = nullptr;
    if (tv) {
        tv->OnClick = nullptr;
        tv->OnChange = nullptr;
        tv->OnKeyDown = nullptr;
    }
    if (but) but->onClick = nullptr;
    a.clear();
}

void TtzPlaces::doresize(TObject*) {
    const int bh = but->Height();
    but->setBounds(0, 1, Width(), bh);
    // With a button 25 high in a control 300 high, the tree starts at 26 and is 274 high.
    tv->SetBounds(0, bh + 1, Width(), Height() - bh - 1);
    if (tv->HandleAllocated()) tv->SetFocus();
    tv->setSelected(nullptr);
    tv->OnClick = [this](TObject* sender) { doSelect(sender); };
}

void TtzPlaces::doSelect(TObject*) {
    TTreeNode* node = tv->Selected();
    if (!node || node == lastSel) return;
    lastSel = node;
    but->bold = true;
    but->setCaption(std::string(plainCaption) + ": \"" + node->Text + "\"");
    but->setEnabled(true);
}

void TtzPlaces::doClick(TObject*) {
    if (!onSelect) return;
    if (!lastSel || !lastSel->Data) return;
    onSelect(static_cast<TplaceRec*>(lastSel->Data));
    // The handler may have freed this control; after that no member may be touched.
    if (!isLiveObject(this)) return;
    but->bold = false;
    but->setCaption(plainCaption);
    but->setEnabled(false);
    tv->setSelected(nullptr);
}

void TtzPlaces::Paint() {
    TKXcontrol::Paint();
    TCanvas* cv = Canvas();
    cv->Brush.Color = 0xFFFFFF;
    cv->Brush.Style = bsSolid;
    cv->FillRect(ClientRect());
}
