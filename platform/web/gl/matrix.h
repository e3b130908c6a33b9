// 4 x 4 matrices as OpenGL keeps them: column-major, single precision,
// each product taken in single precision in the order a desktop GL takes
// it, so that a vertex lands on the same pixels as it does there.
#ifndef TELVO_WEB_GL_MATRIX_H
#define TELVO_WEB_GL_MATRIX_H

namespace telvo::web::gl {

struct Matrix {
    // m[column * 4 + row]
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    float& at(int row, int column) { return m[column * 4 + row]; }
    float at(int row, int column) const { return m[column * 4 + row]; }
};

// a x b
Matrix Multiply(const Matrix& a, const Matrix& b);

// m x the translation by (x, y, z), written out as a GL does it: only the
// last column changes.
void Translate(Matrix& m, float x, float y, float z);

// m x the rotation by angle degrees about the axis (x, y, z); an axis of
// length 0 leaves m as it is.
void Rotate(Matrix& m, float angle, float x, float y, float z);

// m x d, where d was computed in double precision (a frustum, a
// perspective): taken to single precision first, as glMultMatrixd does.
void MultiplyDouble(Matrix& m, const double d[16]);

// The clip coordinates of the point (x, y, z, 1).
inline void TransformPoint(const Matrix& m, float x, float y, float z, float out[4])
{
    for (int row = 0; row < 4; ++row)
        out[row] = m.at(row, 0) * x + m.at(row, 1) * y + m.at(row, 2) * z + m.at(row, 3);
}

}  // namespace telvo::web::gl

#endif
