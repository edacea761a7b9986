// One frame of the turning globe, drawn from a day/night map made from a generated frame file,
// written as "globe_render.png" beside the test program for a person to look at.
#include "pngtest.h"
#include "r_bitmapRaw.h"
#include "r_date.h"
#include "tn_globe.h"
#include "tn_sun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int mapW = 720, mapH = 360;

// Ocean, land in a checkerboard of 30-degree squares that greens through the year, polar ice;
// the night image dark with a grid of lights.
void frameColour(int frame, int x, int y, uint8_t bgr[3]) {
    const double lng = (x + 0.5) * 360.0 / mapW - 180, lat = 90 - (y + 0.5) * 180.0 / mapH;
    const bool land =
        ((static_cast<int>(std::floor(lng / 30)) + static_cast<int>(std::floor(lat / 30))) & 1) != 0;
    if (frame == 12) {
        const bool light = land && x % 12 == 3 && y % 12 == 5;
        bgr[0] = light ? 120 : 45;
        bgr[1] = light ? 220 : 18;
        bgr[2] = light ? 255 : 12;
        return;
    }
    if (std::fabs(lat) > 70) {
        bgr[0] = bgr[1] = bgr[2] = 235;
    } else if (land) {
        bgr[0] = 40;
        bgr[1] = static_cast<uint8_t>(110 + 8 * (frame < 6 ? frame : 11 - frame));
        bgr[2] = 70;
    } else {
        bgr[0] = 150;
        bgr[1] = 80;
        bgr[2] = 25;
    }
}

std::string writeFrameFile(const std::string& path) {
    const int rowL = (mapW * 3 + 3) & ~3;
    const int32_t head[6] = {mapW, mapH, 24, rowL, rowL * mapH, 13};
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(head), sizeof head);
    std::vector<char> row(rowL, 0);
    for (int k = 0; k < 13; ++k)
        for (int fileRow = 0; fileRow < mapH; ++fileRow) {
            for (int x = 0; x < mapW; ++x)
                frameColour(k, x, mapH - 1 - fileRow, reinterpret_cast<uint8_t*>(&row[3 * x]));
            f.write(row.data(), rowL);
        }
    return path;
}

} // namespace

TEST(GlobeRender, OneFrameAsPng) {
    const char* home = std::getenv("HOME");
    const std::string frames = writeFrameFile(std::string(home ? home : "/tmp") + "/render.bin");
    TsunBase2 sb;
    sb.setDate(getDateman()->EncodeDateTime(2024, 6, 21, 16, 0, 0));
    TsunEle2 se(frames);
    ASSERT_TRUE(se.generateMap(&sb)) << se.err;
    double sunLong = 0, sunLat = 0;
    sb.sunOver(sunLong, sunLat);

    Tglobe gb;
    gb.setTilt(30);
    gb.setCentreLong(sunLong + 70); // the evening terminator in view
    TrawBitmap24 frame;
    frame.setsize(800, 600);
    const Tbgr back{0, 0, 0};
    frame.fillAll(back);
    const int radius = static_cast<int>(std::nearbyint(300 * 0.83));
    gb.DrawMap(frame, 400, 300, radius, *se.image(), back);

    Tbgr centre, corner, lit, dark;
    frame.getPixel(400, 300, centre);
    frame.getPixel(3, 3, corner);
    EXPECT_NE(centre, back);
    EXPECT_EQ(corner, back);
    // Towards the Sun (left of centre) the globe is brighter than on the night side (right).
    frame.getPixel(400 - radius / 2, 300, lit);
    frame.getPixel(400 + radius * 9 / 10, 300, dark);
    EXPECT_GT(lit.blue + lit.green + lit.red, dark.blue + dark.green + dark.red);

    const std::string png = besideTheProgram("globe_render.png");
    ASSERT_TRUE(savePng(frame, png));
    EXPECT_GT(std::filesystem::file_size(png), 1000u);
    std::cout << "globe frame written to " << png << "\n";
}
