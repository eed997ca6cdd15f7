// 4 x 4 matrices in the row-vector convention of the display device
// (p' = p x M, rows stored one after another), with the camera and world
// transforms the device is drawn with: left-handed look-at and perspective,
// translation, scaling, rotation about z.
#pragma once

#include <cmath>

// Builds and combines the transforms that place quads in the scene and project them. Points are
// row vectors, so in a product the left matrix acts first, and a translation sits in the last row.
// A fresh matrix is the identity, which lets each builder write only the entries that differ.
// World steps are chained by multiplication and the view and projection matrices come last.
struct Matrix4 {
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float& at(int row, int column) { return m[row * 4 + column]; }
  float at(int row, int column) const { return m[row * 4 + column]; }
};

struct Vector3 {
  float x = 0, y = 0, z = 0;
};

inline Matrix4 MatrixMultiply(const Matrix4& a, const Matrix4& b) {
  Matrix4 r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float sum = 0;
      for (int k = 0; k < 4; ++k) sum += a.at(i, k) * b.at(k, j);
      r.at(i, j) = sum;
    }
  return r;
}

inline Matrix4 MatrixTranslation(float x, float y, float z) {
  Matrix4 r;
  r.at(3, 0) = x, r.at(3, 1) = y, r.at(3, 2) = z;
  return r;
}

inline Matrix4 MatrixScaling(float x, float y, float z) {
  Matrix4 r;
  r.at(0, 0) = x, r.at(1, 1) = y, r.at(2, 2) = z;
  return r;
}

// The point (1, 0) goes to (cos, sin), so a positive angle turns the x axis towards the y axis.
inline Matrix4 MatrixRotationZ(float angle) {
  Matrix4 r;
  const float c = std::cos(angle), s = std::sin(angle);
  r.at(0, 0) = c, r.at(0, 1) = s;
  r.at(1, 0) = -s, r.at(1, 1) = c;
  return r;
}

inline Matrix4 MatrixLookAtLH(const Vector3& eye, const Vector3& at, const Vector3& up) {
  auto normal = [](Vector3 v) {
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // A zero vector is returned unchanged to avoid dividing by zero. If up is parallel to the view
    // direction, x and y become zero and the matrix is degenerate.
    return length > 0 ? Vector3{v.x / length, v.y / length, v.z / length} : v;
  };
  auto cross = [](Vector3 a, Vector3 b) {
    return Vector3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  };
  auto dot = [](Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
  const Vector3 z = normal({at.x - eye.x, at.y - eye.y, at.z - eye.z});
  const Vector3 x = normal(cross(up, z));
  const Vector3 y = cross(z, x);
  Matrix4 r;
  r.at(0, 0) = x.x, r.at(0, 1) = y.x, r.at(0, 2) = z.x;
  r.at(1, 0) = x.y, r.at(1, 1) = y.y, r.at(1, 2) = z.y;
  r.at(2, 0) = x.z, r.at(2, 1) = y.z, r.at(2, 2) = z.z;
  r.at(3, 0) = -dot(x, eye), r.at(3, 1) = -dot(y, eye), r.at(3, 2) = -dot(z, eye);
  return r;
}

// Depth runs from 0 at zNear to 1 at zFar after division by w, which is the view z. With 1 and 101
// the entries are 1.01 and -1.01: z = 1 gives 0, and z = 101 gives 101 / 101 = 1. zNear and zFar
// must differ, and aspect must not be 0.
inline Matrix4 MatrixPerspectiveFovLH(float fovY, float aspect, float zNear, float zFar) {
  Matrix4 r;
  const float yScale = 1.0f / std::tan(fovY / 2);
  r.at(0, 0) = yScale / aspect;
  r.at(1, 1) = yScale;
  r.at(2, 2) = zFar / (zFar - zNear);
  r.at(2, 3) = 1;
  r.at(3, 2) = -zNear * zFar / (zFar - zNear);
  r.at(3, 3) = 0;
  return r;
}
