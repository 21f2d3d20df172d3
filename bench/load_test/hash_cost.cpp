// hash_cost [SECONDS]
// What one password check costs on this machine, per scheme the score service reads, and how
// many checks a second 1, 2, 4 and 8 threads make together (the service's hash threads): for
// each scheme one hash is made, then every thread checks the right password against it over
// and over for SECONDS (default 2; at least one check each). One line per scheme and thread
// count: scheme=... threads=N checks=N checks_per_s=N ms_per_check=N (the mean of one thread's
// checks).
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "password_hash.h"

using namespace score_service;

namespace {

struct Scheme {
  const char* name;
  PasswordPolicy policy;
};

void Measure(const Scheme& scheme, unsigned threads, double seconds) {
  const std::string stored = HashPassword("a-players-password", scheme.policy);
  if (stored.empty()) {
    std::printf("scheme=%s threads=%u error=no-hash\n", scheme.name, threads);
    return;
  }
  std::atomic<unsigned long> checks{0}, wrong{0};
  std::atomic<long long> busyMicroseconds{0};
  const auto start = std::chrono::steady_clock::now();
  const auto until =
      start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      do {
        const auto begun = std::chrono::steady_clock::now();
        if (!CheckPassword("a-players-password", stored)) ++wrong;
        busyMicroseconds +=
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - begun).count();
        ++checks;
      } while (std::chrono::steady_clock::now() < until);
    });
  }
  for (std::thread& w : workers) w.join();
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("scheme=%s threads=%u checks=%lu checks_per_s=%.1f ms_per_check=%.1f%s\n", scheme.name, threads,
              checks.load(), checks / elapsed, busyMicroseconds / 1000.0 / checks, wrong ? " error=wrong" : "");
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 2.0;
  PasswordPolicy argon2, pbkdf2Old, pbkdf2Now;
  pbkdf2Old.pbkdf2Iterations = 10000;
  pbkdf2Now.pbkdf2Iterations = 600000;
  const Scheme schemes[] = {{"argon2id-19456k-t2", argon2}, {"pbkdf2-10000", pbkdf2Old}, {"pbkdf2-600000", pbkdf2Now}};
  for (const Scheme& scheme : schemes)
    for (unsigned threads : {1u, 2u, 4u, 8u}) Measure(scheme, threads, seconds > 0 ? seconds : 2.0);
  return 0;
}
