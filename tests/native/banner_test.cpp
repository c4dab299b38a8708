// The banner strip's layout arithmetic and the minimised dialog's icon position.

#include "ui/BannerLayout.h"

#include <gtest/gtest.h>

namespace {

// The banner's initial values, with the given icon size and an edge of 2 pixels.
BannerMetrics Defaults(int icon = 32) {
    BannerMetrics m;
    m.nTitleHeight = 15;
    m.nSubtitleHeight = 13;
    m.cxIcon = icon;
    m.cyIcon = icon;
    m.cyEdge = 2;
    m.nBorder = 1;
    m.nMargin = 5;
    m.nTitleIndent = 10;
    m.nSubtitleIndent = 10;
    m.nAlign = kBannerAlignLeft;
    m.bIconSpace = true;
    return m;
}

// The client area of a banner window W pixels wide and 60 high: one-pixel border all round.
BannerRect Client(int windowWidth) { return {0, 0, windowWidth - 2, 58}; }

void ExpectRect(const BannerRect& r, int left, int top, int right, int bottom) {
    EXPECT_EQ(r.left, left);
    EXPECT_EQ(r.top, top);
    EXPECT_EQ(r.right, right);
    EXPECT_EQ(r.bottom, bottom);
}

TEST(BannerLayout, HeightIsNeverBelowTheRoomForIconOrBothLines) {
    struct Case {
        int icon, titleHeight, requested, minimum, height;
    } cases[] = {
        {32, 15, 60, 43, 60}, // the icon decides: 32 + 1 + 10
        {48, 15, 60, 59, 60}, // still below the default height
        {64, 15, 60, 75, 75}, // large icons make the banner, and so the dialog's growth, taller
        {16, 15, 20, 41, 41}, // small icons: the two lines of text decide: 15 + 13 + 1 + 10 + 2
        {32, 40, 60, 66, 66}, // a tall title font
        {32, 15, 43, 43, 43}, // the minimum itself is accepted
    };
    for (const Case& c : cases) {
        BannerMetrics m = Defaults(c.icon);
        m.nTitleHeight = c.titleHeight;
        EXPECT_EQ(BannerMinimumHeight(m), c.minimum) << "icon " << c.icon << ", title " << c.titleHeight;
        EXPECT_EQ(BannerHeight(m, c.requested), c.height) << "icon " << c.icon << ", title " << c.titleHeight;
    }
}

TEST(BannerLayout, DefaultRectanglesInAWindowOfAnyWidth) {
    for (int width : {200, 781}) {
        SCOPED_TRACE(width);
        BannerMetrics m = Defaults();
        BannerRect title = BannerTitleRect(m, Client(width), true, true);
        ExpectRect(title, 47, 5, width - 8, 20);
        ExpectRect(BannerSubtitleRect(m, title, Client(width)), 57, 20, width - 8, 58);
        ExpectRect(BannerFillRect(m, Client(width)), 0, 0, width - 2, 56); // rows 0 to 55
        EXPECT_EQ(BannerIconPosition(m).x, 5);
        EXPECT_EQ(BannerIconPosition(m).y, 5);
    }
}

TEST(BannerLayout, LoneTitleIsCentredOnTheIconHeightOnlyWhenItFits) {
    struct Case {
        int icon, titleHeight, top;
    } cases[] = {
        {32, 15, 13}, // (32 - 15) / 2 = 8
        {48, 15, 21}, // 16
        {32, 31, 5},  // (32 - 31) / 2 truncates to 0
        {32, 40, 5},  // a title taller than the icon stays at the margin
    };
    for (const Case& c : cases) {
        BannerMetrics m = Defaults(c.icon);
        m.nTitleHeight = c.titleHeight;
        BannerRect title = BannerTitleRect(m, Client(400), true, false);
        EXPECT_EQ(title.top, c.top) << "icon " << c.icon << ", title " << c.titleHeight;
        EXPECT_EQ(title.bottom, c.top + c.titleHeight);
    }
    ExpectRect(BannerTitleRect(Defaults(), Client(400), true, false), 47, 13, 392, 28);
}

TEST(BannerLayout, TitleKeepsTheIconRoomUnlessToldOtherwise) {
    BannerMetrics m = Defaults();
    EXPECT_EQ(BannerTitleRect(m, Client(400), false, true).left, 47);
    m.bIconSpace = false;
    EXPECT_EQ(BannerTitleRect(m, Client(400), false, true).left, 10);
    EXPECT_EQ(BannerTitleRect(m, Client(400), true, true).left, 47);
    EXPECT_EQ(BannerTitleRect(Defaults(64), Client(400), true, true).left, 79);
}

TEST(BannerLayout, AlignmentMovesTheRightEdgeAndTheSubtitleIndent) {
    const int width = 400;
    BannerMetrics m = Defaults();

    m.nAlign = kBannerAlignCenter;
    BannerRect title = BannerTitleRect(m, Client(width), true, true);
    ExpectRect(title, 47, 5, width - 55, 20);
    ExpectRect(BannerSubtitleRect(m, title, Client(width)), 47, 20, width - 55, 58);

    m.nAlign = kBannerAlignRight;
    title = BannerTitleRect(m, Client(width), true, true);
    ExpectRect(title, 47, 5, width - 8, 20);
    ExpectRect(BannerSubtitleRect(m, title, Client(width)), 47, 20, width - 18, 58);
}

TEST(MinimizedIcon, CentredWithTheQuotientTruncatedTowardsZero) {
    struct Case {
        int client, icon, at;
    } cases[] = {
        {36, 32, 2},  {37, 32, 3}, {32, 32, 0},
        {33, 32, 1},  {30, 32, 0}, // (30 - 32 + 1) / 2 = -1 / 2 truncates to 0, not -1
        {20, 32, -5},              // (20 - 32 + 1) / 2 = -11 / 2 = -5
    };
    for (const Case& c : cases) {
        BannerPoint at = MinimizedIconPosition(c.client, c.client + 4, c.icon, c.icon);
        EXPECT_EQ(at.x, c.at) << "client " << c.client;
        EXPECT_EQ(at.y, (c.client + 4 - c.icon + 1) / 2) << "client " << c.client;
    }
    BannerPoint wide = MinimizedIconPosition(160, 36, 32, 32);
    EXPECT_EQ(wide.x, 64);
    EXPECT_EQ(wide.y, 2);
}

} // namespace
