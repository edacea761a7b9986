#pragma once
// Plane geometry on chains (Txyvalues) and polygons (TpolyXyValues: ring 0 outer, later rings
// holes) of world points, y upwards: the shared line manager with its crossings, distances and
// measures, the smooth curve, and the segment calculator, chain intersector, box and clipper
// objects that the line manager and its users own.
//
// Every operation runs with the environment object alive (its trigonometry and utility objects
// hold the shared tolerance `trig->equality` and the duplicate rule `util->allowduplicates`).
// Results of the last operation are left in the line manager's fields (fxc, fyc, fvc, u1, u2,
// crossstatus, farea, fclockwise) for the caller to read right after the call. 2147483647.0
// stands for "no distance found".
#include "r_base.h"
#include "r_hitList.h"

#include <cstdint>
#include <memory>
#include <string>

inline constexpr double noDistance = 2147483647.0;

// Most points an operation makes from a step (resampling, curve sampling, symbols along a line):
// a step that asks for more is too small for the shape to be of use, and the memory and time would
// be set by the step rather than by the data (ten million points are 160 MB). Such a step is
// refused as a whole, never cut short partway.
inline constexpr double mostStepPoints = 1e7;

// Overlap classes of two rings.
inline constexpr int overlap_none = 0;
inline constexpr int overlap_ainb = 1;
inline constexpr int overlap_cut = 2;
inline constexpr int overlap_bina = 3;

// Result codes of the clipper.
inline constexpr int clip_unknown = 0;
inline constexpr int clip_inside = 1;
inline constexpr int clip_outside = 2;
inline constexpr int clip_cut = 3;
inline constexpr int clip_surround = 4;
inline constexpr int clip_invalid = 5;

// ---- Tsinuous ----
// A smooth curve through a list of points: one cubic Bezier segment between neighbouring points,
// leaving each point along the mean of its two neighbouring bearings. u runs 0..1 along the
// length (proportional to length at the points, linear in the Bezier parameter between them).
class Tsinuous : public TObject {
    KX_CLASS(Tsinuous, r_Geom)
  public:
    Tsinuous() = default;
    ~Tsinuous() override;

    Txyvalues fxy;
    double total = 0;
    bool isClosed = false;
    Tdlist lengths;
    // Control polygon: entry 3i is point i, 3i + 1 and 3i + 2 the inner control points of segment i.
    Txyvalues a;
    // Turn at the last point of an open curve; -1: none.
    double endchange = -1;
    double localU = 0;
    int controlIndex = 0;
    // Cumulative length fraction at each point; the last exactly 1.
    Tdlist control;

    [[nodiscard]] const Txyvalues& xy() const { return fxy; }
    void setXY(const Txyvalues& value);
    void setXYi(const Tpoints& value);

    void GetBezier(double& x, double& y, double control, double x0, double y0, double x1, double y1,
                   double x2, double y2, double x3, double y3) const;
    [[nodiscard]] double getBezierLength(double x0, double y0, double x1, double y1, double x2, double y2,
                                         double x3, double y3) const;
    void getXY(double& x, double& y, double u);
    void getXY(double& x, double& y, double localU, int controlIndex) const;
    // Screen orientation: measured from +x with y pointing downwards, -pi..pi.
    [[nodiscard]] double getDirection(double u);
    void GetXY(Txyvalues& curve, double maxstep);

  private:
    // setXY made control ascending (no NaN): a point's segment is found by halving.
    bool controlAscending = false;
};

// ---- TlinesIntersect ----
// Calculator for two straight segments A (P1-P2) and B (P3-P4), fed through its setters.
class TlinesIntersect : public TObject {
    KX_CLASS(TlinesIntersect, r_Geom)
  public:
    TlinesIntersect() = default;

    double fx0 = 0, fy0 = 0;
    double fx1 = 0, fy1 = 0, fx2 = 0, fy2 = 0;
    double fx3 = 0, fy3 = 0, fx4 = 0, fy4 = 0;
    double ua = 0, ub = 0;
    double u3 = 0, u4 = 0;
    // -99.0: not yet computed.
    double fangleA = -99.0, fAngleB = -99.0;
    bool fcongruent = false;
    bool fendtoend = false;
    bool fOverLap = false;
    bool fInSameLine = false;
    bool debug = false;
    bool end1 = false, end2 = false, end3 = false, end4 = false;
    double snap = 0.0001;
    double closestXa = 0, closestYa = 0;
    double closestXb = 0, closestYb = 0;

    void setx1(double v);
    void sety1(double v);
    void setx2(double v);
    void sety2(double v);
    void setx3(double v);
    void sety3(double v);
    void setx4(double v);
    void sety4(double v);
    // Returns its argument: the hook where coordinates would be cleaned on the way in.
    [[nodiscard]] double tidy(double v) const { return v; }
    // Crossing snapped onto the ends within snap; collinear cases set the flags.
    bool intersects();
    void getOverlap(double& u1a, double& u1b, double& u2a, double& u2b) const;
    [[nodiscard]] bool TeeJunction() const;
    // Shortest distance between the two segments (a segment of no length as its point).
    double Distance();
    double getAngleA();
    double getAngleB();
};

// Two points of a collinear overlap.
struct linkrec {
    double x1 = 0;
    double y1 = 0;
    double x2 = 0;
    double y2 = 0;
    friend bool operator==(const linkrec&, const linkrec&) = default;
};

// ---- TpolyIntersect ----
// All crossings between a cutting segment or chain and chains or polygon rings.
class TpolyIntersect : public TObject {
    KX_CLASS(TpolyIntersect, r_Geom)
  public:
    TpolyIntersect();
    ~TpolyIntersect() override;

    bool keepResults = false;
    std::string err;
    std::unique_ptr<TlinesIntersect> li;
    bool excludeends = false;
    std::vector<linkrec> overlaps;
    Tdlist cutB;
    Txyvalues resultsXY;
    // x: position along the cutter, y: position along the chain cut, z: that chain's ring index.
    Txyzvalues results;
    // Two-chain searches made (each chain against a chain or the rings of a polygon), counted so
    // that tests and benchmarks can tell how the work grows; nothing reads it.
    int64_t searches = 0;

    bool intersects(double x1, double y1, double x2, double y2, const Txyvalues& xy, bool excludeends);
    bool intersects(double x1, double y1, double x2, double y2, const Txyvalues& xy);
    // Segment index of xy against xy itself, its neighbours left out.
    bool intersects(int index, const Txyvalues& xy);
    bool intersects(double x1, double y1, double x2, double y2, const TpolyXyValues& xy);
    bool intersects(const Txyvalues& a, const TpolyXyValues& xy);
    bool intersects(const Txyvalues& a, const Txyvalues& b);
    // Always false: the callers read results.
    bool dointersects(double x1, double y1, double x2, double y2, const Txyvalues& xy, int s, int r, int k);
    void insertresults(Txyvalues& a, Txyvalues& b);
    void insertresults(Txyvalues& b);
    void getCut(const Txyvalues& b, int index, double& x, double& y) const;
    void breakLine(const Txyvalues& a, TpolyXyValues& xy) const;
    void breakLineB(const Txyvalues& b, TpolyXyValues& xy) const;
    bool polysIntersect(const TpolyXyValues& linesA, const TpolyXyValues& linesB, TpolyXyValues& xy);
    // Nodes a set of chains against each other; with breakLines every chain is cut at each node.
    void spaghetti(TpolyXyValues& xy, bool breakLines);
    bool selfCuts(const Txyvalues& xy, TpolyXyValues& lines);
    bool selfCuts(const Txyvalues& xy);
    bool doselfCuts(const Txyvalues& xy, TpolyXyValues& lines, bool split);

  private:
    bool searchChain(double x1, double y1, double x2, double y2, const Txyvalues& xy, int s, int r, int k,
                     const std::vector<int>* candidates);
    void recordCut(double x, double y, double z, int k, int n);
    bool multiSearch(const Txyvalues& a, const TpolyXyValues& rings, bool ringsOuter);
};

// ---- Tbox ----
class Tbox : public TkxObject {
    KX_CLASS(Tbox, r_Geom)
  public:
    Tbox() = default;
    ~Tbox() override;

    double minx = 0, miny = 0, maxx = 0, maxy = 0;
    double snap = 0;
    double minu = 0, maxu = 0;
    Txyvalues cutXY;
    Tdlist cutU;
    bool cutfound = false;
    bool isOutside = false;
    bool minfound = false, maxfound = false;

    // True when (x1, y1) lies outside the box (edges count as inside); then (cutX, cutY) is where
    // the segment towards the box centre meets the border first (left, right, bottom, top).
    bool radialIntersects(double x1, double y1, double& cutX, double& cutY);
    // The segment crosses the border of the box shrunk by snap; minu, maxu the first and last
    // crossing along it. Its box must overlap the shrunk box strictly.
    bool lineintersects(double x1, double y1, double x2, double y2);
    bool lineintersects(const Txyvalues& xy);
    // All crossings as ascending positions (a crossing at a segment's start counts only for the
    // segment before) and their border points in cutXY.
    bool lineintersects(const Txyvalues& xy, Tdlist& u);
    // With ellipseSteps > 0 against the ellipse inscribed in the box.
    bool lineintersects(const Txyvalues& xy, Tdlist& u, int ellipseSteps);
    // A ring (or line) with box (x1, y1)-(x2, y2) meets the box: lies in it, holds its centre
    // (not for a line) or crosses its border.
    bool PolygonIntersects(double x1, double y1, double x2, double y2, const Txyvalues& xy, bool isLine);
    bool PolygonIntersects(double x1, double y1, double x2, double y2, const TpolyXyValues& xy, bool isLine);
    bool PolygonIntersects(const TpolyXyValues& xy, bool isLine);
    // Cuts a polygon with box (x1, y1)-(x2, y2) down to the box in place, points outside moved
    // onto the border towards the centre; true when the box does not hold the polygon.
    bool clipPolygon(TpolyXyValues& xy, double x1, double y1, double x2, double y2);

  private:
    bool linesCross(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                    double& ua, double& ub) const;
    bool segmentCrosses(double x1, double y1, double x2, double y2);
};

// ---- Tclipper ----
class Tclipper : public TObject {
    KX_CLASS(Tclipper, r_Geom)
  public:
    Tclipper();
    ~Tclipper() override;

    std::unique_ptr<Tbox> bx;
    bool outside = false;
    std::unique_ptr<TlinesIntersect> li;
    TpolyXyValues chains;
    TpolyPolyXYvalues results;

    // Positions along the chains of xy where the cutter crosses them, ascending per chain; the
    // first box is the cutter's, the second xy's (computed where not given). The chain forms of
    // xy fill u only when cuts were found.
    bool findCuts(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                  const TpolyXyValues& xy, const TpolyXyValues& cutter, TpolyDlist& u);
    bool findCuts(double x1, double y1, double x2, double y2, const TpolyXyValues& xy,
                  const TpolyXyValues& cutter, TpolyDlist& u);
    bool findCuts(const TpolyXyValues& xy, const TpolyXyValues& cutter, TpolyDlist& u);
    bool findCuts(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                  const TpolyXyValues& xy, const Txyvalues& cutter, TpolyDlist& u);
    bool findCuts(double x1, double y1, double x2, double y2, const TpolyXyValues& xy, const Txyvalues& cutter,
                  TpolyDlist& u);
    bool findCuts(const TpolyXyValues& xy, const Txyvalues& cutter, TpolyDlist& u);
    bool findCuts(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                  const Txyvalues& xy, const TpolyXyValues& cutter, Tdlist& u);
    bool findCuts(double x1, double y1, double x2, double y2, const Txyvalues& xy, const TpolyXyValues& cutter,
                  Tdlist& u);
    bool findCuts(const Txyvalues& xy, const TpolyXyValues& cutter, Tdlist& u);
    bool findCuts(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                  const Txyvalues& xy, const Txyvalues& cutter, Tdlist& u);
    bool findCuts(double x1, double y1, double x2, double y2, const Txyvalues& xy, const Txyvalues& cutter,
                  Tdlist& u);
    bool findCuts(const Txyvalues& xy, const Txyvalues& cutter, Tdlist& u);

    // Clip codes (clip_...); the pieces inside the area in results. Object types: 1 point,
    // 2 line, 6 polygon, 20 text (as a point, ring clips only).
    int clipToBox(double x1, double y1, double x2, double y2, const TpolyXyValues& xy, int obType);
    int clipToBox(double x1, double y1, double x2, double y2, const TpolyXyValues& xy, double minx, double miny,
                  double maxx, double maxy, int obType);
    int clipToLoop(const Txyvalues& loop, const TpolyXyValues& xy, int obType);
    int clipToPolygon(const TpolyXyValues& poly, const TpolyXyValues& xy, int obType);
    // To the view's world box enlarged by marginPx pixels; a rotated view clips in screen
    // positions and gives world points back. A given object box with minx > maxx is computed.
    int clip(Tview* view, const TpolyXyValues& xy, int obType);
    int clip(Tview* view, const TpolyXyValues& xy, int obType, int marginPx);
    int clip(Tview* view, const TpolyXyValues& xy, double minx, double miny, double maxx, double maxy, int obType,
             int marginPx);
    // The polygon cut into parts by the cutter (clip_cut), or, for a closed cutter inside it,
    // the polygon with the cutter as a hole and the cutter alone (clip_surround).
    int cutPolygon(const TpolyXyValues& poly, const Txyvalues& cutter);
    int cutLine(const Txyvalues& line, const Txyvalues& cutter);
    int cutLine(double x1, double y1, double x2, double y2, const Txyvalues& line, const Txyvalues& cutter);

  private:
    // minx..maxy: the object's own box where the caller measured it (minx > maxx: not known).
    int doclipToBox(double x1, double y1, double x2, double y2, const TpolyXyValues& xy, int obType,
                    double minx = 0, double miny = 0, double maxx = -1, double maxy = 0);
    int doclipToLoop(const Txyvalues& loop, const TpolyXyValues& xy, int obType, double minx = 0,
                     double miny = 0, double maxx = -1, double maxy = 0);
};

// Working record of one ring while rings are nested: the smallest larger ring holding it
// (-1: none), its box and signed area; isIsland (odd depth) or hasChildren by the user.
struct looprec {
    int parent = -1;
    double minx = 0, miny = 0, maxx = 0, maxy = 0;
    double area = 0;
    bool isIsland = false;
    bool hasChildren = false;
};

// ---- TpolygonIndex ----
// Many points against one polygon: the answers of the line manager's inPolygon, from an index of
// each ring's segments made once, when the ring is first asked a second time (a small ring is
// tested plainly). The polygon is read, not copied: it must stay as it is while the index is in
// use. Answers follow the trigonometry's equality; questions asked at another equality than the
// one an index was made with are answered plainly.
class TpolygonIndex {
  public:
    explicit TpolygonIndex(const TpolyXyValues& poly);
    ~TpolygonIndex();
    TpolygonIndex(const TpolygonIndex&) = delete;
    TpolygonIndex& operator=(const TpolygonIndex&) = delete;

    // inPolygon: strictly inside ring 0 and inside no hole.
    [[nodiscard]] bool contains(double x, double y);
    // 1 inside, 0 outside, -1 on the border of ring 0 or of a hole round the point (within the
    // equality).
    [[nodiscard]] int side(double x, double y);
    // inLoop of one ring.
    [[nodiscard]] bool inRing(int ring, double x, double y);
    [[nodiscard]] const TpolyXyValues& polygon() const { return xy; }

  private:
    struct Trings;
    const TpolyXyValues& xy;
    std::unique_ptr<Trings> rings;
};

// ---- TlineMan ----
// Status bits of linesCross: 0x100/0x200/0x400/0x800 P1=P3, P1=P4, P2=P3, P2=P4 (set, not added;
// the segments then do not cross); 1 parallel apart; 2 on one line; 4/8 P3/P4 strictly inside A;
// 0x10/0x20 P1/P2 strictly inside B; 0x40/0x80 the crossing strictly inside A/B.
class TlineMan : public TkxObject {
    KX_CLASS(TlineMan, r_Geom)
  public:
    TlineMan();
    ~TlineMan() override;

    double fxc = 0, fyc = 0;
    double fvc = 0;
    double farea = 0;
    std::unique_ptr<Thitrec> fhit;
    double lastx = 0, lasty = 0;
    bool fclockwise = false;
    bool debug = false;
    std::unique_ptr<TStringList> debugList;
    std::unique_ptr<TpolyIntersect> polyIntersect;
    std::unique_ptr<Tsinuous> curve;
    bool assumeBounds = false;
    double u1 = 0, u2 = 0;
    int crossstatus = 0;
    bool snaptocorners = false;

    // ---- crossings ----
    bool linesCross(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                    int& status);
    bool linesCross(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4);
    bool linesCross(const xyrec& p1, const xyrec& p2, const xyrec& p3, const xyrec& p4);
    // Positions along A of its crossings with the chain (or every ring), ascending.
    bool linesCross(double x1, double y1, double x2, double y2, const Txyvalues& xy, Tdlist& u);
    bool linesCross(double x1, double y1, double x2, double y2, const TpolyXyValues& xy, Tdlist& u);
    bool linescross(double x1, double y1, double x2, double y2, const Txyvalues& xy, int first, int last);
    bool linescross(double x1, double y1, double x2, double y2, const Txyvalues& xy);
    bool linescross(double x1, double y1, double x2, double y2, const Txyvalues& xy, int first, int last,
                    bool wantClosest);
    bool linescross(const Txyvalues& a, const Txyvalues& b);
    // Every proper crossing of two chains as positions along each, ascending and each once;
    // collinear stretches add nothing.
    bool linescross(const Txyvalues& a, const Txyvalues& b, Tdlist& ca, Tdlist& cb);
    void getCut(const Txyvalues& xy, double u, double& x, double& y) const;

    // ---- distances ----
    double DistanceToInfiniteLine(double x, double y, double x1, double y1, double x2, double y2, double& u,
                                  double& xc, double& yc, bool& rightofline) const;
    double DistanceToInfiniteLine(double x, double y, double x1, double y1, double x2, double y2, double& u,
                                  double& xc, double& yc) const;
    double DistanceToInfiniteLine(double x, double y, double z, double x1, double y1, double z1, double x2,
                                  double y2, double z2, double& u, double& xc, double& yc, double& zc) const;
    double DistanceTo(double x, double y, double x1, double y1, double x2, double y2, double& u, double& xc,
                      double& yc) const;
    bool DistanceLessThan(double x, double y, const Txyvalues& xy, double& u, double& xc, double& yc,
                          double& d) const;
    double DistanceTo(double x, double y, const Txyvalues& xy, double& u, double& xc, double& yc) const;
    [[nodiscard]] double DistanceTo(double x, double y, const Txyvalues& xy) const;
    bool DistanceLessThan(double x, double y, const TpolyXyValues& xy, int& loop, double& u, double& xc,
                          double& yc, double& d) const;
    [[nodiscard]] bool DistanceLessThan(double x, double y, const Txyvalues& xy, double d) const;
    [[nodiscard]] bool DistanceLessThan(double x, double y, const TpolyXyValues& xy, double d) const;
    [[nodiscard]] double DistanceTo(double x, double y, const TpolyXyValues& xy) const;
    double DistanceTo(double x, double y, const TpolyXyValues& xy, int& loopIndex, double& u, double& xc,
                      double& yc) const;
    // Vertex-to-chain distances both ways: crossing chains do not give 0.
    bool DistanceLessThan(const Txyvalues& a, const Txyvalues& b, double& ua, double& xa, double& ya,
                          double& ub, double& xb, double& yb, double& d) const;
    double DistanceTo(const Txyvalues& a, const Txyvalues& b, double& ua, double& xa, double& ya, double& ub,
                      double& xb, double& yb) const;
    [[nodiscard]] bool DistanceLessThan(const Txyvalues& a, const Txyvalues& b, double d) const;
    [[nodiscard]] bool DistanceLessThan(const Txyvalues& a, const TpolyXyValues& b, double d) const;
    bool DistanceLessThan(const TpolyXyValues& a, const TpolyXyValues& b, int& loopa, double& ua, double& xa,
                          double& ya, int& loopb, double& ub, double& xb, double& yb, double& d) const;
    double DistanceTo(const TpolyXyValues& a, const TpolyXyValues& b, int& loopa, double& ua, double& xa,
                      double& ya, int& loopb, double& ub, double& xb, double& yb) const;

    // ---- points on lines ----
    bool PointOnLine(double x, double y, double x1, double y1, double x2, double y2, double snap, double& u);
    bool PointOnLine(double x, double y, double x1, double y1, double x2, double y2, double& u);
    bool PointOnInfiniteLine(double x, double y, double x1, double y1, double x2, double y2, double snap,
                             double& u);
    bool PointOnLine(double x, double y, double snap, const Txyvalues& xy, int& vertex, double& u,
                     bool findfirst);
    bool PointOnLine(double x, double y, double snap, const Txyvalues& xy, int& vertex, double& u);
    bool PointOnLine(double x, double y, double snap, const Txyvalues& xy);
    bool PointOnLine(double x, double y, const Txyvalues& xy, int& vertex, double& u);
    bool PointOnLine(double x, double y, double snap, const TpolyXyValues& xy);
    bool PointOnLine(double x, double y, double snap, const TpolyXyValues& xy, int& loop, int& vertex,
                     double& u);
    // Every hit as (vertex, position, distance); closest the index of the nearest.
    bool PointOnLine(double x, double y, double snap, const Txyvalues& xy, Txyzvalues& vud, int& closest);
    bool PointOnVertex(double x, double y, double& snap, const Txyvalues& xy, int& vertex) const;
    bool insertVertex(double x, double y, double snap, TpolyXyValues& xy);

    // ---- measures ----
    [[nodiscard]] double linelength(const Txyvalues& xy) const;
    [[nodiscard]] double linelength(const Txyvalues& xy, double startU, double endU) const;
    [[nodiscard]] double linelength(const Txyvalues& xy, double vertex) const;
    [[nodiscard]] double linelength(const Tpoints& xy) const;
    [[nodiscard]] double linelength(const TpolyXyValues& xy) const;
    // Positive for a clockwise ring (y upwards); each sets fclockwise and farea.
    double area(const Tpoints& xy);
    double area(const Txyvalues& xy);
    double area(const TpolyXyValues& xy);
    double area(const Txyvalues& xy, double lastx, double lasty);
    // An empty list leaves the variables as they were.
    void bounds(int& x1, int& y1, int& x2, int& y2, const Tpoints& xy) const;
    void bounds(double& x1, double& y1, double& x2, double& y2, const Txyvalues& xy) const;
    void bounds(double& x1, double& y1, double& x2, double& y2, const TpolyXyValues& xy) const;
    void bounds(double& x1, double& y1, double& x2, double& y2, const TpolyPolyXYvalues& xy) const;
    bool seedPoint(double& x, double& y, const Txyvalues& xy);
    bool seedPoint(double& x, double& y, const TpolyXyValues& xy);
    bool seedPoint(double& x, double& y, const TpolyXyValues& xy, bool irregular);
    bool seedPointForY(double& x, double y, double x1, double x2, const TpolyXyValues& xy, bool irregular);
    // Returns the area's magnitude; a ring of no area gives the middle of its box.
    double Centroid(const Txyvalues& xy, double& x, double& y);
    void Centroid(const TpolyXyValues& xy, double& x, double& y);
    double psuedoWidth(double x1, double y1, double x2, double y2, const Txyvalues& loop);
    double psuedoWidth(const Txyvalues& loop);
    [[nodiscard]] double aspectRatio(const Txyvalues& xy) const;
    void boundingCircle(const Txyvalues& xy, double& xc, double& yc, double& r) const;
    double plumpness(const Txyvalues& xy);
    void LinePercentPoint(double& x, double& y, double& dx, double& dy, const Txyvalues& xy, double percent);
    void LinePercentPoint(double& x, double& y, const Txyvalues& xy, double percent);
    void LinePercentPoint(double& u, const Txyvalues& xy, double percent);
    void LinePercentPoint(int& x, int& y, double& dx, double& dy, const Tpoints& xy, double percent);
    void LinePercentPoint(int& x, int& y, const Tpoints& xy, double percent);
    void lineFromEnd(int& x, int& y, double& dx, double& dy, const Tpoints& xy, double distance,
                     bool fromStart);
    void LineMidPoint(double& x, double& y, const Txyvalues& xy);
    void LineMidPoint(int& x, int& y, const Tpoints& xy);

    // ---- containment ----
    // Hit types in fhit.hittype: 1 inside, 2 on an edge, 4 on a vertex, 8 that vertex is the
    // first point, 16 the last point, 32 within snap of a one-point chain.
    // Strictly inside; a point on the boundary (within trig->equality) is outside.
    [[nodiscard]] bool inLoop(double x, double y, const Txyvalues& xy) const;
    [[nodiscard]] bool inLoop(int x, int y, const Tpoints& xy) const;
    bool inOrOnLoop(double x, double y, double snap, const Txyvalues& xy);
    int inWhichLoop(double x, double y, const TpolyXyValues& xy);
    int inOrOnWhichLoop(double x, double y, double snap, const TpolyXyValues& xy);
    [[nodiscard]] int inHole(double x, double y, const TpolyXyValues& xy) const;
    [[nodiscard]] int closestToWhichLoop(double x, double y, const TpolyXyValues& xy) const;
    bool inLoops(double x, double y, const TpolyXyValues& xy);
    bool inPolygon(double x, double y, const TpolyXyValues& xy);
    bool inPolygon(double x, double y, const TpolyXyValues& xy, double minx, double miny, double maxx,
                   double maxy);
    int inPolygon(double x, double y, const TpolyPolyXYvalues& xy);
    // The same through an index of the polygon (many points against one large polygon).
    bool inPolygon(double x, double y, TpolygonIndex& index);
    bool inOrOnPolygon(double x, double y, double snap, const TpolyXyValues& xy);

    // ---- chain editing ----
    // Positions are vertex + fraction. A vertex or position outside the chain leaves it as it is
    // (false where there is a result).
    [[nodiscard]] bool equal(const xyrec& a, const xyrec& b, double snap) const;
    [[nodiscard]] bool equal(const xyrec& a, const xyrec& b) const;
    [[nodiscard]] bool closed(const Txyvalues& xy, double snap) const;
    [[nodiscard]] bool closed(const Txyvalues& xy) const;
    [[nodiscard]] bool acute(const Txyvalues& xy) const;
    void closeLoop(Txyvalues& xy) const;
    void shorten(Txyvalues& xy, int shortenby) const;
    void shorten(Txyvalues& xy, int vertex, double u) const;
    void truncate(Txyvalues& xy, double u) const;
    void truncate(Txyvalues& xy, int vertex, double u) const;
    void truncate(Txyvalues& xy, int vertex1, double u1, int vertex2, double u2) const;
    bool extract(Txyvalues& xy, const Txyvalues& source, int vertex1, double u1, int vertex2,
                 double u2) const;
    bool extract(Txyvalues& xy, const Txyvalues& source, double u1, double u2) const;
    void splitChain(Txyvalues& a, Txyvalues& b, int vertex) const;
    bool splitChain(Txyvalues& a, Txyvalues& b, int vertex, double u) const;
    // u ascending; b[0] the start of a up to the first cut, b[1] from there to the next...
    bool splitchain(const Txyvalues& a, TpolyXyValues& b, const Tdlist& u) const;
    bool splitchain(const Txyvalues& a, TpolyXyValues& b, const Txyzvalues& xyu) const;
    void prePend(Txyvalues& a, const Txyvalues& b, bool reverse) const;
    void shift(TpolyXyValues& xy, double dx, double dy) const;
    void stretch(TpolyXyValues& xy, double x0, double y0, double fx, double fy) const;
    void stretch(TpolyXyValues& xy, double x0, double y0, double fx, double fy, double rotation) const;
    void rotate(TpolyXyValues& xy, double x0, double y0, double radians) const;
    void eliminateDuplicates(Txyvalues& xy, double snap) const;
    void eliminateDuplicates(Txyvalues& xy) const;
    void eliminateSpikes(Txyvalues& xy) const;
    void eliminateSpikes(Txyvalues& xy, double minangle) const;
    bool removeShortSegments(Txyvalues& xy, double minlength) const;
    bool resample(Txyvalues& xy, double maxgap, int minsteps) const;
    void resample(Txyvalues& xy, double maxgap) const;
    void resample(Tpoints& xy, double maxgap) const;
    void resampleWithoutloss(Txyvalues& xy, double maxgap) const;

    // ---- self-cuts and loops ----
    bool selfCuts(const Txyvalues& xy);
    // The chord from vertex1 to vertex2 against the chain outside the span between them.
    bool selfCuts(const Txyvalues& xy, int vertex1, int vertex2);
    bool selfCuts(const TpolyXyValues& xy, int loop, int vertex1, int vertex2);
    bool selfCuts(const TpolyXyValues& xy);
    bool selfcuts(const Txyvalues& xy, Tdlist& u);
    // Per ring, where it crosses other rings.
    bool selfcuts(const TpolyXyValues& xy, TpolyDlist& u);
    void applySelfCuts(Txyvalues& xy, const Tdlist& u) const;
    // pxy[0] the chain with its loops cut out, pxy[1]... the closed loops in the order closed.
    bool splitIntoLoops(const Txyvalues& xy, TpolyXyValues& pxy);

    // ---- overlap, identity and shared edges ----
    // Class of ring a against ring b: overlap_none, overlap_ainb, overlap_cut or overlap_bina.
    int Overlap(const Txyvalues& a, const Txyvalues& b);
    int Overlap(const Txyvalues& a, const TpolyXyValues& b);
    int Overlap(const TpolyXyValues& a, const TpolyXyValues& b);
    // Same points in the same direction; a closed ring may start at another vertex.
    [[nodiscard]] bool identical(const Txyvalues& a, const Txyvalues& b) const;
    [[nodiscard]] bool identical(const TpolyXyValues& a, const TpolyXyValues& b) const;
    // Segments of one chain running back over each other; their points are made exactly equal.
    bool SelfAdjacent(Txyvalues& xy, TiList& links) const;
    bool SelfAdjacent(TpolyXyValues& xy, TpolyIlist& links) const;
    // Segments of a running back along segments of b (a shared edge of two outlines).
    [[nodiscard]] bool Adjacent(const Txyvalues& a, const Txyvalues& b) const;
    bool Adjacent(const Txyvalues& a, const Txyvalues& b, TiList& linksA, TiList& linksB,
                  bool checkBounds) const;
    bool Adjacent(const TpolyXyValues& a, const TpolyXyValues& b, Tpoints& linksA, Tpoints& linksB,
                  bool checkBounds) const;
    [[nodiscard]] bool Adjacent(const TpolyXyValues& a, const TpolyXyValues& b) const;

    // ---- joining ----
    // Merges two outlines along the edges they share.
    bool Join(Txyvalues& a, const Txyvalues& b, bool checkbounds);
    bool Join(TpolyXyValues& a, const TpolyXyValues& b, bool checkbounds, bool allowseparated);
    // A chain cut where it runs back over itself, the pieces stitched.
    bool SelfJoin(const Txyvalues& a, TpolyXyValues& xy);
    void SelfJoin(const Txyvalues& a, TpolyXyValues& xy, const TiList& list);
    bool SelfJoin(const TpolyXyValues& a, TpolyXyValues& xy);

    // ---- stitching ----
    // Joins chains whose ends meet (within snap) into longer chains, closing those whose ends meet.
    void StitchLines(TpolyXyValues& lines);
    void StitchLines(TpolyXyValues& lines, double snap);
    // Ends on the box border are cut ends: never joined.
    void StitchLines(TpolyXyValues& lines, double minx, double miny, double maxx, double maxy, double snap);
    void StitchLinesOnXedge(TpolyXyValues& lines, double x, double snap);
    void StitchLinesOnYedge(TpolyXyValues& lines, double y, double snap);
    void doStitchLines(TpolyXyValues& lines, int mode, double minx, double miny, double maxx, double maxy,
                       double snap);

    // ---- polygon orientation, nesting and snapping ----
    // Ring 0 outer (area >= 0), later rings holes (area <= 0); rings of area 0 stay as they are.
    void CheckClockwise(TpolyXyValues& xy);
    // The ring of largest area first, then oriented.
    void CheckClockwiseAndOrder(TpolyXyValues& xy);
    // Closes the rings, drops those of no area and writes the rest back as outer rings (largest
    // first), each followed by the rings directly inside it as holes.
    void CheckPolygon(TpolyXyValues& xy);
    // Groups rings into polygons with their holes. The caller's rings are closed in place. Without
    // saveInnerIslands a ring at odd depth (a lake) is only a hole; islands in lakes are polygons.
    void ParentPolys(TpolyXyValues& xy, TpolyPolyXYvalues& polys, bool saveInnerIslands);
    void ParentPolys(TpolyXyValues& xy, TpolyPolyXYvalues& polys);
    // Every coordinate's fraction cut towards zero to whole snap steps; the whole part stays.
    void snapOrdinates(TpolyXyValues& xy, double snap) const;

    // ---- manifolds ----
    // The area cut by the chains that run from its border to its border; closed chains become
    // rings of their own (the ring forms) or holes (the polygon form).
    void MakeManifold(const Txyvalues& edge, const TpolyXyValues& chains, TpolyPolyXYvalues& results);
    // The same by cutting the loops one chain after the other, point by point; MakeManifold gives
    // its answer through a list of the loops' parts where the chains allow it.
    void MakeManifoldByCuts(const Txyvalues& edge, const TpolyXyValues& chains, TpolyPolyXYvalues& results);
    void MakeManifold(double x1, double y1, double x2, double y2, const TpolyXyValues& chains,
                      TpolyPolyXYvalues& results);
    void MakeManifold(double centrex, double centreY, double xRadius, double yRadius, int ellipseSteps,
                      const TpolyXyValues& chains, TpolyPolyXYvalues& results);
    void MakeManifold(const TpolyXyValues& poly, const TpolyXyValues& chains, TpolyPolyXYvalues& results);
    // The same; with keepOuterRings a closed chain running like an outer ring (area > 0) is also a
    // piece of its own, with the polygon's holes inside it (the clipper's whole outer rings).
    void MakeManifold(const TpolyXyValues& poly, const TpolyXyValues& chains, TpolyPolyXYvalues& results,
                      bool keepOuterRings);

    // ---- slivers, axes and squaring ----
    // Bearings (from +y towards +x, radians). A ring of fewer than 10 points that doubles back.
    [[nodiscard]] bool isSliver(const Txyvalues& xy) const;
    // Length-weighted mean bearing of the segments folded into a quarter turn about the first
    // segment's; 0 for a chain of no length.
    [[nodiscard]] double findPolyAxis(const Txyvalues& xy) const;
    // The axis turned by a right angle when the ring is longer across it than along it.
    [[nodiscard]] double findLongPolyAxis(const Txyvalues& xy) const;
    // Squares every corner of every closed ring about the polygon's axis.
    void MakeSquare(TpolyXyValues& xy) const;
    // Removes inner vertices where the direction changes by less than minangle degrees.
    void straighten(Txyvalues& xy, double minangle) const;

    // ---- hit tests ----
    // Hit types in fhit.hittype: 2 on the line, 4 on a vertex, 8 the first, 16 the last vertex,
    // 32 a point object (36). Object types 1 point, 2 line, 6 polygon, 20 text, 101 as a polygon.
    bool PointHit(const Txyvalues& xy, double x, double y, double snap);
    bool PointHit(const TpolyXyValues& xy, int obtype, double minx, double miny, double maxx, double maxy,
                  double x, double y, double snap);
    bool CircleHit(const TpolyXyValues& xy, int obtype, double minx, double miny, double maxx, double maxy,
                   double x, double y, double radius);
    bool BoxHit(const TpolyXyValues& xy, int obtype, double minx, double miny, double maxx, double maxy,
                double x1, double y1, double x2, double y2);
    bool PolyHit(const TpolyXyValues& xy, int obtype, double minx, double miny, double maxx, double maxy,
                 const TpolyXyValues& poly);
    bool LineHit(const TpolyXyValues& xy, int obtype, double minx, double miny, double maxx, double maxy,
                 const Txyvalues& linexy, double snap);

    // ---- text path ----
    // Adds the outline of value to the canvas's path: straight along a[0]-a[1] (or at a[0] turned
    // by rotation), or with hJustify >= 1000 letter by letter along the smooth curve through the
    // world chain original. TextHeight in pixels; maxgap a percentage of it.
    void GetTextPath(TCanvas* canvas, const std::string& fontname, const Tpoints& a, int TextHeight,
                     int hJustify, int vJustify, double rotation, const std::string& value, Tview* view,
                     double maxgap, const Txyvalues& original);
    // World bounds of the text laid at xy with TextHeight in metres; false (bounds untouched)
    // when there is no outline.
    bool GetTextBounds(const std::string& fontname, double TextHeight, int hJustify, int vJustify,
                       double rotation, const std::string& value, double maxgap, const Txyvalues& xy,
                       double& x1, double& y1, double& x2, double& y2);

  private:
    void debugShow(const std::string& s) const;
    void debugShow(double a, double b) const;
    [[nodiscard]] bool crossesAny(double x1, double y1, double x2, double y2, const Txyvalues& xy, int first,
                                  int last);
};

// ---- TCutLoop ----
// One ring cut in two by a chain whose ends lie on it. a runs from the first end along the ring
// to the second end and back along the chain; b along the chain and on round the ring. A failed
// cut leaves a and b from the last cut.
class TCutLoop : public TObject {
    KX_CLASS(TCutLoop, r_Geom)
  public:
    TCutLoop() = default;
    ~TCutLoop() override;

    Txyvalues a;
    Txyvalues b;
    double x1 = 0, y1 = 0;
    double x2 = 0, y2 = 0;
    double u1 = 0, u2 = 0;
    int v1 = 0, v2 = 0;

    [[nodiscard]] const Txyvalues& left() const { return a; }
    [[nodiscard]] const Txyvalues& right() const { return b; }
    bool cut(const Txyvalues& loop, const Txyvalues& xy);
    // From the end positions (v1, u1), (v2, u2) already found; false when the ring cannot be
    // split there (both ends at one place), a and b then as they were.
    bool apply(const Txyvalues& loop, const Txyvalues& xy);
};

// ---- TCutPoly ----
// A polygon cut by a chain from ring to ring: two ends on one ring cut it in two, ends on two
// rings join them into one ring; the rings are then grouped into polygons again.
class TCutPoly : public TObject {
    KX_CLASS(TCutPoly, r_Geom)
  public:
    TCutPoly();
    ~TCutPoly() override;

    std::unique_ptr<TCutLoop> cl;
    TpolyPolyXYvalues results;

    bool cut(const TpolyXyValues& poly, const Txyvalues& xy);
};

// The unit's shared objects: made on first use by their users (the line manager's constructor
// makes the clipper), freed by the unit's finalization.
extern TlineMan* lineman;
extern Tclipper* clipper;

void r_Geom_initialization();
void r_Geom_finalization();

// ==== buffers ====
#include <vector>

// ---- Tlink ----
// One link of an offset path: a straight link (x1, y1)-(x2, y2) with bearing g1 (0..2 pi; 0 on a
// link across a concave corner, whose bearing nothing reads) and length g2, or an arc of radius |v| round the input vertex (x1, y1) from bearing g1 to g2
// (curve 1: increasing, 2: decreasing). flags 1 marks the first link of a run (the offset of
// one input chain), 2 the last.
class Tlink : public TObject {
    KX_CLASS(Tlink, r_Geom)
  public:
    Tlink() = default;

    int flags = 0;
    int curve = 0;
    double x1 = 0, y1 = 0;
    double x2 = 0, y2 = 0;
    double g1 = 0, g2 = 0;
};

// Links are made one by one and never move: blocks of links, which emptying keeps for the
// next run (a long line's links are made again and again).
class Tlinkarray {
  public:
    Tlink& emplace_back();
    Tlink& back() { return (*this)[count - 1]; }
    [[nodiscard]] const Tlink& back() const { return (*this)[count - 1]; }
    Tlink& operator[](size_t i) { return blocks[i >> blockBits][i & blockMask]; }
    const Tlink& operator[](size_t i) const { return blocks[i >> blockBits][i & blockMask]; }
    [[nodiscard]] size_t size() const { return count; }
    [[nodiscard]] bool empty() const { return count == 0; }
    void clear() { count = 0; }

  private:
    static constexpr size_t blockBits = 10, blockMask = (size_t{1} << blockBits) - 1;
    std::vector<std::unique_ptr<Tlink[]>> blocks;
    [[gnu::noinline]] void addBlock();
    size_t count = 0;
};

// ---- TbufferLite ----
// Offset outlines at the distance v of chains and polygons: v > 0 to the right of the
// direction of travel (y upwards). Segments are offset straight, convex corners get arcs of
// radius |v| (15 degree steps, at least 2), concave corners a link across; where links cross,
// the path is cut into pieces and the pieces nearer the input than |v| are dropped (purge).
// Positions along the link list are link index + fraction (of an arc's sweep).
class TbufferLite : public TObject {
    KX_CLASS(TbufferLite, r_Geom)
  public:
    TbufferLite();
    ~TbufferLite() override;

    double u1 = 0, u2 = 0;
    double v = 0;
    Tdlist u;
    Tlinkarray q;
    TpolyPoints resultsi;
    TpolyXyValues results;
    TNotifyEvent onSymbol;
    double pendingx = 0, pendingy = 0, pendingRot = 0;
    int pendingcnt = 0;
    bool purge = true;
    // True: every link pair and every purge test in a plain loop; else through grids of boxes,
    // which find the same cuts and the same pieces (kept to check them against each other).
    bool plainSearch = false;
    // Whether the purge's search uses the processor's vector instructions where it has them (x86-64
    // with AVX2); the same pieces either way.
    bool vectorSearch = true;

    void execute(const Txyvalues& xy, double v, bool closed);
    // Results rounded to nearest (halves to even), exact repeats dropped.
    void execute(const Tpoints& xy, double v, bool closed);
    void execute(const TpolyXyValues& xy, double v);
    // A circle of 101 points.
    void execute(double x, double y, double v);
    void executeTorus(const Txyvalues& xy, double v);
    // Both sides and half circles at the ends as one closed run of links (a ring's two sides
    // as two runs), cut and purged together and stitched; one point gives a circle of 41.
    void ExecuteRoundEnded(const Txyvalues& xy, double v);
    void ExecuteRightLine(const Txyvalues& xy, double v);
    void ExecuteLeftLine(const Txyvalues& xy, double v);
    void ExecuteRightArea(const Txyvalues& xy, double v);
    void ExecuteLeftArea(const Txyvalues& xy, double v);
    void executeClosed(const Txyvalues& xy, double v);

    // ---- simple offsets and symbol lines ----
    // Offset segments joined directly: inner corners trimmed at the crossing, outer corners
    // bevelled, no arcs and no cutting. With y downwards v > 0 puts the forward side on the right.
    void executeSimpleLine(const Tpoints& xy, double v);
    void executeSimpleRightLine(const Txyvalues& xy, double v);
    void executeSimpleRightArea(const Txyvalues& xy, double v);
    // onSymbol at the first point and every step along the chain; a step of 0 or less places
    // nothing.
    void symbolLine(const Txyvalues& xy, double step);
    void symbolLine(const Tpoints& xy, double step);

  private:
    // Set while a round-ended outline is made: the kept pieces are then joined where the cuts
    // pair them (the positions of each crossing on its two links) before stitching.
    bool trace = false;
    // Per cut position (while tracing): the index in u of the same crossing's position on the
    // other link; -1 for none.
    TiList cutPartner;

    void loadLoop(const Txyvalues& xy, bool closed);
    bool selfcuts();
    void getextract(double s, double e, Txyvalues& xy);
    void makecut(const Txyvalues& input);
    void makecut(const TpolyXyValues& input);
    void joinPieces(const TiList& kept, size_t first);
    [[nodiscard]] bool DistanceLessThan(double x, double y, const Txyvalues& xy, double d) const;
    [[nodiscard]] bool DistanceLessThan(double x, double y, const TpolyXyValues& xy, double d) const;

    void linkPoint(double position, double& x, double& y) const;
    void testPair(int p, int j, std::vector<std::pair<double, int>>& found);

    // Working arrays of the cut search, kept between runs.
    struct Tscratch;
    std::unique_ptr<Tscratch> scratch;
};
