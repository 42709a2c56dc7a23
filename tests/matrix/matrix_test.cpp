#include <gtest/gtest.h>

#include <array>

#include "kelvo.h"

namespace {

TEST(MatrixInverse, ExchangeMatrixPivotsAtRowOneAndKeepsPositiveProduct) {
    std::array<double, 4> a{0, 1, 1, 0};
    double pivotProduct = 0;
    int singular = 0;
    MATINV(a.data(), 2, &pivotProduct, &singular);
    EXPECT_EQ(DERNIERE_ERREUR(), 0);
    EXPECT_EQ(a, (std::array<double, 4>{0, 1, 1, 0}));
    EXPECT_EQ(pivotProduct, 1.0);
    EXPECT_EQ(singular, 0);
}

}  // namespace
