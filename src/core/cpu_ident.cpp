/*
 * Turns a CPUID vendor text and signature word into a constant name, times the time-stamp counter,
 * and reports how wide vector code may go. For naming, the signature is split into fields and the
 * vendor selects the Intel or AMD tables, while two other vendors get one fixed name each; a null
 * result becomes a log line and "unknown". The lane width is detected once and kept, then narrowed
 * at each call by an atomic cap that threads share.
 */
#include "core/cpu_ident.h"

#include <atomic>
#include <cstring>
#include <ctime>

#include "core/log.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
#define VEXALINE_HAVE_CPUID 1
#endif

namespace {

struct signature_fields {
  int family, model, family_ex, model_ex;
};

// Signature 0x673 gives model 7 and family 6, which intel_name turns into "INTEL Pentium III
// Katmai".
signature_fields split_signature(uint32_t eax) {
  signature_fields f;
  f.model = static_cast<int>((eax >> 4) & 0xF);
  f.family = static_cast<int>((eax >> 8) & 0xF);
  // The extended fields stay 0 unless their base field is 15, so the name functions can test them
  // without checking for leftover bits.
  f.model_ex = f.model == 15 ? static_cast<int>((eax >> 16) & 0xF) : 0;
  f.family_ex = f.family == 15 ? static_cast<int>((eax >> 20) & 0xFF) : 0;
  return f;
}

// Entry of a model table, or null past its end / for an empty slot.
const char* pick(const char* const* table, int count, int model) {
  return model >= 0 && model < count ? table[model] : nullptr;
}

const char* intel_name(const signature_fields& f) {
  // Slots without an initializer are null, so models 10 to 15, like the empty slot 6, end in the
  // family's fallback text.
  static const char* const fam4[16] = {"INTEL 486 DX-25/33", "INTEL 486 DX-50",  "INTEL 486 SX",      "INTEL 486 DX2",
                                       "INTEL 486 SL",       "INTEL 486 SX2",    nullptr,             "INTEL 486 DX2-WB",
                                       "INTEL 486 DX4",      "INTEL 486 DX4-WB"};
  static const char* const fam5[16] = {"INTEL Pentium 60/66 A-step", "INTEL Pentium 60/66", "INTEL Pentium 75-200",
                                       "INTEL OverDrive PODP5V83",   "INTEL Pentium MMX",   nullptr,
                                       nullptr,                      "INTEL Mobile Pentium 75-200",
                                       "INTEL Mobile Pentium MMX"};
  static const char* const fam6[16] = {"INTEL unknown fam=6",          "INTEL Pentium Pro A-Step",
                                       "INTEL Pentium Pro",            "INTEL Pentium II Klamath",
                                       "INTEL unknown fam=6",          "INTEL Pentium II Deschutes",
                                       "INTEL Celeron Mendocino",      "INTEL Pentium III Katmai",
                                       "INTEL Pentium III Coppermine", "INTEL Mobile Pentium III",
                                       "INTEL Pentium III (0.18um)",   "INTEL Pentium III (0.13um)",
                                       "INTEL unknown fam=6",          "INTEL unknown fam=6",
                                       "INTEL unknown fam=6",          "INTEL Core 2 Duo"};
  switch (f.family) {
    case 4: {
      const char* n = pick(fam4, 16, f.model);
      return n ? n : "INTEL 486 Unknown";
    }
    case 5: {
      const char* n = pick(fam5, 16, f.model);
      return n ? n : "INTEL Unknown fam=5";
    }
    case 6:
      // All sixteen slots are filled and the model has four bits, so this family needs no fallback
      // text.
      return pick(fam6, 16, f.model);
    case 7:
      return "INTEL Itanium";
    case 15:
      if (f.family_ex == 0) {
        switch (f.model_ex) {
          case 0:
          case 1:
            return "INTEL Pentium IV (0.18 um)";
          case 2:
            return "INTEL Pentium IV (0.13 um)";
          case 3:
            return "INTEL Pentium IV (0.09 um)";
          default:
            return "INTEL Pentium IV";
        }
      }
      if (f.family_ex == 1) return "INTEL Itanium 2 (IA-64)";
      return nullptr;
    default:
      return nullptr;
  }
}

const char* amd_name(const signature_fields& f) {
  static const char* const fam4[16] = {nullptr, nullptr, nullptr, "AMD 486 DX2", nullptr,   nullptr,
                                       nullptr, "AMD 486 DX2-WB", "AMD 486 DX4", "AMD 486 DX4-WB", nullptr,
                                       nullptr, nullptr, nullptr, "AMD Am5x86-WT", "AMD Am5x86-WB"};
  static const char* const fam5[16] = {"AMD K5 SSA5", "AMD K5",   "AMD K5",   "AMD K5",    nullptr, nullptr, "AMD K6",
                                       "AMD K6",      "AMD K6-2", "AMD K6-3", nullptr,     nullptr, nullptr, "AMD K6-3+"};
  static const char* const fam6[16] = {"AMD Athlon (25um)",      "AMD Athlon (25um)", "AMD Athlon (18um)",
                                       "AMD Duron",              "AMD Athlon Thunderbird", nullptr,
                                       "AMD Athlon Palamino",    "AMD Duron Morgan",  "AMD Athlon Thoroughbred",
                                       nullptr,                  "AMD Athlon Barton"};
  switch (f.family) {
    case 4:
      return pick(fam4, 16, f.model);
    case 5:
      return pick(fam5, 16, f.model);
    case 6:
      return pick(fam6, 16, f.model);
    case 15:
      // These three models are decided before the extended fields are looked at, so they get the
      // same name whatever family_ex holds.
      if (f.model == 3) return "AMD Athlon 64x2 dual";
      if (f.model == 4) return "AMD Turion 64";
      if (f.model == 12) return "AMD Athlon 64";
      // model_ex is nonzero only for model 15, so signature 0x40FF0 (model 15, family 15, model_ex
      // 4) reaches the first of these names.
      if (f.family_ex == 0) {
        if (f.model_ex == 4) return "AMD Athlon 64";
        if (f.model_ex == 5) return "AMD Athlon 64FX Operon";
      }
      return nullptr;
    default:
      return nullptr;
  }
}

}  // namespace

const char* cpu_name(const char* vendor, uint32_t signature) {
  signature_fields f = split_signature(signature);
  const char* name = nullptr;
  if (strcmp(vendor, "GenuineIntel") == 0)
    name = intel_name(f);
  else if (strcmp(vendor, "AuthenticAMD") == 0)
    name = amd_name(f);
  else if (strcmp(vendor, "CyrixInstead") == 0)
    name = "Cyrix";
  else if (strcmp(vendor, "CentaurHauls") == 0)
    name = "Centaur";
  if (name) return name;
  log_line("unknown cpu - vendor: %s family: %d model: %d family_ex: %d model_ex: %d", vendor, f.family, f.model,
           f.family_ex, f.model_ex);
  return "unknown";
}

const char* cpu_identify() {
  // Twelve characters plus a terminator; the zero fill keeps the text terminated, and leaves it
  // empty when CPUID gives nothing, which cpu_name reports as "unknown".
  char vendor[13] = {};
  uint32_t signature = 0;
#ifdef VEXALINE_HAVE_CPUID
  unsigned a, b, c, d;
  if (__get_cpuid(0, &a, &b, &c, &d)) {
    // Leaf 0 spreads the vendor text over EBX, EDX and ECX in that order; copying them as b, c, d
    // would scramble it and no comparison would match.
    memcpy(vendor, &b, 4);
    memcpy(vendor + 4, &d, 4);
    memcpy(vendor + 8, &c, 4);
  }
  if (__get_cpuid(1, &a, &b, &c, &d)) signature = a;
#endif
  return cpu_name(vendor, signature);
}

uint32_t cpu_clock_estimate() {
#ifdef VEXALINE_HAVE_CPUID
  timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  uint64_t tsc0 = __rdtsc();
  const uint64_t start_ns = static_cast<uint64_t>(start.tv_sec) * 1000000000ull + static_cast<uint64_t>(start.tv_nsec);
  // Spins without sleeping, so the caller is held for a full second. The monotonic clock keeps a
  // change of the system time from altering the interval.
  for (;;) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    uint64_t now_ns = static_cast<uint64_t>(now.tv_sec) * 1000000000ull + static_cast<uint64_t>(now.tv_nsec);
    if (now_ns >= start_ns + 1000000000ull) break;
  }
  // 3,000,000,000 ticks are reported as 2861, the fraction being dropped by the shift.
  return cpu_clock_count(__rdtsc() - tsc0);
#else
  return 0;
#endif
}

namespace {

int widest_lanes() {
  // All three AVX-512 subsets are required; a processor lacking one of them drops to the AVX2
  // test.
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl"))
    return 64;
  return __builtin_cpu_supports("avx2") ? 32 : 16;
}

// Written by tests only, read by the render threads.
std::atomic<int> lane_cap{0};

}  // namespace

int cpu_lane_bytes() {
  // Detection runs on the first call only, and the language makes this initialization thread-safe.
  static const int widest = widest_lanes();
  // Relaxed order is enough because the cap is a lone number that publishes no other data.
  const int cap = lane_cap.load(std::memory_order_relaxed);
  // A cap can only narrow the lanes: one at or above the detected width changes nothing.
  if (cap <= 0 || cap >= widest) return widest;
  // Caps between the supported widths round down, so 48 gives 32 and 20 gives 16; anything below
  // 16 still gives 16.
  return cap >= 32 ? 32 : 16;
}

// Describes the processor alone and does not consult lane_cap, so it can be true while
// cpu_lane_bytes returns 16.
bool cpu_has_byte_permutes() {
  static const bool yes = __builtin_cpu_supports("avx512vbmi");
  return yes;
}

void cpu_limit_lanes(int bytes) { lane_cap.store(bytes, std::memory_order_relaxed); }
