// Every kept fuzzing input (the seeds and whatever a fuzzer once found) played again through
// the entry point it was found with; a crash or a sanitizer report fails the suite.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "harness.h"

namespace km::test {
namespace {

namespace fs = std::filesystem;

TEST(FuzzCorpus, EveryKeptInputPlaysThroughItsEntryPoint) {
  const fs::path corpus = fs::path(KM_SOURCE_DIR) / "fuzz" / "corpus";
  for (const auto& h : km::fuzz::kHarnesses) {
    const fs::path dir = corpus / h.name;
    ASSERT_TRUE(fs::is_directory(dir)) << dir;
    int inputs = 0;
    for (const auto& e : fs::directory_iterator(dir)) {
      if (!e.is_regular_file()) continue;
      SCOPED_TRACE(e.path().string());
      std::ifstream in(e.path(), std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      EXPECT_EQ(h.run(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0);
      ++inputs;
    }
    EXPECT_GT(inputs, 0) << h.name << " has no kept inputs";
  }
}

}  // namespace
}  // namespace km::test
