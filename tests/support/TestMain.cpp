/*
 * Sets up the test environment before the Qt application starts, then runs the GoogleTest suites.
 */
#include "TestEnvironment.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    karvel::test::TestEnvironment::instance();
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
