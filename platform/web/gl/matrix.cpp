/*
 * Builds transforms by multiplying onto the caller's matrix in place. Rotate and MultiplyDouble
 * fill a second matrix and pass it to Multiply as the right factor, while Translate writes the
 * last column directly. As each new factor goes on the right, the one added last acts on a point
 * first.
 */
#include "matrix.h"

#include <cmath>

namespace telvo::web::gl {

Matrix Multiply(const Matrix& a, const Matrix& b)
{
    // Kept apart from a and b, so that a caller can assign the product back over an operand.
    Matrix p;
    for (int row = 0; row < 4; ++row) {
        float a0 = a.at(row, 0), a1 = a.at(row, 1), a2 = a.at(row, 2), a3 = a.at(row, 3);
        for (int column = 0; column < 4; ++column)
            p.at(row, column) =
                a0 * b.at(0, column) + a1 * b.at(1, column) + a2 * b.at(2, column) + a3 * b.at(3, column);
    }
    return p;
}

void Translate(Matrix& m, float x, float y, float z)
{
    for (int row = 0; row < 4; ++row)
        m.at(row, 3) = m.at(row, 0) * x + m.at(row, 1) * y + m.at(row, 2) * z + m.at(row, 3);
}

void Rotate(Matrix& m, float angle, float x, float y, float z)
{
    // The sine and cosine of the angle in double precision, kept in single.
    double radians = double(angle) * M_PI / 180.0;
    float s = float(std::sin(radians));
    float c = float(std::cos(radians));
    Matrix r;
    if (y == 0.0f && z == 0.0f && x != 0.0f) {
        // About the X axis alone, as the show turns its pictures: the matrix
        // written out, no axis to normalise.
        if (x < 0.0f)
            s = -s;
        // r starts as the identity, so four entries are enough. At 90 degrees s is 1 and c about
        // 0, which takes (0, 1, 0) to (0, 0, 1).
        r.at(1, 1) = c;
        r.at(2, 2) = c;
        r.at(1, 2) = -s;
        r.at(2, 1) = s;
    } else {
        float length = std::sqrt(x * x + y * y + z * z);
        if (length == 0.0f)
            return;
        x /= length;
        y /= length;
        z /= length;
        float t = 1.0f - c;
        r.at(0, 0) = x * x * t + c;
        r.at(0, 1) = x * y * t - z * s;
        r.at(0, 2) = x * z * t + y * s;
        r.at(1, 0) = y * x * t + z * s;
        r.at(1, 1) = y * y * t + c;
        r.at(1, 2) = y * z * t - x * s;
        r.at(2, 0) = x * z * t - y * s;
        r.at(2, 1) = y * z * t + x * s;
        r.at(2, 2) = z * z * t + c;
    }
    m = Multiply(m, r);
}

void MultiplyDouble(Matrix& m, const double d[16])
{
    Matrix f;
    // Copied index for index, so d must be column-major too.
    for (int i = 0; i < 16; ++i)
        f.m[i] = float(d[i]);
    m = Multiply(m, f);
}

}  // namespace telvo::web::gl
