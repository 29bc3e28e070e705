/*
 * Checks that FFMixed is exactly as wide as a pointer.
 */
#include <gtest/gtest.h>
#include "core/freeframe.h"
TEST(Smoke, Width) { EXPECT_EQ(sizeof(FFMixed), sizeof(void*)); }
