/*
 * Checks how processors are named from a vendor text and a signature, how a tick count becomes a
 * clock number, and how clock texts turn into milliseconds. The signatures are packed by a small
 * helper, so the table can state family and model directly. A log capture around each naming call
 * shows whether the processor was reported as unknown.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/cpu_ident.h"
#include "core/log.h"
#include "core/time_of_day.h"

namespace {

// Packs the fields as the CPUID signature has them, leaving the low four stepping bits at 0.
// Family 15, model 15 and extended model 5 give 0x50FF0. Base family and model must stay within 0
// to 15, or they spill into the next field.
uint32_t signature(int family, int model, int family_ex = 0, int model_ex = 0) {
  return static_cast<uint32_t>(model << 4 | family << 8 | model_ex << 16 | family_ex << 20);
}

void capture(const char* text, void* user) { static_cast<std::vector<std::string>*>(user)->push_back(text); }

}  // namespace

TEST(CpuIdent, NamesByVendorFamilyAndModel) {
  struct Case {
    const char* vendor;
    uint32_t sig;
    const char* name;
    // A log line is expected just where the name is plain "unknown". Names such as "INTEL unknown
    // fam=6" come from a known family and log nothing. The vendor text is compared with its case,
    // so genuineintel is not recognised.
    bool logs;
  } cases[] = {
      {"GenuineIntel", signature(6, 15), "INTEL Core 2 Duo", false},
      {"GenuineIntel", signature(6, 0), "INTEL unknown fam=6", false},
      {"GenuineIntel", signature(4, 6), "INTEL 486 Unknown", false},
      {"GenuineIntel", signature(5, 15), "INTEL Unknown fam=5", false},
      {"GenuineIntel", signature(7, 3), "INTEL Itanium", false},
      // model 2 is not 15, so the extended model bits do not count
      {"GenuineIntel", signature(15, 2, 0, 3), "INTEL Pentium IV (0.18 um)", false},
      {"GenuineIntel", signature(15, 15, 0, 3), "INTEL Pentium IV (0.09 um)", false},
      {"GenuineIntel", signature(15, 15, 0, 9), "INTEL Pentium IV", false},
      {"GenuineIntel", signature(15, 1, 1), "INTEL Itanium 2 (IA-64)", false},
      {"GenuineIntel", signature(15, 1, 2), "unknown", true},
      {"GenuineIntel", signature(3, 0), "unknown", true},
      {"AuthenticAMD", signature(15, 15, 0, 5), "AMD Athlon 64FX Operon", false},
      {"AuthenticAMD", signature(15, 15, 0, 6), "unknown", true},
      {"AuthenticAMD", signature(15, 12, 3), "AMD Athlon 64", false},
      {"AuthenticAMD", signature(5, 13), "AMD K6-3+", false},
      {"AuthenticAMD", signature(5, 4), "unknown", true},
      {"AuthenticAMD", signature(6, 10), "AMD Athlon Barton", false},
      {"AuthenticAMD", signature(4, 15), "AMD Am5x86-WB", false},
      {"AuthenticAMD", signature(7, 0), "unknown", true},
      {"CyrixInstead", signature(9, 9), "Cyrix", false},
      {"CentaurHauls", signature(1, 1), "Centaur", false},
      {"genuineintel", signature(6, 15), "unknown", true},
  };
  for (const auto& c : cases) {
    std::vector<std::string> seen;
    log_set_capture(capture, &seen);
    EXPECT_STREQ(cpu_name(c.vendor, c.sig), c.name) << c.vendor << " " << std::hex << c.sig;
    // Taken off inside the loop because seen is destroyed at the end of each round.
    log_set_capture(nullptr, nullptr);
    EXPECT_EQ(seen.size(), c.logs ? 1u : 0u) << c.name;
  }
  std::vector<std::string> seen;
  log_set_capture(capture, &seen);
  cpu_name("AuthenticAMD", signature(15, 15, 0, 6));
  log_set_capture(nullptr, nullptr);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], "unknown cpu - vendor: AuthenticAMD family: 15 model: 15 family_ex: 0 model_ex: 6");
}

TEST(CpuIdent, ClockCountIsTicksOverTwoToTheTwenty) {
  // 3000000000 / 1048576 is 2861.02, rounded down to 2861. One tick short of 1048576 gives 0.
  EXPECT_EQ(cpu_clock_count(3000000000ull), 2861u);
  EXPECT_EQ(cpu_clock_count(1048575ull), 0u);
  EXPECT_NE(cpu_identify(), nullptr);
}

TEST(TimeOfDay, ClockTextToMilliseconds) {
  // Missing seconds count as 0, so 07:05 is 25500 s. A part that is not a number also counts as 0
  // and the others still add up: x:10:01 is 601 s.
  struct Case {
    const char* text;
    int32_t ms;
  } cases[] = {
      {"00:00:00", 0},
      {"12:34:56", 45296000},
      {"23:59:59", 86399000},
      {"07:05", 25500000},
      {"x:10:01", 601000},
      {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(clock_text_to_ms(c.text), c.ms) << c.text;
  // Despite its name the function returns milliseconds since midnight, in whole seconds, so the
  // largest value is 23:59:59 or 86399000.
  int32_t now = hour_of_day();
  EXPECT_GE(now, 0);
  EXPECT_LE(now, 86399000);
  EXPECT_EQ(now % 1000, 0);
}
