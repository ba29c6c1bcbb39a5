/*
 * Entry point of gatekeep-bench: parses the options, runs the load with progress lines on standard
 * error, and prints the human summary followed by the JSON line on standard output.
 */
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "tools/gatekeep-bench/bench_options.h"
#include "tools/gatekeep-bench/load_driver.h"

int main(int argc, char** argv) {
  namespace bench = kex::tools::bench;
  const std::vector<std::string> args(argv + 1, argv + argc);
  // --help is looked for before parsing, so it works even when other options are invalid.
  for (const auto& a : args) {
    if (a == "--help" || a == "-h") {
      std::cout << bench::BenchUsage();
      return 0;
    }
  }
  std::optional<std::string> env_password;
  // The password may come from the environment; ParseBenchOptions also receives standard input.
  if (const char* pw = std::getenv("GATEKEEP_AUTH_PASSWORD")) env_password = pw;
  const auto options = bench::ParseBenchOptions(args, std::cin, env_password);
  if (!options.ok()) {
    std::cerr << "gatekeep-bench: " << options.status().message() << "\n" << bench::BenchUsage();
    // Exit 2 for bad options and 3 when the run cannot start; otherwise ExitCode decides.
    return 2;
  }
  const auto report = bench::RunBench(*options, std::cerr);
  if (!report.ok()) {
    std::cerr << "gatekeep-bench: " << report.status().ToString() << "\n";
    return 3;
  }
  std::cout << bench::HumanSummary(*options, *report) << bench::JsonLine(*options, *report) << std::endl;
  return bench::ExitCode(*report);
}
