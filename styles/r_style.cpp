/*
 * Translates between the numeric codes of styles and their words, supplies the default text for
 * dotted property keys such as "fill.hatch.type", and builds and tears down the style manager that
 * owns the drawers and default parts. The word tables feed one array of vocabularies, and the name
 * and code methods look up a row of it. Key defaults come from per-group tables, reached by
 * walking the prefixes of the key, and some are filled in from the manager's own fields. The
 * manager is created on first use through manager(), which the colour hooks call too, and it
 * registers itself in the global styleman while it is being built. The start routine must run
 * before that first use, because it clears the globals without freeing anything, and the stop
 * routine removes the hooks before it releases the manager.
 */
#include "r_style.h"

#include "i_style.h"
#include "r_Data.h"
#include "r_Font.h"
#include "r_RgnMake.h"
#include "r_colour.h"
#include "r_style_internal.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string_view>

// Set by the TstyleMan constructor itself and cleared by its destructor, so it can already be
// non-null while the manager is still under construction. Code that needs a manager to exist goes
// through r_style_internal::manager().
TstyleMan* styleman = nullptr;

// ==== style vocabularies ====

namespace {

// The code is stored beside the word and is not the array index, so entries may be moved, but a
// changed number gives existing codes another meaning. The same holds for the other word tables.
constexpr TstyleWord arrowWords[] = {{0, "none"},        {1, "simple"}, {2, "bubble"}, {3, "arrow"},
                                     {4, "sharp arrow"}, {5, "blob"},   {6, "ring"}};

constexpr TstyleWord arrowPathWords[] = {{0, "straight line"},
                                         {1, "orthogonal line with horizontal arrow"},
                                         {2, "orthogonal line with vertical arrow"},
                                         {3, "curved line with horizontal arrow"},
                                         {4, "curved line with vertical arrow"},
                                         {5, "curved line"},
                                         {6, "orthogonal line"}};

constexpr TstyleWord captionBackWords[] = {
    {0, "none"}, {1, "rectangular panel"}, {2, "round cornered panel"}};

constexpr TstyleWord captionFillWords[] = {
    {0, "none"}, {1, "solid"}, {2, "transparent"}, {3, "with shadow"}, {4, "translucent"}};

// Codes 4 to 9 have no word here; nameOf answers "none" for them through the fallback in the
// vocabulary row.
constexpr TstyleWord captionWords[] = {{0, "none"}, {1, "normal"},   {2, "split circle"}, {3, "road name"},
                                       {10, "id"},  {11, "caption"}, {12, "data"}};

// The numbering has gaps, for example 7, 8 and 15. Such a code is named "default caption", which
// codeOf reads back as 1, so a trip through text does not preserve it.
constexpr TstyleWord captionChoiceWords[] = {{0, "none"},
                                             {1, "default caption"},
                                             {2, "numeric ID"},
                                             {3, "area"},
                                             {4, "line length"},
                                             {5, "default caption + area"},
                                             {6, "numeric id + area"},
                                             {9, "style name"},
                                             {10, "coordinate"},
                                             {11, "Ordnance Survey grid ref (10-figure)"},
                                             {12, "Ordnance Survey grid ref (8-figure)"},
                                             {13, "Ordnance Survey grid ref (6-figure)"},
                                             {14, "Ordnance Survey field number"},
                                             {16, "object type"},
                                             {19, "z"},
                                             {20, "Corvath 3 object ID"},
                                             {21, "data"},
                                             {22, "external data"}};
// Attribute captions name their field after the word ("data.height", "external data 2").
constexpr TstyleWord captionChoicePrefixes[] = {{21, "data"}, {22, "external data"}};

// Line codes start at 19, so 0 is not a line type. Codes 28 and 31 have no entry and are named
// "none", which reads back as 19.
constexpr TstyleWord lineWords[] = {{19, "none"},
                                    {20, "solid"},
                                    {21, "dashed"},
                                    {22, "dots"},
                                    {23, "dot dash"},
                                    {24, "dot dot dash"},
                                    {25, "symbol"},
                                    {26, "zig-zag"},
                                    {27, "wavy"},
                                    {29, "random wavy"},
                                    {30, "custom"},
                                    {32, "arrow"},
                                    {33, "perpendicular arrow"},
                                    {34, "ladder"}};

constexpr TstyleWord alignmentWords[] = {
    {0, "upright"}, {1, "vertical axis follows line"}, {2, "horizontal axis follows line"}};

// Codes 2 to 8 must remain the hatches, since isHatchFill tests that range and not the words.
// Codes 12 to 19 are free, and the constructor's fill list relies on their having no name.
constexpr TstyleWord fillWords[] = {{0, "empty"},
                                    {1, "solid"},
                                    {2, "left hatch"},
                                    {3, "right hatch"},
                                    {4, "diamond hatch"},
                                    {5, "vertical hatch"},
                                    {6, "horizontal hatch"},
                                    {7, "cross hatch"},
                                    {8, "offset horizontal hatch"},
                                    {9, "symbols"},
                                    {10, "dots"},
                                    {11, "bitmap"},
                                    {20, "deciduous"},
                                    {21, "conifer"},
                                    {22, "orchard"},
                                    {23, "mixed woodland"},
                                    {24, "pasture"},
                                    {25, "rocks"},
                                    {26, "marsh"},
                                    {27, "sand"}};

// One table serves both directions: "centre", "left" and "right" sit beside "bottom" and "top", so
// codeOf cannot tell whether a word suits the horizontal or the vertical setting.
constexpr TstyleWord justifyWords[] = {{0, "centre"}, {1, "left"},         {2, "right"},     {100, "bottom"},
                                       {500, "top"},  {1000, "stretched"}, {9999, "default"}};

constexpr TstyleWord lineJustifyWords[] = {
    {0, "no label"},    {1, "horizontal label"},  {2, "label centred on line"}, {3, "label above"},
    {4, "label below"}, {5, "label to the left"}, {6, "label to the right"}};

constexpr TstyleWord textWords[] = {{0, "solid"}, {1, "outline"}, {2, "outline with fill"}};

constexpr TstyleWord endtypeWords[] = {{0, "none"},       {1, "blob"},        {2, "ring"},
                                       {3, "arrow"},      {4, "squat arrow"}, {5, "medium arrow"},
                                       {6, "fine arrow"}, {7, "junction"},    {8, "road junction"},
                                       {9, "roundabout"}, {10, "hammerhead"}, {11, "tail"}};

constexpr TstyleWord anchorWords[] = {
    {0, "none"}, {1, "top left"}, {2, "top right"}, {3, "bottom left"}, {4, "bottom right"}};

// Words are compared letter by letter, spelling included. If an entry were reworded, text holding
// the old word would no longer match and would read as 1, "single line".
constexpr TstyleWord borderWords[] = {
    {0, "none"}, {1, "single line"}, {2, "double line"}, {3, "asymetric double line"}};

constexpr TstyleWord furnitureWords[] = {
    {0, "none"}, {1, "simple text"}, {2, "enhanced metafile"}, {3, "bitmap file"}, {4, "main map"}};

constexpr TstyleWord paperWords[] = {{0, "custom"},       {1, "A4 landscape"}, {2, "A4 portrait"},
                                     {3, "A3 landscape"}, {4, "A3 portrait"},  {5, "A2 landscape"},
                                     {6, "A2 portrait"},  {7, "A1 landscape"}, {8, "A1 portrait"},
                                     {9, "A0 landscape"}, {10, "A0 portrait"}};

// There is no code 0 here; the word "none" belongs to 1000. Code 0 is named with the empty string.
constexpr TstyleWord symbolWords[] = {{1, "solid circle"},
                                      {2, "empty circle"},
                                      {3, "solid square"},
                                      {4, "empty square"},
                                      {5, "solid triangle"},
                                      {6, "empty triangle"},
                                      {7, "solid star"},
                                      {8, "empty star"},
                                      {9, "arrow"},
                                      {10, "narrow arrow 75%"},
                                      {11, "narrow arrow 50%"},
                                      {12, "narrow arrow 25%"},
                                      {13, "arrow head"},
                                      {14, "question mark"},
                                      {15, "font"},
                                      {16, "target"},
                                      {17, "diagonal cross"},
                                      {18, "bitmap"},
                                      {20, "split circle"},
                                      {100, "deciduous tree"},
                                      {101, "deciduous tree group"},
                                      {102, "coniferous tree"},
                                      {103, "coniferous tree group"},
                                      {104, "pasture"},
                                      {105, "pasture group"},
                                      {106, "rock"},
                                      {107, "rock group"},
                                      {108, "marsh"},
                                      {109, "marsh group"},
                                      {110, "radio tower"},
                                      {111, "lighthouse"},
                                      {112, "wind generator"},
                                      {113, "mound"},
                                      {114, "airstrip"},
                                      {115, "airport"},
                                      {116, "heliport"},
                                      {117, "lightship"},
                                      {118, "windmill"},
                                      {119, "battle"},
                                      {120, "benchmark"},
                                      {121, "flow arrow"},
                                      {122, "cross"},
                                      {123, "boundary post"},
                                      {124, "pylon"},
                                      {125, "flow direction"},
                                      {1000, "none"}};

constexpr TstyleWord treeWords[] = {{0, "conic"}, {1, "globe"}, {2, "bell"}, {3, "spreading"}};

constexpr TstyleWord objectWords[] = {
    {0, "empty"},  {1, "point"},           {2, "line"},       {6, "polygon"}, {14, "range"},
    {15, "chart"}, {16, "legend"},         {17, "symbol"},    {18, "atlas"},  {19, "division"},
    {20, "text"},  {53, "compound style"}, {54, "attribute"}, {101, "header"}};
// An alias is accepted when reading but not produced when writing: "fill" reads as 6, and 6 is
// named "polygon".
constexpr TstyleWord objectAliases[] = {{6, "fill"}};
// Serves ObjectNames alone and is not part of the vocabulary row, so codeOf does not recognise
// "points" or "lines".
constexpr TstyleWord objectPlurals[] = {{1, "points"}, {2, "lines"}, {6, "polygons"}, {20, "text"}};

constexpr TstyleWord modWords[] = {{1, "fill colour"},     {2, "hatch colour"}, {4, "line colour"},
                                   {5, "symbol colour"},   {6, "text colour"},  {51, "hatch spacing"},
                                   {52, "hatch width"},    {53, "line width"},  {54, "symbol size"},
                                   {55, "symbol spacing"}, {56, "text height"}};

constexpr TstyleWord labelWords[] = {{0, "none"},
                                     {1, "caption"},
                                     {2, "uid"},
                                     {3, "area"},
                                     {4, "length"},
                                     {5, "data"},
                                     {6, "external data"},
                                     {7, "chart"},
                                     {8, "style"},
                                     {9, "os field number"},
                                     {10, "os grid ref"},
                                     {11, "os grid ref 10m"},
                                     {12, "os grid ref 100m"}};

constexpr TstyleWord effectWords[] = {{0, "none"},
                                      {1, "zigzag"},
                                      {2, "diamonds"},
                                      {3, "zipper"},
                                      {4, "beads"},
                                      {5, "crosses"},
                                      {6, "diagonal crosses"},
                                      {7, "hedge"},
                                      {8, "arrow head"},
                                      {20, "band"},
                                      {21, "variable band"},
                                      {22, "embankment"},
                                      {23, "variable embankment"},
                                      {24, "lines"},
                                      {25, "random lines"},
                                      {26, "sloped lines"},
                                      {27, "dots"},
                                      {28, "footsteps"}};

constexpr TstyleWord textEffectWords[] = {{0, "none"},           {1, "halo"},      {2, "gray halo"},
                                          {3, "black halo"},     {4, "hard halo"}, {5, "gray hard halo"},
                                          {6, "black hard halo"}};

// Words only: no conversion goes with them.
constexpr TstyleWord sizeWords[] = {{0, "metres"}, {1, "feet"}, {2, "mm"}, {3, "inch"}, {4, "point"}};

constexpr TstyleWord criteriaWords[] = {{0, "all"},  {1, "id"},      {2, "caption"}, {3, "style name"},
                                        {4, "area"}, {5, "length"},  {6, "shape"},   {7, "object type"},
                                        {8, "name"}, {9, "distance"}};

constexpr TstyleWord relationWords[] = {{0, "equal"},
                                        {1, "less than"},
                                        {2, "more than"},
                                        {3, "less than or equal"},
                                        {4, "more than or equal"},
                                        {5, "not equal"},
                                        {6, "starts with"},
                                        {7, "contains"},
                                        {8, "entirely or partially inside"},
                                        {9, "entirely inside"}};
// Shorter words for the same relations: "inside" reads as 8, which is written back as "entirely or
// partially inside".
constexpr TstyleWord relationAliases[] = {{8, "inside"}, {9, "all inside"}};

// Case matters in the comparison: "AND" gives 2, while "and" matches nothing and falls back to 0,
// "criteria".
constexpr TstyleWord findWords[] = {{0, "criteria"}, {1, "NOT"}, {2, "AND"}, {3, "OR"}, {4, "SQL query"}};

constexpr TstyleWord collarWords[] = {{0, "none"}, {1, "simple"}, {2, "broad"}};

constexpr TstyleWord gridWords[] = {{0, "none"}, {1, "simple grid"}, {2, "major and minor grid"}};

constexpr TstyleWord timeWords[] = {
    {0, "permanent"}, {1, "valid from"}, {2, "valid until"}, {3, "valid between"}, {4, "annual"},
    {5, "weekly"},    {6, "daily"},      {7, "never"},       {10, "now"},          {11, "fixed"}};

// Here "inside" is 20 and "contains" is 1, while relationWords and its aliases use 8 and 7 for the
// same words. Codes of the two tables must not be mixed.
constexpr TstyleWord opWords[] = {{0, "none"},
                                  {1, "contains"},
                                  {4, "="},
                                  {5, "<>"},
                                  {11, ">"},
                                  {12, ">="},
                                  {13, "<"},
                                  {14, "<="},
                                  {15, "not none"},
                                  {20, "inside"},
                                  {21, "all inside"},
                                  {22, "closer than"},
                                  {23, "not closer than"},
                                  {24, "intersects"}};

constexpr TstyleWord dataRuleWords[] = {{0, "none"},   {1, "add"},  {2, "average"}, {3, "highest"},
                                        {4, "lowest"}, {5, "area"}, {6, "length"}};

// Codes start at 1, which leaves 0, the fallback of this vocabulary, free to mean that no token
// matched.
constexpr TstyleWord tokenWords[] = {
    {1, "latlong"},           {2, "projection"},          {3, "scale"},        {4, "author"},
    {5, "project copyright"}, {6, "project description"}, {7, "project name"}, {8, "map copyright"},
    {9, "map description"},   {10, "map name"},           {11, "today"},       {12, "root"},
    {13, "centre"},           {14, "grid ref"},           {15, "company"}};

constexpr TstyleWord basicStyleWords[] = {{1, "land"},
                                          {2, "agriculture"},
                                          {3, "woodland"},
                                          {4, "man-made surface"},
                                          {5, "building"},
                                          {6, "water"},
                                          {7, "highlit area"},
                                          {10, "road"},
                                          {11, "minor road"},
                                          {12, "path"},
                                          {13, "river"},
                                          {14, "general line"},
                                          {15, "dashed line"},
                                          {16, "dot line"},
                                          {20, "red circle"},
                                          {21, "blue square"},
                                          {22, "green triangle"},
                                          {23, "text"}};

constexpr TstyleWord chartWords[] = {{0, "single pie"}, {1, "table"},     {2, "shop label"},
                                     {3, "pie"},        {4, "histogram"}, {5, "unit histogram"},
                                     {6, "graph"},      {7, "rose"},      {8, "split circle"}};

// Rows are picked by TstyleVocabularyId, so their order must follow that enum; a row inserted in
// one place only would shift the later vocabularies. After the title come the words, the aliases,
// the prefixes, the code for an unknown word and the word for an unknown code. These two fallbacks
// are independent: an unknown anchor word reads as 1, "top left", whereas an unknown anchor code
// is named "none".
const TstyleVocabulary vocabularies[svCount] = {
    {"arrow heads of captions", arrowWords, {}, {}, 0, "none"},
    {"arrow paths", arrowPathWords, {}, {}, 5, ""},
    {"caption panel backgrounds", captionBackWords, {}, {}, 0, ""},
    {"caption fills", captionFillWords, {}, {}, 0, ""},
    {"caption kinds", captionWords, {}, {}, 0, "none"},
    {"caption choices", captionChoiceWords, {}, captionChoicePrefixes, 1, "default caption"},
    {"line types", lineWords, {}, {}, 19, "none"},
    {"symbol alignments along lines", alignmentWords, {}, {}, 0, ""},
    {"fill types", fillWords, {}, {}, 0, ""},
    {"text justifications", justifyWords, {}, {}, 1, ""},
    {"label positions on lines", lineJustifyWords, {}, {}, 1, ""},
    {"text drawings", textWords, {}, {}, 0, ""},
    {"line ends", endtypeWords, {}, {}, 0, "none"},
    {"anchors", anchorWords, {}, {}, 1, "none"},
    {"borders", borderWords, {}, {}, 1, ""},
    {"page furniture", furnitureWords, {}, {}, 0, ""},
    {"paper sizes", paperWords, {}, {}, 0, ""},
    {"symbol types", symbolWords, {}, {}, 3, ""},
    {"tree shapes", treeWords, {}, {}, 0, ""},
    {"object types", objectWords, objectAliases, {}, 6, ""},
    {"style modifiers", modWords, {}, {}, 1, "fill colour"},
    {"object labels", labelWords, {}, {}, 1, "caption"},
    {"line effects", effectWords, {}, {}, 0, ""},
    {"text effects", textEffectWords, {}, {}, 0, "none"},
    {"size units", sizeWords, {}, {}, 0, "metres"},
    {"selection criteria", criteriaWords, {}, {}, -1, "invalid"},
    {"relations", relationWords, relationAliases, {}, -1, "invalid"},
    {"find operators", findWords, {}, {}, 0, "criteria"},
    {"map collars", collarWords, {}, {}, 0, "none"},
    {"map grids", gridWords, {}, {}, 0, "none"},
    {"validity times", timeWords, {}, {}, 0, ""},
    {"comparison operators", opWords, {}, {}, 4, "="},
    {"data rules", dataRuleWords, {}, {}, 0, "none"},
    {"text tokens", tokenWords, {}, {}, 0, ""},
    {"basic styles", basicStyleWords, {}, {}, 0, ""},
    {"charts", chartWords, {}, {}, 3, "single pie"},
};

// What an id outside the list finds: no words, code 0, the empty word.
const TstyleVocabulary noWords = {"", {}, {}, {}, 0, ""};

} // namespace

// Searches the main words only, so aliases and prefixes stay out of the text produced. The first
// entry with the code wins.
std::string TstyleVocabulary::nameOf(int code) const {
    for (const TstyleWord& w : words)
        if (w.code == code) return w.word;
    // Some vocabularies have an empty fallback word and others a real one. A caller can therefore
    // take an empty result as "unknown" only for the former, such as fills, and not for line
    // types.
    return otherWord;
}

// Tries whole words first, then whole aliases, then prefixes, and ends with the vocabulary's
// fallback code. No error is reported, so a misspelt word looks like the fallback unless that code
// lies outside the list, as -1 does for relations.
int TstyleVocabulary::codeOf(const std::string& text) const {
    for (std::span<const TstyleWord> list : {words, aliases})
        for (const TstyleWord& w : list)
            if (text == w.word) return w.code;
    // Only the beginning has to match: "data.height" gives 21 and "external data 2" gives 22. The
    // second does not start with "data", so the order of these two prefixes does not matter; a new
    // prefix that begins with another one would have to stand before it.
    for (const TstyleWord& w : prefixes)
        if (text.starts_with(w.word)) return w.code;
    return unknownCode;
}

// Returns a reference to a constant table, so the caller may keep it and must not free it.
const TstyleVocabulary& styleVocabulary(TstyleVocabularyId id) {
    // An id of svCount or above is answered with the empty vocabulary, so callers can use the
    // reference without a test of their own.
    return id < svCount ? vocabularies[id] : noWords;
}

// ==== end of style vocabularies ====

// ==== style property catalogue ====

namespace {

// The groups of property keys: a part's keys, or the keys that a part's nested prefix leads to.
enum TpropertyGroup : uint8_t {
    // Marks a prefix that leads nowhere. groupDefaults has no entries for it, so such a key ends
    // with an empty default.
    pgNone,
    pgTop,
    pgFill,
    pgLine,
    // The right, left or centre line within a line. It has the same keys and nested parts as
    // pgLine, but its "type" defaults to "none" instead of "solid", which is why it needs a group
    // of its own.
    pgSubLine,
    pgEffect,
    pgLineEnd,
    pgSymbol,
    pgText,
    // Shares its defaults with pgText, but only a caption leads on to a panel.
    pgCaption,
    pgPanel
};

// Where a default comes from: the text given, a field of the manager, or the object type.
enum TdefaultSource : uint8_t {
    // The text column of the table row is returned as it stands; with the other sources that
    // column is not read.
    dsText,
    dsFillColour,
    dsOpacity,
    dsLineWidth,
    dsLineDot,
    dsLineGap,
    dsLineDash,
    dsSymbolSize,
    dsFontName,
    dsFontSize,
    // Depends on the group reached, not on the manager: "none" for a sub-line, "solid" for a line,
    // a hatch or a panel border.
    dsLineType,
    // Depends on the object type: "-8" for a point (1), "0" for the others.
    dsOffsetY,
    dsRectangularPreview
};

// One default of one group. The key is the last segment of a dotted key, with its prefixes already
// stripped, so the same row serves "line.width" and "fill.hatch.width".
struct TpropertyDefault {
    const char* key;
    TdefaultSource source;
    const char* text;
};

// Keys without a dot. "type" here is the object type of the style, not a fill or line type.
constexpr TpropertyDefault topDefaults[] = {
    {"based on", dsText, "none"},
    {"type", dsText, "polygon"},
    {"caption", dsText, ""},
    {"description", dsText, ""},
    {"size on ground", dsText, "no"},
    {"show in legend", dsText, "yes"},
    {"priority", dsText, "0"},
    {"style number", dsText, "0"},
    {"preview scale", dsText, "10000"},
    {"rectangular preview", dsRectangularPreview, ""},
};

// The colour and opacity come from the manager when they are asked for, so a change to its
// defaults shows at the next call. Numbers in the text column are returned exactly as spelled,
// "0.3" and not "0.300000".
constexpr TpropertyDefault fillDefaults[] = {
    {"type", dsText, "solid"},
    {"colour", dsFillColour, ""},
    {"opacity", dsOpacity, ""},
    {"randomness", dsText, "0"},
    {"dot size randomness", dsText, "0"},
    {"dot space randomness", dsText, "0"},
    {"dot size", dsText, "0.3"},
    {"dotcolour", dsText, "black:100"},
    {"dot spacing", dsText, "1"},
    {"edge width", dsText, "0"},
    {"edge colour", dsText, "green:100"},
    {"edge opacity", dsText, "10"},
    {"edge graded", dsText, "no"},
    {"edge out", dsText, "no"},
    {"symbols spill out", dsText, "no"},
    {"has second hatch", dsText, "no"},
    {"has second symbol", dsText, "no"},
};

// Also answers for hatches, sub-lines and panel borders. The four sizes taken from the manager are
// formatted by storedNumber and thus come back empty when there is no os.
constexpr TpropertyDefault lineDefaults[] = {
    {"type", dsLineType, ""},
    {"colour", dsText, "black:100"},
    {"dot colour", dsText, "black:100"},
    {"back colour", dsText, "black:100"},
    {"width", dsLineWidth, ""},
    {"dot", dsLineDot, ""},
    {"gap", dsLineGap, ""},
    {"dash", dsLineDash, ""},
    {"spacing", dsText, "3"},
    {"back extra width", dsText, "0"},
    {"back line", dsText, "no"},
    {"has second symbol", dsText, "no"},
    {"curved", dsText, "no"},
    {"symbol orientation", dsText, "upright"},
};

// These numbers are spelled with six decimals, unlike the short ones of the fills. defProp hands
// the text on untouched, so another spelling would change the string that callers receive.
constexpr TpropertyDefault effectDefaults[] = {
    {"type", dsText, "none"},
    {"width", dsText, "6.000000"},
    {"spacing", dsText, "10.000000"},
    {"random width", dsText, "0.000000"},
    {"random spacing", dsText, "0.000000"},
};

constexpr TpropertyDefault lineEndDefaults[] = {
    {"type", dsText, "none"},
};

// Used for "symbol." as well as for symbols nested in fills and lines, such as
// "line.symbol2.size", which all take the manager's symbol size.
constexpr TpropertyDefault symbolDefaults[] = {
    {"type", dsText, "solid circle"}, {"colour", dsText, "black:100"}, {"size", dsSymbolSize, ""},
    {"rotation", dsText, "0"},        {"spacing", dsText, "5"},
};

// Shared by text and captions. The only row here that varies with the object type is "offset y".
constexpr TpropertyDefault textDefaults[] = {
    {"font", dsFontName, ""},
    {"bold", dsText, "no"},
    {"italic", dsText, "no"},
    {"outline", dsText, "no"},
    {"underline", dsText, "no"},
    {"colour", dsText, "black:100"},
    {"outline colour", dsText, "black:100"},
    {"opacity", dsText, "100"},
    {"outline width", dsText, "3"},
    {"height", dsFontSize, ""},
    {"hjustify", dsText, "centre"},
    {"vjustify", dsText, "centre"},
    {"location", dsText, "horizontal label"},
    {"offset x", dsText, "0"},
    {"arrow x", dsText, "0"},
    {"arrow y", dsText, "0"},
    {"offset y", dsOffsetY, ""},
    {"line justify", dsText, "50"},
    {"arrow", dsText, "none"},
    {"effect", dsText, "none"},
    {"arrow path", dsText, "curved line"},
    {"tip size", dsText, "5"},
};

constexpr TpropertyDefault panelDefaults[] = {
    {"colour", dsText, "white"},
    {"opacity", dsText, "100"},
    {"vmargin", dsText, "0.8"},
    {"hmargin", dsText, "1.5"},
    {"type", dsText, "rectangular panel"},
};

// Returns a view of a constant table, so nothing is copied and the view stays valid.
std::span<const TpropertyDefault> groupDefaults(TpropertyGroup group) {
    switch (group) {
    case pgTop:
        return topDefaults;
    case pgFill:
        return fillDefaults;
    case pgLine:
    case pgSubLine:
        return lineDefaults;
    case pgEffect:
        return effectDefaults;
    case pgLineEnd:
        return lineEndDefaults;
    case pgSymbol:
        return symbolDefaults;
    case pgText:
    case pgCaption:
        return textDefaults;
    case pgPanel:
        return panelDefaults;
    case pgNone:
        break;
    }
    // Reached by pgNone. The empty view makes the search in defProp find nothing, so the caller
    // needs no special case.
    return {};
}

// Accepts only the parts that may stand first in a key. "effect" or "panel" in first place gives
// pgNone, as they can be reached only from a line or a caption.
TpropertyGroup partGroup(std::string_view part) {
    if (part == "fill") return pgFill;
    if (part == "line") return pgLine;
    if (part == "symbol") return pgSymbol;
    if (part == "text") return pgText;
    if (part == "caption") return pgCaption;
    return pgNone;
}

// The group that a nested prefix leads to from a group; pgNone where it leads nowhere.
TpropertyGroup nestedGroup(TpropertyGroup group, std::string_view part) {
    switch (group) {
    case pgFill:
        // A hatch is described with the keys of a whole line, so "fill.hatch.type" defaults to
        // "solid" and "fill.hatch.symbol.size" resolves too.
        if (part == "hatch" || part == "hatch2") return pgLine;
        if (part == "symbol" || part == "symbol2") return pgSymbol;
        break;
    case pgLine:
    case pgSubLine:
        // A sub-line leads to sub-lines again, so the depth of nesting is not limited here:
        // "line.left.right.width" is resolved like "line.width".
        if (part == "right" || part == "left" || part == "centre") return pgSubLine;
        if (part == "effect") return pgEffect;
        if (part == "symbol" || part == "symbol2") return pgSymbol;
        if (part == "start" || part == "finish") return pgLineEnd;
        break;
    case pgCaption:
        if (part == "panel") return pgPanel;
        break;
    case pgPanel:
        // A border is a pgLine and not a pgSubLine, so its default type is "solid".
        if (part == "border") return pgLine;
        break;
    default:
        break;
    }
    return pgNone;
}

// Matches anywhere in the text: "edge opacity" contains "opacity". An added part therefore affects
// longer keys too; isOneOf is the choice when only the whole key should match.
bool contains(std::string_view s, std::initializer_list<std::string_view> parts) {
    for (std::string_view p : parts)
        if (s.find(p) != std::string_view::npos) return true;
    return false;
}

bool isOneOf(std::string_view s, std::initializer_list<std::string_view> words) {
    for (std::string_view w : words)
        if (s == w) return true;
    return false;
}

// A stored number: a dot and six decimals.
std::string storedNumber(double d) {
    // Without os the result is empty, which a caller cannot tell from a key that has no default.
    return os ? os->DoubleToStrUK(d) : std::string();
}

} // namespace

// ==== end of style property catalogue ====

// ==== r_colour's style-manager hook ====

namespace {

// Makes sure a manager exists; if there is one already, nothing happens.
void hookCreate() {
    r_style_internal::manager();
}

// A colour may be asked for before anything else has needed the manager, so it is created first;
// styleman would otherwise be null in the next step. Going through the manager also applies its
// grayscale setting.
void hookColourFromName(const std::string& name, int& colour, int& tint) {
    hookCreate();
    styleman->colourFromName(name, colour, tint);
}

// Only reports, and so does not create a manager: without one the answer is -1.
int hookLastcolour() {
    return styleman ? styleman->lastcolour : -1;
}

} // namespace

// ---- TstyleMan ----

TstyleMan::TstyleMan() {
    // The style objects a manager builds look for the manager in the global and would make a
    // second one if it were not set first.
    styleman = this;
    // The default definition owns the default parts; it is the current one until a drawing or a
    // style set chooses another.
    defStyleDef = std::make_unique<Tstyledef>();
    // Each default part is given a pointer to defStyleDef, which therefore has to exist before
    // them and is released after them in the destructor.
    defLine = std::make_unique<TLineData>(defStyleDef.get());
    defBlankLine = std::make_unique<TLineData>(defStyleDef.get());
    // Code 19 is "none" in the line words, which makes this the line that is not drawn.
    defBlankLine->linetype = 19;
    defFill = std::make_unique<TFillData>(defStyleDef.get());
    defSymbol = std::make_unique<TSymbolData>(defStyleDef.get());
    defFont = std::make_unique<TFontData>(defStyleDef.get());
    defArrow = std::make_unique<TarrowData>(defStyleDef.get());
    // Borrowed, not owned: it points at the default definition or at one that a caller passed to
    // setStyleDef.
    fstyleDef = defStyleDef.get();
    blend = std::make_unique<Tblend>();
    styleSetMan = std::make_unique<TstyleSetMan>();
    rm = std::make_unique<TrgnMake>();
    fsym = std::make_unique<Tsymbol>();
    ffillTypes = std::make_unique<TStringList>();
    // FillName is empty for a code without a word, so 12 to 15 are skipped and the list ends up
    // with 0 to 11. The woodland and terrain fills from 20 on lie beyond the loop.
    for (int code = 0; code <= 15; ++code) {
        const std::string name = FillName(code);
        if (!name.empty()) ffillTypes->AddId(name, code);
    }
    // The empty-name test used for the fills would not do for lines: lineName answers "none" for
    // an unknown code, so 28 would appear as a second "none". The loop therefore looks in the
    // table itself. Code 19 goes in first, followed by 20 to 27, 29 and 30; the arrows and the
    // ladder, 32 to 34, are beyond its end.
    flineTypes = std::make_unique<TStringList>();
    flineTypes->AddId(lineName(19), 19);
    // Only the codes with a word of their own: 28 has none.
    for (int code = 20; code <= 30; ++code)
        if (std::any_of(std::begin(lineWords), std::end(lineWords),
                        [code](const TstyleWord& w) { return w.code == code; }))
            flineTypes->AddId(lineName(code), code);
    fill = std::make_unique<TfillDraw>();
    text = std::make_unique<TtextDraw>();
    // Set on the text drawer only; the caption drawer made next keeps whatever value it is built
    // with.
    text->isTextObject = true;
    caption = std::make_unique<TcaptionDraw>();
    line = std::make_unique<TlineDraw>();
    symbol = std::make_unique<TsymbolDraw>();
    basicstyles = std::make_unique<TStringList>();
    basicStyle = std::make_unique<Tstyledef>();
    LineHierarchy = std::make_unique<ThierarchyLines>();
    // Borrowed from the drawer just built, so the line drawer must exist by now, and the
    // destructor releases LineHierarchy before it.
    LineHierarchy->line = line.get();
    LineHierarchy->styledef = fstyleDef;
    trans = std::make_unique<Ttrans>();
}

TstyleMan::~TstyleMan() {
    // Only the borrowed pointer is dropped. A definition that came from a caller remains the
    // caller's to free.
    fstyleDef = nullptr;
    // Without os the explicit order is skipped, and the members made with make_unique are freed by
    // their own destructors after this body.
    if (os) {
        // In this order.
        os->unassign(rm);
        os->unassign(basicStyle);
        os->unassign(basicstyles);
        os->unassign(fsym);
        os->unassign(fsymbolMan);
        os->unassign(blend);
        // Holds plain pointers to the line drawer and to a definition, so it goes before both.
        os->unassign(LineHierarchy);
        // The default parts were built with a pointer to defStyleDef, so they are released ahead
        // of it.
        os->unassign(defFill);
        os->unassign(defLine);
        os->unassign(defBlankLine);
        os->unassign(defFont);
        os->unassign(defArrow);
        os->unassign(defSymbol);
        os->unassign(defStyleDef);
        os->unassign(ffillTypes);
        os->unassign(flineTypes);
        os->unassign(styleSetMan);
        os->unassign(fill);
        os->unassign(text);
        os->unassign(caption);
        os->unassign(line);
        os->unassign(symbol);
        os->unassign(vertexBM);
        os->unassign(vertexBM2);
        os->unassign(trans);
    }
    // The global would dangle once this manager is gone.
    if (styleman == this) styleman = nullptr;
}

void TstyleMan::setProgress(double x) {
    // Turns a fraction into a whole percentage: 0.426 becomes 42.6 and then 43. Exact halves go to
    // the even number in the default rounding mode, so 0.125 gives 12. The value is not limited to
    // 0 to 100 here.
    setpercent(static_cast<int>(std::nearbyint(x * 100)));
}

// ---- TstyleMan: colours ----

bool TstyleMan::colourFromName(const std::string& name, int& colour, int& tint) const {
    // Fills both colour and tint. Only the colour is turned to gray afterwards; the tint is passed
    // on as parsed.
    parseColourText(name, colour, tint, true);
    // A negative colour paints nothing; as a gray it would paint white.
    if (grayscale && colour >= 0) colour = ::colourToGray(colour);
    // The result is true for any text, so it says nothing about whether the name was understood.
    return true;
}

// For callers that can use only one colour value. A tint below 100 is mixed into the colour
// through Tcolour, after any grayscale conversion; at 100 or more the colour is returned
// unchanged.
int TstyleMan::colourFromName(const std::string& name) const {
    int colour = 0, tint = 100;
    colourFromName(name, colour, tint);
    if (tint >= 100) return colour;
    Tcolour faded;
    faded.setColour(colour, tint);
    return faded.getcol();
}

int TstyleMan::colourCodeFromName(const std::string& name) {
    // The leading :: is essential here and in the wrappers that follow: without it the name would
    // resolve to this method, which would call itself without end.
    return ::colourCodeFromName(name);
}

int TstyleMan::colourFromCode(int code) {
    return ::colourFromCode(code);
}

std::string TstyleMan::colourNameFromCode(int code) {
    return ::colourNameFromCode(code);
}

std::string TstyleMan::colourNameFromRGB(int rgb) {
    return ::colourNameFromRGB(rgb);
}

int TstyleMan::colourCodeFromRGB(int rgb) {
    return ::colourCodeFromRGB(rgb);
}

int TstyleMan::colourToGray(int rgb) {
    // Converts whatever the grayscale setting says; only colourFromName looks at that setting.
    return ::colourToGray(rgb);
}

void TstyleMan::colourList(TStrings* strings) {
    if (!strings) return;
    strings->Clear();
    // Adds 23 names, both ends included. In a list that keeps insertion order, row i stands for
    // code 2001 + i, so 2001 is row 0 and 2023 is row 22.
    for (int code = 2001; code <= 2023; ++code) strings->Add(::colourNameFromCode(code));
}

// ---- TstyleMan: vocabularies ----

std::string TstyleMan::arrowName(int code) {
    // From here to ChartCode the methods come in pairs that read the same vocabulary row, one from
    // code to word and one back. What they return for unknown input is set by the two fallbacks in
    // that row, not here.
    return vocabularies[svArrow].nameOf(code);
}
int TstyleMan::arrowCode(const std::string& name) {
    return vocabularies[svArrow].codeOf(name);
}
std::string TstyleMan::arrowPathName(int code) {
    return vocabularies[svArrowPath].nameOf(code);
}
int TstyleMan::arrowPathCode(const std::string& name) {
    return vocabularies[svArrowPath].codeOf(name);
}
std::string TstyleMan::captionbackName(int code) {
    return vocabularies[svCaptionBack].nameOf(code);
}
int TstyleMan::captionbackCode(const std::string& name) {
    return vocabularies[svCaptionBack].codeOf(name);
}
std::string TstyleMan::captionfillName(int code) {
    return vocabularies[svCaptionFill].nameOf(code);
}
int TstyleMan::captionfillCode(const std::string& name) {
    return vocabularies[svCaptionFill].codeOf(name);
}
std::string TstyleMan::captionName(int code) {
    return vocabularies[svCaption].nameOf(code);
}
int TstyleMan::captionCode(const std::string& name) {
    return vocabularies[svCaption].codeOf(name);
}
// Gives only the general word: 21 is "data", even if the code was read from "data.height".
std::string TstyleMan::captionChoiceName(int code) {
    return vocabularies[svCaptionChoice].nameOf(code);
}
// The field name after the prefix is lost in the code, so a caller that needs it must keep the
// text.
int TstyleMan::captionChoiceCode(const std::string& name) {
    return vocabularies[svCaptionChoice].codeOf(name);
}
std::string TstyleMan::lineName(int code) {
    return vocabularies[svLine].nameOf(code);
}
// An unknown word gives 19, "none", so a misspelt line type makes the line vanish instead of
// turning solid.
int TstyleMan::lineCode(const std::string& name) {
    return vocabularies[svLine].codeOf(name);
}
std::string TstyleMan::alignmentName(int code) {
    return vocabularies[svAlignment].nameOf(code);
}
int TstyleMan::alignmentCode(const std::string& name) {
    return vocabularies[svAlignment].codeOf(name);
}
std::string TstyleMan::FillName(int code) {
    return vocabularies[svFill].nameOf(code);
}
int TstyleMan::FillCode(const std::string& name) {
    return vocabularies[svFill].codeOf(name);
}
std::string TstyleMan::JustifyName(int code) {
    return vocabularies[svJustify].nameOf(code);
}
// An unknown word gives 1, "left", not 9999, "default", nor 0, "centre".
int TstyleMan::JustifyCode(const std::string& name) {
    return vocabularies[svJustify].codeOf(name);
}
std::string TstyleMan::lineJustifyName(int code) {
    return vocabularies[svLineJustify].nameOf(code);
}
int TstyleMan::lineJustifyCode(const std::string& name) {
    return vocabularies[svLineJustify].codeOf(name);
}
std::string TstyleMan::textName(int code) {
    return vocabularies[svText].nameOf(code);
}
int TstyleMan::textCode(const std::string& name) {
    return vocabularies[svText].codeOf(name);
}
std::string TstyleMan::endtypeName(int code) {
    return vocabularies[svEndtype].nameOf(code);
}
int TstyleMan::endtypeCode(const std::string& name) {
    return vocabularies[svEndtype].codeOf(name);
}
std::string TstyleMan::anchorName(int code) {
    return vocabularies[svAnchor].nameOf(code);
}
// An unknown word gives 1, "top left"; only the word "none" itself gives 0.
int TstyleMan::anchorCode(const std::string& name) {
    return vocabularies[svAnchor].codeOf(name);
}
std::string TstyleMan::borderName(int code) {
    return vocabularies[svBorder].nameOf(code);
}
int TstyleMan::borderCode(const std::string& name) {
    return vocabularies[svBorder].codeOf(name);
}
std::string TstyleMan::furnitureName(int code) {
    return vocabularies[svFurniture].nameOf(code);
}
int TstyleMan::furnitureCode(const std::string& name) {
    return vocabularies[svFurniture].codeOf(name);
}
std::string TstyleMan::paperName(int code) {
    return vocabularies[svPaper].nameOf(code);
}
// An unknown size gives 0, "custom", so the caller has to get the dimensions from elsewhere.
int TstyleMan::paperCode(const std::string& name) {
    return vocabularies[svPaper].codeOf(name);
}
std::string TstyleMan::SymbolName(int code) {
    return vocabularies[svSymbol].nameOf(code);
}
// An unknown word gives 3, "solid square", which differs from the catalogue default for a symbol's
// type, "solid circle".
int TstyleMan::SymbolCode(const std::string& name) {
    return vocabularies[svSymbol].codeOf(name);
}
std::string TstyleMan::TreeFromCode(int code) {
    return vocabularies[svTree].nameOf(code);
}
int TstyleMan::TreeFromName(const std::string& name) {
    return vocabularies[svTree].codeOf(name);
}
std::string TstyleMan::ObjectName(int code) {
    return vocabularies[svObject].nameOf(code);
}
// The alias "fill" gives 6, and so does an unknown word, so 6 does not prove that the text said
// "polygon".
int TstyleMan::ObjectCode(const std::string& name) {
    return vocabularies[svObject].codeOf(name);
}
std::string TstyleMan::ModName(int code) {
    return vocabularies[svMod].nameOf(code);
}
// An unknown word gives 1, "fill colour", the same entry that ModName falls back to.
int TstyleMan::ModCode(const std::string& name) {
    return vocabularies[svMod].codeOf(name);
}
std::string TstyleMan::labelName(int code) {
    return vocabularies[svLabel].nameOf(code);
}
int TstyleMan::labelCode(const std::string& name) {
    return vocabularies[svLabel].codeOf(name);
}
std::string TstyleMan::EffectFromCode(int code) {
    return vocabularies[svEffect].nameOf(code);
}
int TstyleMan::EffectFromName(const std::string& name) {
    return vocabularies[svEffect].codeOf(name);
}
std::string TstyleMan::TextEffectFromCode(int code) {
    return vocabularies[svTextEffect].nameOf(code);
}
int TstyleMan::TextEffectFromName(const std::string& name) {
    return vocabularies[svTextEffect].codeOf(name);
}
// Only the word of the unit is looked up; values are converted by the size conversion methods
// further down.
std::string TstyleMan::sizeFromCode(int code) {
    return vocabularies[svSize].nameOf(code);
}
int TstyleMan::sizeFromName(const std::string& name) {
    return vocabularies[svSize].codeOf(name);
}
std::string TstyleMan::criteriaFromCode(int code) {
    return vocabularies[svCriteria].nameOf(code);
}
// Gives -1 for an unknown word, where 0 would mean "all". Check for -1 before using the result as
// a code.
int TstyleMan::criteriaFromName(const std::string& name) {
    return vocabularies[svCriteria].codeOf(name);
}
std::string TstyleMan::RelationFromCode(int code) {
    return vocabularies[svRelation].nameOf(code);
}
// Gives -1 for an unknown word, since 0 is the valid relation "equal".
int TstyleMan::RelationFromName(const std::string& name) {
    return vocabularies[svRelation].codeOf(name);
}
std::string TstyleMan::FindFromCode(int code) {
    return vocabularies[svFind].nameOf(code);
}
int TstyleMan::FindFromName(const std::string& name) {
    return vocabularies[svFind].codeOf(name);
}
std::string TstyleMan::NameFromCollar(int code) {
    return vocabularies[svCollar].nameOf(code);
}
int TstyleMan::CollarFromName(const std::string& name) {
    return vocabularies[svCollar].codeOf(name);
}
std::string TstyleMan::NameFromGrid(int code) {
    return vocabularies[svGrid].nameOf(code);
}
int TstyleMan::gridFromName(const std::string& name) {
    return vocabularies[svGrid].codeOf(name);
}
std::string TstyleMan::NameFromTime(int code) {
    return vocabularies[svTime].nameOf(code);
}
int TstyleMan::TimeFromName(const std::string& name) {
    return vocabularies[svTime].codeOf(name);
}
std::string TstyleMan::opStr(int code) {
    return vocabularies[svOp].nameOf(code);
}
// An unknown operator gives 4, "=", so a mistyped comparison becomes a test for equality and is
// not reported.
int TstyleMan::OpCode(const std::string& name) {
    return vocabularies[svOp].codeOf(name);
}
std::string TstyleMan::DataRuleName(int code) {
    return vocabularies[svDataRule].nameOf(code);
}
int TstyleMan::DataRuleCode(const std::string& name) {
    return vocabularies[svDataRule].codeOf(name);
}
std::string TstyleMan::TokenName(int code) {
    return vocabularies[svToken].nameOf(code);
}
// 0 means that no token matched; the list itself starts at 1.
int TstyleMan::TokenCode(const std::string& name) {
    return vocabularies[svToken].codeOf(name);
}
std::string TstyleMan::BasicStyleName(int code) {
    return vocabularies[svBasicStyle].nameOf(code);
}
int TstyleMan::BasicStyleCode(const std::string& name) {
    return vocabularies[svBasicStyle].codeOf(name);
}
std::string TstyleMan::ChartName(int code) {
    return vocabularies[svChart].nameOf(code);
}
// An unknown word gives 3, "pie", while ChartName calls an unknown code "single pie", which is
// code 0.
int TstyleMan::ChartCode(const std::string& name) {
    return vocabularies[svChart].codeOf(name);
}

// Only points, lines, polygons and text have a plural. Another type, for example 14 ("range"),
// gives an empty string even though ObjectName knows it.
std::string TstyleMan::ObjectNames(int obType) {
    for (const TstyleWord& w : objectPlurals)
        if (w.code == obType) return w.word;
    return {};
}

// Covers "left hatch" to "offset horizontal hatch". Code 9, "symbols", is outside, and a hatch
// added with a code outside 2 to 8 would need this test extended.
bool TstyleMan::isHatchFill(int code) {
    return code >= 2 && code <= 8;
}

std::string TstyleMan::toolname(uint32_t id) const {
    return os ? os->toolname(id) : std::string();
}

int TstyleMan::ToolCode(const std::string& name) const {
    // 0 is returned when os is absent, so a caller should not take 0 for a successful lookup.
    return os ? os->toolcode(name) : 0;
}

// ---- TstyleMan: size conversions ----

std::string TstyleMan::worldToMetric(const std::string& s) const {
    if (!os || !units) return {};
    // Reads the text in the linear unit, the one used for sizes on the ground, and returns the
    // metric value unscaled, whereas ToMetric multiplies by 1000.
    return os->DoubleToStr(units->ToMetric(os->StrToDouble(s), units->LinearUnits), 6);
}

std::string TstyleMan::ToMetric(const std::string& s) const {
    if (!os || !units) return {};
    // The factor of 1000 turns the metric value of a paper size into thousandths; FromMetric
    // divides by the same factor, and the two must stay in step.
    return os->DoubleToStr(units->ToMetric(os->StrToDouble(s), units->PaperUnits) * 1000, 6);
}

// Despite the name of the parameter, nothing is divided by 1000 here: the value is expected in the
// unit that worldToMetric returns.
std::string TstyleMan::worldFromMetric(double mm) const {
    if (!os || !units) return {};
    return os->DoubleToStr(units->FromMetric(mm, units->LinearUnits), 2);
}

std::string TstyleMan::FromMetric(double mm) const {
    if (!os || !units) return {};
    // The inverse of ToMetric: 25.4 is handed to units as 0.0254. The text is made with a
    // precision of 2 against 6 on the way in, so a value converted there and back can differ
    // slightly.
    return os->DoubleToStr(units->FromMetric(mm / 1000, units->PaperUnits), 2);
}

std::string TstyleMan::worldUnitStr() const {
    return units ? units->LinearUnitStr() : std::string();
}

std::string TstyleMan::UnitStr(bool sizeOnTheGround) const {
    if (!units) return {};
    // Picks the unit to match the conversions: linear for ground sizes (worldToMetric,
    // worldFromMetric), paper for the rest (ToMetric, FromMetric).
    return sizeOnTheGround ? units->LinearUnitStr() : units->PaperUnitStr();
}

void TstyleMan::SizeCaption(TCanvas* canvas, TControl* edit, const std::string& caption,
                            bool sizeOnGround) const {
    // All four are needed for drawing, so nothing is drawn if one is missing. Missing units do not
    // stop it: UnitStr then supplies an empty unit text.
    if (!canvas || !edit || !fontman || !os) return;
    fontman->CaptionL(canvas, edit, os->wd("styles", caption));
    fontman->CaptionR(canvas, edit, UnitStr(sizeOnGround));
}

// ---- TstyleMan: property catalogue ----

int TstyleMan::PropertyType(const std::string& key) {
    std::string_view k = key;
    const size_t dot = k.rfind('.');
    // Only the last segment decides, so "line.effect.width" is judged as "width" and remains a
    // number, while "text.effect" is judged as "effect" and becomes a string.
    if (dot != std::string_view::npos) k.remove_prefix(dot + 1);
    // Every rule that applies sets the type, so the last one wins.
    int result = ft_double;
    // Matching a part of the key covers compound names such as "edge colour" and "dotcolour"
    // without listing them.
    if (contains(k, {"colour"})) result = ft_colour;
    if (contains(k, {"type"})) result = ft_string;
    if (contains(k, {"attribute"})) result = ft_string;
    if (isOneOf(k, {"description", "caption", "location", "hjustify", "vjustify", "chart", "effect"}))
        result = ft_string;
    if (contains(k, {"back line", "has second symbol", "size on ground", "show in legend"}))
        result = ft_boolean;
    if (k == "priority") result = ft_integer;
    if (k == "style number") result = ft_double;
    // "has second" also covers "has second hatch", which the earlier rule for "has second symbol"
    // misses. "second fill" does not contain it and becomes a string below.
    if (contains(k, {"edge graded", "edge out", "has second", "spill"}) ||
        isOneOf(k, {"curved", "rectangular preview", "straight preview"}))
        result = ft_boolean;
    // Whole keys only, because "arrow x" and "arrow y" are offsets and must remain numbers.
    if (isOneOf(k, {"arrow", "arrow path"})) result = ft_string;
    // "outline" has to match as a whole: with a substring test "outline colour" and "outline
    // width" would turn into booleans.
    if (isOneOf(k, {"bold", "italic", "underline", "outline"})) result = ft_boolean;
    if (isOneOf(k, {"filename", "second fill", "font", "char"})) result = ft_string;
    if (contains(k, {"opacity"})) result = ft_integer;
    if (contains(k, {"start", "finish", "orientation"})) result = ft_string;
    if (k == "transparent") result = ft_boolean;
    return result;
}

// Strips the key one prefix at a time, moving from group to group, and then looks up the remaining
// name. "fill.hatch.type" goes from pgFill to pgLine and ends as "type", giving "solid";
// "line.left.type" ends in pgSubLine and gives "none". An unknown prefix or name gives an empty
// string. obtype matters only for "offset y" and "rectangular preview".
std::string TstyleMan::defProp(int obtype, const std::string& key) const {
    std::string_view rest = key;
    TpropertyGroup group = pgTop;
    size_t dot = rest.find('.');
    if (dot != std::string_view::npos) {
        // The first prefix has its own table because fewer parts may stand there than deeper down.
        // A key without a dot skips this block and stays in pgTop.
        group = partGroup(rest.substr(0, dot));
        rest.remove_prefix(dot + 1);
        // The test on group ends the walk at the first prefix that leads nowhere. The rest may
        // then still contain dots, which does no harm because pgNone has no defaults to compare
        // with.
        while (group != pgNone && (dot = rest.find('.')) != std::string_view::npos) {
            group = nestedGroup(group, rest.substr(0, dot));
            rest.remove_prefix(dot + 1);
        }
    }
    for (const TpropertyDefault& d : groupDefaults(group)) {
        if (rest != d.key) continue;
        switch (d.source) {
        case dsText:
            return d.text;
        case dsFillColour:
            // Given as a decimal number, while the colours in the tables are words such as
            // "black:100"; whoever reads a default colour must accept both forms.
            return std::to_string(defaultColour);
        case dsOpacity:
            return std::to_string(defOpacity);
        case dsLineWidth:
            return storedNumber(defLineWidth);
        case dsLineDot:
            return storedNumber(defLineDot);
        case dsLineGap:
            return storedNumber(defLineGap);
        case dsLineDash:
            return storedNumber(defLineDash);
        case dsSymbolSize:
            return storedNumber(defSymbolSize);
        case dsFontName:
            return defFontName;
        case dsFontSize:
            return storedNumber(defFontSize);
        case dsLineType:
            return group == pgSubLine ? "none" : "solid";
        case dsOffsetY:
            return obtype == 1 ? "-8" : "0";
        case dsRectangularPreview:
            // Only lines (2) and polygons (6) have a default here; for other types the text is
            // empty, as for an unknown key.
            return obtype == 2 ? "no" : obtype == 6 ? "yes" : "";
        }
    }
    return {};
}

std::string TstyleMan::defProp(const std::string& key) const {
    // 6 is the polygon type, so "rectangular preview" answers "yes" and "offset y" answers "0".
    // Callers with points or lines should pass their own type.
    return defProp(6, key);
}

std::string TstyleMan::defProp(int obtype, const std::string& key, const TStrings* basedOn) const {
    // Every line of the based-on style counts, its first too: the list holds property lines only.
    if (basedOn) {
        // The whole dotted key is looked up. A line that is present wins even when its value is
        // empty, so a style can override a default with nothing; only a missing line falls through
        // to the catalogue.
        const int i = basedOn->IndexOfName(key);
        if (i >= 0) return basedOn->ValueFromIndex(i);
    }
    return defProp(obtype, key);
}

int TstyleMan::defPropI(const std::string& key) const {
    // Uses the polygon defaults, as defProp without an object type does. Meant for whole-number
    // keys such as "priority".
    return os ? os->StrToInt(defProp(key)) : 0;
}

double TstyleMan::defPropD(const std::string& key) const {
    // The UK reading matches storedNumber, which writes with the UK format. The plain StrToDouble,
    // used above for sizes in the user's units, is not its counterpart.
    return os ? os->StrToDoubleUK(defProp(key)) : 0;
}

// ---- TstyleMan: default style, current style and pixel widths ----

void TstyleMan::setStyleDef(Tstyledef* sd) {
    // Null selects the manager's own default definition. The pointer passed in is only borrowed,
    // so it has to outlive its use here or be replaced by another call first.
    fstyleDef = sd ? sd : defStyleDef.get();
    // Every drawer starts from the defaults of the new definition.
    if (fill) fill->clear();
    // Loaded, not cleared: clearing keeps the text effect (a halo) of the last style drawn.
    if (text) text->load(nullptr);
    if (caption) caption->load(nullptr);
    if (line) line->clear();
    if (symbol) symbol->load(nullptr);
}

// Converts a size to pixels with a lower limit for positive sizes. A ground size is divided by
// currentMp: 10 at 2 per pixel gives 5. Otherwise the size is multiplied by ppmm: 0.1 at 4 per mm
// gives 0.4, which a min of 1 raises to 1.
double TstyleMan::PixelWidthD(double mms, double min) {
    double result = 0;
    if (fstyleDef && fstyleDef->sizeOnTheGround) {
        // Keeps the division below from dividing by zero. The member itself is changed, so the
        // scale stays 1 until something else sets it.
        if (currentMp == 0) currentMp = 1;
        result = mms / currentMp;
    } else {
        result = mms * ppmm;
    }
    // Only a positive size is raised: 0 or less keeps an invisible line invisible.
    if (result < min && mms > 0) result = min;
    // A size a style file can hold (1e308, a NaN from a slide) must not reach the drawers as an
    // infinity or a width no pixel count can hold.
    if (std::isnan(result)) return 0;
    // NaN has to be caught before this point, as its comparisons are false and clamp would return
    // it unchanged. An infinite size ends at the limit, and negative sizes are bounded the same
    // way.
    return std::clamp(result, -maxPixelWidth, maxPixelWidth);
}

double TstyleMan::PixelWidthD(double mms) {
    // One pixel is the least for a positive size, so thin lines stay visible when zoomed out.
    return PixelWidthD(mms, 1.0);
}

int TstyleMan::PixelWidth(double mms) {
    // Rounds to the nearest whole pixel, exact halves to the even one in the default rounding
    // mode: 2.5 gives 2 and 3.5 gives 4. The cast relies on the limit already applied in
    // PixelWidthD.
    return static_cast<int>(std::nearbyint(PixelWidthD(mms)));
}

// ---- end of TstyleMan ----

namespace r_style_internal {

TstyleMan& manager() {
    // The constructor has already put the new object in styleman when this assignment repeats it.
    // A call made while the manager is being built therefore returns that same object instead of
    // starting a second one.
    if (!styleman) styleman = new TstyleMan();
    return *styleman;
}

} // namespace r_style_internal

// ==== unit start and stop ====

void r_style_initialization() {
    // The pointers are reset, not freed, so a manager made earlier would be lost. No manager is
    // built here: the hooks create it when a colour is first needed.
    styleman = nullptr;
    fontman = nullptr;
    styleManHook = {hookCreate, hookColourFromName, hookLastcolour};
}

void r_style_finalization() {
    // The hooks go first, because hookColourFromName would otherwise create a new manager if a
    // colour were looked up during or after the release.
    styleManHook = {};
    if (os) {
        os->unassign(styleman);
        os->unassign(fontman);
    } else {
        // Deleting a null pointer does nothing, so no test is needed if no manager was ever made.
        // With os absent, the manager's destructor leaves the release to its members.
        delete styleman;
        styleman = nullptr;
        delete fontman;
        fontman = nullptr;
    }
}
