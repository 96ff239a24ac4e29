/*
 * Aligns a proposed window position with nearby area edges: with dx 15, a left gap of 14 snaps, 15
 * doesn't.
 */
#include "app/WorkAreaSnap.h"

void SnapPositionToArea(const SnapArea& area, int& x, int& y, int cx, int cy, int dx, int dy)
{
    if (area.left < x && x < area.left + dx) x = area.left;
    if (area.top < y && y < area.top + dy) y = area.top;
    if (area.right - dx < x + cx && x + cx < area.right) x = area.right - cx;
    if (area.bottom - dy < y + cy && y + cy < area.bottom) y = area.bottom - cy;
}
