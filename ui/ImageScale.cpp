#include "ui/ImageScale.h"

#include <algorithm>
#include <cmath>

namespace {
struct Span {
    int first;                   // first source index
    std::vector<double> weights; // of first, first + 1, ...; they sum to 1
};

// The source pixels that target pixel i of n covers, of a line of length from.
Span Cover(int i, int n, int from)
{
    const double begin = double(i) * from / n;
    const double end = double(i + 1) * from / n;
    Span span{int(std::floor(begin)), {}};
    for (int k = span.first; k < from && k < end; ++k)
        span.weights.push_back((std::min(end, double(k + 1)) - std::max(begin, double(k))) / (end - begin));
    return span;
}
} // namespace

std::vector<uint32_t> ScaleImageByArea(const std::vector<uint32_t>& pixels, int width, int height, int toWidth,
                                       int toHeight)
{
    if (width <= 0 || height <= 0 || toWidth <= 0 || toHeight <= 0 || pixels.size() != size_t(width) * size_t(height))
        return {};
    std::vector<Span> columns, rows;
    for (int x = 0; x < toWidth; ++x) columns.push_back(Cover(x, toWidth, width));
    for (int y = 0; y < toHeight; ++y) rows.push_back(Cover(y, toHeight, height));
    std::vector<uint32_t> out(size_t(toWidth) * size_t(toHeight));
    for (int y = 0; y < toHeight; ++y) {
        const Span& row = rows[size_t(y)];
        for (int x = 0; x < toWidth; ++x) {
            const Span& column = columns[size_t(x)];
            double sum[4] = {0, 0, 0, 0};
            for (size_t r = 0; r < row.weights.size(); ++r)
                for (size_t c = 0; c < column.weights.size(); ++c) {
                    const uint32_t p =
                        pixels[size_t(row.first + int(r)) * size_t(width) + size_t(column.first + int(c))];
                    const double w = row.weights[r] * column.weights[c];
                    for (int ch = 0; ch < 4; ++ch) sum[ch] += w * double((p >> (8 * ch)) & 0xFF);
                }
            uint32_t v = 0;
            for (int ch = 0; ch < 4; ++ch) v |= uint32_t(std::clamp(std::lround(sum[ch]), 0L, 255L)) << (8 * ch);
            out[size_t(y) * size_t(toWidth) + size_t(x)] = v;
        }
    }
    return out;
}
