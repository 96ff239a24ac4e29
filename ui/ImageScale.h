#pragma once
// Scaling of an image by area: each pixel of the result is the mean of the part of the image it
// covers, each source pixel weighted by how much of it lies there. For making an image smaller
// this is as sharp as the smaller size allows (no pixel is dropped, none smeared beyond its
// neighbour); an image drawn at the size wanted is better still. Pure: no window code.
#include <cstdint>
#include <vector>

// pixels: width x height values 0xAARRGGBB, row by row from the top; each channel averaged on
// its own. An empty result for a size of 0 or pixels that do not match the size.
std::vector<uint32_t> ScaleImageByArea(const std::vector<uint32_t>& pixels, int width, int height, int toWidth,
                                       int toHeight);
