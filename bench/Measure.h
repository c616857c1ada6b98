// How every benchmark tells what it measured: one Markdown table row per
// measurement, "| what | value | target | verdict |", which bench/run.py
// gathers into bench/README.md, so that the figures there are always the
// benchmarks' own.  A benchmark exits 1 when one of its rows missed.
#pragma once

#include <cstdio>
#include <fstream>
#include <optional>
#include <string>

namespace bench {

enum class Better { kLower, kHigher };

inline int failures = 0;

// A measurement, against its target when it has one.
inline void row(const std::string& what, double value, const char* unit, std::optional<double> target = std::nullopt,
                Better better = Better::kLower, int decimals = 1) {
  char v[64], t[64] = "—";
  std::snprintf(v, sizeof v, "%.*f %s", decimals, value, unit);
  const char* verdict = "";
  if (target) {
    const bool ok = better == Better::kLower ? value <= *target : value >= *target;
    if (!ok) ++failures;
    verdict = ok ? "ok" : "**missed**";
    std::snprintf(t, sizeof t, "%s %g %s", better == Better::kLower ? "≤" : "≥", *target, unit);
  }
  std::printf("| %s | %s | %s | %s |\n", what.c_str(), v, t, verdict);
  std::fflush(stdout);
}

// A fact beside the measurements (a file's size, a count), no target.
inline void fact(const std::string& what, const std::string& value) {
  std::printf("| %s | %s | — | |\n", what.c_str(), value.c_str());
  std::fflush(stdout);
}

// This process's resident memory now, in MB (VmRSS of /proc/self/status).
inline double residentMb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return -1;
}

inline int exitCode() { return failures ? 1 : 0; }

}  // namespace bench
