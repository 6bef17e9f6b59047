// Shared pieces of the message model tests: a fixed time zone, numbered boundaries and a private
// directory for attachment files.
#pragma once

#include <gtest/gtest.h>
#include <time.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "message/BoundarySource.h"
#include "tests/support/ScopedTimeZone.h"
#include "tests/support/TempDirectory.h"

using corvelin::test::CScopedTimeZone;

// Tue, 05 Aug 2003 12:03:07 UTC.
constexpr std::int64_t FIXED_DATE = 1060084987;

// UTC, boundaries "b-1", "b-2", ... in creation order, and a fresh directory for files.
class ModelTest : public testing::Test {
protected:
    ModelTest()
        : m_zone("UTC0"),
          m_boundaries([this] { return "b-" + std::to_string(++m_boundaryCount); }) {}

    // Writes a file in the private directory and returns its path.
    std::string WriteFile(const std::string& name, const std::string& contents) {
        const std::string path = m_dir + "/" + name;
        std::ofstream(path, std::ios::binary) << contents;
        return path;
    }

    CScopedTimeZone m_zone;
    int m_boundaryCount = 0;
    CBoundarySource m_boundaries;
    corvelin::test::CTempDirectory m_temp{"model"};
    const std::string m_dir = m_temp.Path();
};
