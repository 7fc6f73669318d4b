// The places a run-time error report names: one number per step of the lesson, never shared
// between two lesson files.
#include "lesson/step_place.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string>

namespace intervals::lesson {
namespace {

TEST(StepPlace, NoTwoPlacesInTheLessonShareANumber) {
  std::set<std::uint32_t> numbers;
  for (const LessonFile& file : LESSON_FILES) {
    for (std::uint32_t line = 1; line < PLACES_PER_FILE; ++line) {
      numbers.insert(step_place_number(std::string("/any/src/") + std::string(file.path), line));
    }
  }
  EXPECT_EQ(numbers.size(), LESSON_FILES.size() * (PLACES_PER_FILE - 1));
}

TEST(StepPlace, ThePlaceReadsAsTheFileAndItsLine) {
  const std::uint32_t title = step_place_number("src/lesson/title.cpp", 42);
  const std::uint32_t drill = step_place_number("/build/../src/lesson/drill.cpp", 42);
  EXPECT_NE(title, drill) << "the same line of two lesson files";
  EXPECT_EQ(title % PLACES_PER_FILE, 42u);
  EXPECT_EQ(drill % PLACES_PER_FILE, 42u);
}

TEST(StepPlace, AStepOutsideTheBlocksIsRefused) {
  struct Row {
    const char* file;
    std::uint32_t line;
  };
  for (const Row& row : {Row{"src/lesson/title.cpp", 0}, Row{"src/lesson/title.cpp", PLACES_PER_FILE},
                         Row{"src/lesson/catalogue.cpp", 10}, Row{"src/practice/title.cpp.bak", 10},
                         Row{"src/xlesson/title.cpp", 10}}) {
    SCOPED_TRACE(std::string(row.file) + ":" + std::to_string(row.line));
    EXPECT_ANY_THROW(step_place_number(row.file, row.line));
  }
}

// Every lesson file fits its block, so a file that grows past it is caught here as well as by
// the build (which refuses a step on a line past the block).
TEST(StepPlace, EveryLessonFileFitsItsBlock) {
  const std::filesystem::path src = std::filesystem::path(INTERVALS_SOURCE_DIR) / "src";
  std::set<std::uint32_t> bases;
  for (const LessonFile& file : LESSON_FILES) {
    SCOPED_TRACE(std::string(file.path));
    EXPECT_EQ(file.base % PLACES_PER_FILE, 0u);
    EXPECT_TRUE(bases.insert(file.base).second) << "two files share a block";
    std::ifstream in(src / file.path);
    ASSERT_TRUE(in) << "a listed lesson file that does not exist";
    std::uint32_t lines = 0;
    for (std::string line; std::getline(in, line);) ++lines;
    EXPECT_LT(lines, PLACES_PER_FILE);
  }
}

}  // namespace
}  // namespace intervals::lesson
