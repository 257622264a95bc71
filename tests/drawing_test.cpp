#include <algorithm>
#include <set>

#include "display/drawing.h"
#include "errors/runtime_errors.h"
#include "test_support.h"

class DrawingTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetProgramState();
        setGraphicsMode();
    }
    static std::set<std::pair<int, int>> pixelsOf(uint8_t color) {
        std::set<std::pair<int, int>> found;
        for (int y = 0; y < SCREEN_HEIGHT; ++y)
            for (int x = 0; x < SCREEN_WIDTH; ++x)
                if (pixel(x, y) == color) found.insert({x, y});
        return found;
    }
};

TEST_F(DrawingTest, FillBoxCornersInEitherOrder) {
    fillBox(248, 149, 71, 46, 7);
    const auto a = pixelsOf(7);
    clearScreen();
    fillBox(71, 46, 248, 149, 7);
    EXPECT_EQ(pixelsOf(7), a);
    EXPECT_EQ(a.size(), 178u * 104u);
    EXPECT_TRUE(a.count({71, 46}) && a.count({248, 149}));
}

TEST_F(DrawingTest, BoxesAndLinesIncludeBothEndsAndClip) {
    drawBox(0, 0, 319, 199, 15);
    EXPECT_EQ(pixelsOf(15).size(), 1036u);
    clearScreen();
    drawLine(130, 45, 318, 45, 9);
    EXPECT_EQ(pixelsOf(9).size(), 189u);
    drawLine(5, 10, 5, 3, 8);
    EXPECT_EQ(pixelsOf(8).size(), 8u);
    fillBox(310, 190, 400, 400, 3);  // clipped at the screen's edges
    EXPECT_EQ(pixelsOf(3).size(), 100u);
    fillBox(-50, -50, -1, -1, 4);  // wholly off the screen
    EXPECT_TRUE(pixelsOf(4).empty());
    screenState.textColor = 12;
    drawLine(0, 100, 3, 100, -1);  // -1 is the text colour
    EXPECT_EQ(pixelsOf(12).size(), 4u);
}

TEST_F(DrawingTest, PlotPointRoundsHalvesToEvenAndIgnoresOffScreen) {
    plotPoint(320.0f, 5.0f, 9);
    plotPoint(-0.6f, 5.0f, 9);
    plotPoint(5.0f, 199.5f, 9);  // rounds to 200: off the screen
    EXPECT_TRUE(pixelsOf(9).empty());
    struct Case { float x, y; int px, py; };
    for (Case c : {Case{10.5f, 3.5f, 10, 4}, {2.5f, 0.0f, 2, 0}, {0.4f, 1.6f, 0, 2}, {-0.5f, 0.0f, 0, 0}}) {
        clearScreen();
        plotPoint(c.x, c.y, 300);  // only the low byte counts: 44
        EXPECT_EQ(pixelsOf(44), (std::set<std::pair<int, int>>{{c.px, c.py}})) << c.x << "," << c.y;
    }
}

TEST_F(DrawingTest, CirclePixelSets) {
    using Set = std::set<std::pair<int, int>>;
    auto circle = [&](float cx, float cy, float r) {
        clearScreen();
        drawCircle(cx, cy, r, 5);
        Set offsets;
        for (auto [x, y] : pixelsOf(5)) offsets.insert({x - static_cast<int>(cx), y - static_cast<int>(cy)});
        return offsets;
    };
    EXPECT_EQ(circle(20, 28, 3), (Set{{3, 0}, {-3, 0}, {3, 1}, {3, -1}, {-3, 1}, {-3, -1}, {2, 2}, {2, -2}, {-2, 2},
                                      {-2, -2}, {1, 2}, {1, -2}, {-1, 2}, {-1, -2}, {0, 2}, {0, -2}}));
    EXPECT_EQ(circle(147, 20, 1), (Set{{1, 0}, {-1, 0}, {0, 1}, {0, -1}}));
    EXPECT_EQ(circle(50, 50, 0), (Set{{0, 0}}));
    EXPECT_EQ(runWithKeys(Keys{biosKey(' ')}, [] { drawCircle(10, 10, -1, 5); }).status, ERR_ILLEGAL_FUNCTION_CALL);
    EXPECT_EQ(runWithKeys(Keys{biosKey(' ')}, [] { drawCircle(10, 10, 1, -2); }).status, ERR_ILLEGAL_FUNCTION_CALL);
    EXPECT_EQ(runWithKeys(Keys{biosKey(' ')}, [] { drawCircle(10, 10, 40000, 5); }).status, ERR_OVERFLOW);
}

TEST_F(DrawingTest, FloodFillPaintsTheWholeScreenOrStopsAtItsBorder) {
    floodFill(1, 1, 54, -1);
    EXPECT_EQ(pixelsOf(54).size(), 64000u);

    clearScreen();
    drawBox(10, 10, 20, 20, 54);
    drawLine(15, 11, 15, 19, 54);  // split the inside in two
    floodFill(12, 12, 54, -1);
    EXPECT_EQ(pixelsOf(54).size(), 40u + 9u + 4u * 9u);
    EXPECT_EQ(pixel(17, 12), 0);
    floodFill(15, 15, 54, -1);  // starts on the border colour: nothing
    floodFill(400, 15, 54, -1);  // off the screen: nothing
    EXPECT_EQ(pixelsOf(54).size(), 85u);

    clearScreen();
    drawBox(30, 30, 40, 40, 7);  // a border colour other than the paint colour
    floodFill(35, 35, 9, 7);
    EXPECT_EQ(pixelsOf(9).size(), 81u);
}
