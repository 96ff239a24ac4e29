#pragma once
// The snapping of a window position onto the edges of a work area, without any window.

struct SnapArea {
    int left;
    int top;
    int right;
    int bottom;
};

// Pulls the proposed position (x, y) of a window of size cx by cy onto an edge of area when
// that edge of the window lies strictly inside the distance (dx horizontally, dy vertically)
// from it. In order: left, top, right, bottom, each step seeing the values of the steps
// before it. The size never changes.
void SnapPositionToArea(const SnapArea& area, int& x, int& y, int cx, int cy, int dx, int dy);
