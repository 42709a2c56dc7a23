// Dense square-matrix kernel: Gauss-Jordan inversion with full pivoting, products, copy, zeroing.
// A matrix of order m is m*m doubles row after row, element (i, j) at index i*m + j; each span
// passed here holds at least m*m (or m) elements, which the caller has checked.
#pragma once

#include <cstddef>
#include <span>

#include "common/status.h"

namespace kelvo {

// Order check shared by every exported matrix operation: negative orders are refused, order 0
// is a matrix with no elements.
Status checkMatrixOrder(int matrixOrder);

constexpr std::size_t squareSize(int matrixOrder) {
    return static_cast<std::size_t>(matrixOrder) * static_cast<std::size_t>(matrixOrder);
}

// MATINV: replaces `matrix` by its inverse. pivotProduct becomes the product of the signed
// pivots; singular is set to 1 (and pivotProduct to 0) when a pivot magnitude is below 1e-20,
// after which the matrix holds a half-eliminated state. singular is never cleared.
void MATINV(std::span<double> matrix, int matrixOrder, double& pivotProduct, int& singular);

// product = a * b, sums over k in increasing order from 0.0. product must not overlap a or b.
void PRODMAT(std::span<const double> a,
             std::span<const double> b,
             std::span<double> product,
             int matrixOrder);

// Copies m*m elements in increasing index order (so an overlapping target behaves as a loop).
void COPYMAT(const double* source, double* target, int matrixOrder);

void ZEROMAT(std::span<double> matrix, int matrixOrder);

// result = matrix * vector, sums over j in increasing order from 0.0, each term vector[j]*a[i][j].
// result must not overlap matrix or vector (two rows are formed at a time).
void PRODVEC(std::span<double> result,
             std::span<const double> matrix,
             std::span<const double> vector,
             int matrixOrder);

namespace testing {
// Seam for tests: the zero-filling allocator used for MATINV's two index arrays. Returns the
// previous one. Not for production use.
using IndexAllocator = void* (*)(std::size_t count, std::size_t size);
IndexAllocator setIndexAllocator(IndexAllocator allocator);
}  // namespace testing

}  // namespace kelvo
