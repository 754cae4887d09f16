// SPDX-License-Identifier: MIT
#include "Matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace {

// Expects element access to throw the index error without touching anything.
void expectIndexError(Matrix& m, std::uint32_t row, std::uint32_t col) {
    try {
        m(row, col) = 99.0f;
        FAIL() << "no error for (" << row << ", " << col << ")";
    } catch (const MatrixError& e) {
        EXPECT_EQ(e.m_nCode, MATRIX_INDEX_OUT_OF_RANGE);
    }
}

Matrix filled(std::uint32_t rows, std::uint32_t cols, std::initializer_list<float> elements) {
    Matrix m(rows, cols, 0.0f);
    auto it = elements.begin();
    for (std::uint32_t r = 0; r < rows; ++r)
        for (std::uint32_t c = 0; c < cols; ++c)
            m(r, c) = *it++;
    return m;
}

void expectSame(const Matrix& a, const Matrix& b) {
    ASSERT_EQ(a.Rows(), b.Rows());
    ASSERT_EQ(a.Cols(), b.Cols());
    for (std::uint32_t r = 0; r < a.Rows(); ++r)
        for (std::uint32_t c = 0; c < a.Cols(); ++c)
            EXPECT_EQ(a(r, c), b(r, c)) << r << "," << c;
}

struct AccessCase {
    const char* name;
    std::uint32_t rows, cols;
    std::uint32_t row, col;
    bool inRange;
};

class MatrixAccess : public testing::TestWithParam<AccessCase> {};

TEST_P(MatrixAccess, ChecksBothIndicesBeforeTouchingStorage) {
    const AccessCase& c = GetParam();
    Matrix m(c.rows, c.cols, 7.0f);
    if (c.inRange) {
        EXPECT_EQ(m(c.row, c.col), 7.0f);
    } else {
        expectIndexError(m, c.row, c.col);
    }
}

const std::uint32_t kMinusOne = static_cast<std::uint32_t>(-1);

INSTANTIATE_TEST_SUITE_P(Shapes, MatrixAccess,
                         testing::Values(AccessCase{"jacobian_last", 3, 15, 2, 14, true},
                                         AccessCase{"jacobian_row_past_end", 3, 15, 3, 0, false},
                                         AccessCase{"jacobian_col_past_end", 3, 15, 0, 15, false},
                                         AccessCase{"minus_one_row", 3, 3, kMinusOne, 0, false},
                                         AccessCase{"minus_one_col", 3, 3, 0, kMinusOne, false},
                                         AccessCase{"zero_rows", 0, 5, 0, 0, false},
                                         AccessCase{"zero_cols", 5, 0, 0, 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Matrix, DefaultIsOneByOneZero) {
    Matrix m;
    EXPECT_EQ(m.Rows(), 1u);
    EXPECT_EQ(m.Cols(), 1u);
    EXPECT_EQ(m(0, 0), 0.0f);
    expectIndexError(m, 0, 1);
    expectIndexError(m, 1, 0);
}

TEST(Matrix, ZeroDimensionKeepsItsShapeThroughCopyAssignAndTranspose) {
    const Matrix empty(0, 5, 1.0f);
    EXPECT_EQ(empty.Rows(), 0u);
    EXPECT_EQ(empty.Cols(), 5u);

    const Matrix t = empty.Transpose();
    EXPECT_EQ(t.Rows(), 5u);
    EXPECT_EQ(t.Cols(), 0u);

    const Matrix copy(empty); // NOLINT(performance-unnecessary-copy-initialization): the copy is the test
    EXPECT_EQ(copy.Rows(), 0u);
    EXPECT_EQ(copy.Cols(), 5u);

    Matrix target(2, 2, 3.0f);
    target = empty;
    EXPECT_EQ(target.Rows(), 0u);
    EXPECT_EQ(target.Cols(), 5u);
    expectIndexError(target, 0, 0);
}

TEST(Matrix, ProductShapes) {
    const Matrix j(3, 15, 1.0f), s(15, 15, 1.0f), jt(15, 3, 1.0f);
    const Matrix js = j * s;
    EXPECT_EQ(js.Rows(), 3u);
    EXPECT_EQ(js.Cols(), 15u);
    const Matrix c = j * jt;
    EXPECT_EQ(c.Rows(), 3u);
    EXPECT_EQ(c.Cols(), 3u);
    EXPECT_EQ(c(2, 2), 15.0f);

    const Matrix zeros = Matrix(2, 0, 1.0f) * Matrix(0, 3, 1.0f);
    expectSame(zeros, Matrix(2, 3, 0.0f));
}

TEST(Matrix, ShapeMismatchLeavesOperandsAlone) {
    const Matrix a(3, 15, 2.0f), b(3, 15, 4.0f);
    try {
        (void)(a * b);
        FAIL() << "no error";
    } catch (MatrixError e) { // thrown by value, caught by value too
        EXPECT_EQ(e.m_nCode, MATRIX_SHAPE_MISMATCH);
    }
    expectSame(a, Matrix(3, 15, 2.0f));
    expectSame(b, Matrix(3, 15, 4.0f));
}

TEST(Matrix, ProductRoundsTheRunningSumToSingleAfterEveryTerm) {
    const float tiny = std::ldexp(1.0f, -24);
    const Matrix row = filled(1, 3, {1.0f, tiny, tiny});
    const Matrix col = filled(3, 1, {1.0f, 1.0f, 1.0f});
    // A double accumulator would give 1 + 2^-23.
    EXPECT_EQ((row * col)(0, 0), 1.0f);
    // Ascending k: the small terms first add up to 2^-23, which survives.
    const Matrix reversed = filled(1, 3, {tiny, tiny, 1.0f});
    EXPECT_EQ((reversed * col)(0, 0), 1.0f + std::ldexp(1.0f, -23));
}

TEST(Matrix, SquareTimesItselfEqualsProductWithACopy) {
    const Matrix a = filled(3, 3, {0.1f, -2.5f, 3.0f, 4.25f, 5.0f, -6.0f, 7.0f, 0.3f, 9.0f});
    const Matrix copy(a); // NOLINT(performance-unnecessary-copy-initialization): the copy is the test
    expectSame(a * a, a * copy);
    expectSame(a, copy);
}

TEST(Matrix, TransposeTwiceRestores) {
    const Matrix a = filled(2, 3, {1, 2, 3, 4, 5, 6});
    const Matrix t = a.Transpose();
    EXPECT_EQ(t.Rows(), 3u);
    EXPECT_EQ(t(2, 1), 6.0f);
    expectSame(t.Transpose(), a);
    const Matrix rowVector(1, 4, 2.0f);
    EXPECT_EQ(rowVector.Transpose().Rows(), 4u);
    EXPECT_EQ(rowVector.Transpose().Cols(), 1u);
}

TEST(Matrix, CopiesAndAssignmentsAreIndependent) {
    Matrix a = filled(2, 2, {1, 2, 3, 4});
    Matrix copy(a);
    Matrix assigned(5, 1, 0.0f);
    assigned = a;
    EXPECT_EQ(assigned.Rows(), 2u);
    EXPECT_EQ(assigned.Cols(), 2u);

    a(0, 0) = 100.0f;
    copy(1, 1) = -1.0f;
    assigned(0, 1) = -2.0f;
    expectSame(a, filled(2, 2, {100, 2, 3, 4}));
    expectSame(copy, filled(2, 2, {1, 2, 3, -1}));
    expectSame(assigned, filled(2, 2, {1, -2, 3, 4}));
}

TEST(Matrix, SelfAssignmentChangesNothing) {
    Matrix a = filled(2, 2, {1, 2, 3, 4});
    Matrix& alias = a;
    a = alias;
    expectSame(a, filled(2, 2, {1, 2, 3, 4}));
}

TEST(Matrix, ResizeAlwaysRefills) {
    Matrix a = filled(2, 2, {1, 2, 3, 4});
    a.Resize(2, 2, 9.0f);
    expectSame(a, Matrix(2, 2, 9.0f));
    a.Resize(0, 3, 1.0f);
    EXPECT_EQ(a.Cols(), 3u);
    expectIndexError(a, 0, 0);
}

TEST(Matrix, UnobtainableStorageLeavesTheMatrixIntact) {
    Matrix a = filled(1, 2, {5, 6});
    // 2^64 bytes and more: must fail cleanly instead of wrapping to a small block.
    EXPECT_THROW(a.Resize(0xFFFFFFFFu, 0xFFFFFFFFu, 0.0f), std::bad_alloc);
    expectSame(a, filled(1, 2, {5, 6}));
    EXPECT_THROW(Matrix(0xFFFFFFFFu, 0xFFFFFFFFu, 0.0f), std::bad_alloc);
}

} // namespace
