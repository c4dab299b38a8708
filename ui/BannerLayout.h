#pragma once
// The layout arithmetic of the main window: its banner strip and its minimised icon. It stands apart from
// any window so that a test can check it anywhere. Coordinates are client coordinates; all arithmetic is signed
// and truncates towards zero.

#include <algorithm>

struct BannerRect {
    int left, top, right, bottom;
};

struct BannerPoint {
    int x, y;
};

// Text alignment, with the values of DT_LEFT, DT_CENTER and DT_RIGHT.
enum BannerAlign { kBannerAlignLeft = 0, kBannerAlignCenter = 1, kBannerAlignRight = 2 };

struct BannerMetrics {
    int nTitleHeight;
    int nSubtitleHeight;
    int cxIcon;
    int cyIcon;
    int cyEdge;
    int nBorder;
    int nMargin;
    int nTitleIndent;
    int nSubtitleIndent;
    int nAlign;
    bool bIconSpace;
};

// Room for the icon, or for both lines of text, whichever is taller.
inline int BannerMinimumHeight(const BannerMetrics& m) {
    return std::max(m.cyIcon + m.nBorder + 2 * m.nMargin,
                    m.nTitleHeight + m.nSubtitleHeight + m.nBorder + 2 * m.nMargin + 2);
}

inline int BannerHeight(const BannerMetrics& m, int requested) { return std::max(requested, BannerMinimumHeight(m)); }

// The background fill leaves the bottom cyEdge rows to the 3-D edge.
inline BannerRect BannerFillRect(const BannerMetrics& m, const BannerRect& client) {
    return {client.left, client.top, client.right, client.bottom - m.cyEdge};
}

inline BannerPoint BannerIconPosition(const BannerMetrics& m) { return {m.nMargin, m.nMargin}; }

// One line of the title font beside the icon's room; a lone title is centred on the icon's height.
inline BannerRect BannerTitleRect(const BannerMetrics& m, const BannerRect& client, bool hasIcon, bool hasSubtitle) {
    BannerRect r;
    r.left = client.left + m.nTitleIndent;
    if (hasIcon || m.bIconSpace) r.left += m.nMargin + m.cxIcon;
    r.top = client.top + m.nMargin;
    if (!hasSubtitle) {
        int gap = (m.cyIcon - m.nTitleHeight) / 2;
        if (gap > 0) r.top += gap;
    }
    r.right = client.right - m.nBorder - m.nMargin;
    if (m.nAlign == kBannerAlignCenter) r.right -= r.left - client.left;
    r.bottom = r.top + m.nTitleHeight;
    return r;
}

// From under the title to the bottom of the client area, so that a long subtitle wraps onto more lines.
inline BannerRect BannerSubtitleRect(const BannerMetrics& m, const BannerRect& title, const BannerRect& client) {
    BannerRect r = title;
    if (m.nAlign == kBannerAlignLeft) r.left += m.nSubtitleIndent;
    if (m.nAlign == kBannerAlignRight) r.right -= m.nSubtitleIndent;
    r.top = title.bottom;
    r.bottom = client.bottom;
    return r;
}

// Where a minimised window draws its icon: centred, rounding half a pixel down-right.
inline BannerPoint MinimizedIconPosition(int clientWidth, int clientHeight, int cxIcon, int cyIcon) {
    return {(clientWidth - cxIcon + 1) / 2, (clientHeight - cyIcon + 1) / 2};
}
