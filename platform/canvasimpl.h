#pragma once
// Inside the layer only: what binds a canvas to the picture it draws into.
#include <QImage>
#include <QRegion>

class TCanvasImpl {
  public:
    QImage* image = nullptr; // not owned
    QRegion excluded;
};
