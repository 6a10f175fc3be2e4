// Skew estimation of a scanned page: ray variance on text pages, border
// lines of a Canny edge map on picture pages.
#pragma once

#include "imageprcess/ImageData.h"

class SkewManager {
public:
    // The side an edge scan starts from.
    enum EdgeType {
        EdgeLeft = 0,   // rows scanned from the left
        EdgeTop = 1,    // columns scanned from the top
        EdgeRight = 2,  // rows scanned from the right
        EdgeBottom = 3, // columns scanned from the bottom
    };

    SkewManager() = default;
    virtual ~SkewManager();
    SkewManager(const SkewManager&) = delete;
    SkewManager& operator=(const SkewManager&) = delete;

    // The page's skew in radians into angle; false when the edge map of a
    // picture page cannot be made (angle then unchanged).
    bool GetSkewAngle(bool isText, ImageData& image, double& angle, int mode);
    // Text estimate in radians; the angle field keeps it in degrees.
    double GetTextSkewAngle(ImageData& image, int rowStep);
    // Border estimate of one side in radians, with its confidence and span.
    double GetImageSkewAngle(ImageData& edges, int lines, EdgeType side, int hits,
                             double* confidence, double* span);
    // Variance of the dark-pixel counts of the rays at one angle.
    double Histogram(ImageData& image, double angleDegrees);
    // Dark pixels along one ray starting at the left end of `row`.
    int CastRay(ImageData& image, int row, const double& run, int direction);
    // Bytes below 128 in row[from, to).
    int bit_count(unsigned char* row, unsigned int from, unsigned int to);

    double Angle() const { return angle; }
    int RowStep() const { return rowStep; }

private:
    double angle = 0.0;
    int rowStep = 10;
    int capacity = 0;
    int* counts = nullptr;

    void reserveCounts(int needed);
};

// x rounded to `digits` decimals, halves away from zero.
double round(double x, int digits);
