#pragma once
// The pieces of the file and folder picker: the overwrite question, the clickable path bar and the
// preview pane that draws a quick picture of a drawing file, a shapefile or a raster image.
#include "r_base.h"

#include <memory>
#include <string>
#include <vector>

class TStringList;
class TBitmap;

namespace r_pick {

// True when the file may be written: always with "allow overwrite" = "yes" in the settings, else
// when it does not exist, else the answer of the question "<name>" already exists. Overwrite?
// asked at the screen point.
bool OverwriteOK(int x, int y, const std::string& filename);

// A typed save name with the first allowed extension appended, unless it already ends with one of
// them in any case ("plan.DRA" stays). fextstr lists the extensions between commas (",dra,shp,");
// empty allows any name as typed.
[[nodiscard]] std::string withSaveExtension(const std::string& name, const std::string& fextstr);

// Whether the picker's file list shows the entry `name` of `folder` (with a trailing '/'): only
// names with an extension; with allowed extensions (lfextstr, lower case between commas) only
// those; with a wanted bit depth above 0, BMP and TIFF files only of that depth by their header.
[[nodiscard]] bool fileListed(const std::string& folder, const std::string& name, const std::string& lfextstr,
                              int wantedBitDepth);
// The count above the picker's file list: 'no "dra" files found', '1 "dra" file found', '5 "dra"
// files found', or without allowed extensions '5 files found'.
[[nodiscard]] std::string fileCountText(int count, const std::string& fextstr);

// The current folder as a row of folder names, each ending with '/'. Hovering a name highlights it
// and those before it; clicking fires onresult, and path() then gives the folder up to the name.
class TpickPath : public TKXcontrol {
    KX_CLASS(TpickPath, r_pick)
  public:
    explicit TpickPath(TComponent* aowner);
    ~TpickPath() override;
    // '/' separates (a '\' too); the text up to and including a "//" is the first segment.
    void setpath(const std::string& value);
    // The segments up to and including the hovered one; empty when none is hovered.
    [[nodiscard]] std::string getPath() const;
    [[nodiscard]] std::string path() const { return getPath(); }
    // The pointer at (x, y) in control coordinates (the mouse-move handler).
    void doMouseMove(int x, int y);
    void doMouseLeave();
    void doClick();

    int hit = -1;
    std::unique_ptr<TStringList> list; // the segments
    std::vector<TRect> box;            // one per segment, control coordinates
    TNotifyEvent onresult;
    std::string caption;
    std::string saveFilename;

  protected:
    void Paint() override;

  private:
    void layout();
};

// A quick picture of the selected file, drawn once per file name.
class TpickPreview : public TKXcontrol {
    KX_CLASS(TpickPreview, r_pick)
  public:
    explicit TpickPreview(TComponent* aowner);
    ~TpickPreview() override;
    [[nodiscard]] const std::string& fname() const { return ffname; }
    // Draws the file's preview; the same name again draws nothing.
    void setname(const std::string& value);
    // Invalidates and repaints at once.
    void refresh();
    void doResize();

    std::unique_ptr<Tview> view;
    std::unique_ptr<TBitmap> bm; // 24 bits per pixel
    // How often the picture was copied to the control while drawing the last file (the vector
    // previews copy it as they go); beeps for an image whose depth cannot be shown.
    int copies = 0;
    int beeps = 0;

  protected:
    void Paint() override;

  private:
    std::string ffname;
    void copyToControl();
    void centreOn(double x1, double y1, double x2, double y2);
    // The objects of a drawing file or shapefile; copied to the control after every `every`.
    void drawObjects(int fileType, int every);
    void drawImage(int fileType);
};

} // namespace r_pick
