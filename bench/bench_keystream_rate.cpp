// The keystream on memory, as the side-by-side script compares it with MD5's
// own speed: how long CKeystream::Apply takes to produce N MiB of keystream
// (XORed onto a 1 MiB buffer, as the transform feeds it) for a password of a
// given length.
//
//   zv_bench_keystream_rate PASSWORD_BYTES [MiB]      (default 1024 MiB)
//
// Prints one line: password_bytes=.. bytes=.. cpu_s=.. wall_s=..
// cpu_s is the process's user + system time, the divisor openssl speed uses.
#include "Keystream.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

double Seconds(clockid_t clock) {
    timespec ts{};
    ::clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s PASSWORD_BYTES [MiB]\n", argv[0]);
        return 2;
    }
    const long nPassword = std::strtol(argv[1], nullptr, 10);
    const long nMiB = argc == 3 ? std::strtol(argv[2], nullptr, 10) : 1024;
    if (nPassword < 1 || nPassword > 255 || nMiB < 1) {
        std::fprintf(stderr, "password of 1 to 255 bytes, at least 1 MiB\n");
        return 2;
    }
    // Printable, varied bytes: the length is what matters to the speed.
    std::string strPassword;
    for (long i = 0; i < nPassword; ++i)
        strPassword += static_cast<char>('!' + (i * 7) % 94);

    const size_t nBuf = 1u << 20;
    std::vector<BYTE> buf(nBuf, 0x5a);
    CMd5 md5;
    CKeystream keystream(md5, CString(strPassword));
    CString strChain = keystream.ComputeVerifier();

    const double cpu0 = Seconds(CLOCK_PROCESS_CPUTIME_ID), wall0 = Seconds(CLOCK_MONOTONIC);
    ULONGLONG nOffset = 0;
    for (long i = 0; i < nMiB; ++i) {
        keystream.Apply(buf.data(), nBuf, nOffset, strChain);
        nOffset += nBuf;
    }
    const double cpu = Seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
    const double wall = Seconds(CLOCK_MONOTONIC) - wall0;

    // Uses the result, so no part of the work can be left out.
    unsigned nSum = 0;
    for (BYTE b : buf)
        nSum += b;
    std::printf("password_bytes=%ld bytes=%llu cpu_s=%.4f wall_s=%.4f check=%u\n", nPassword,
                static_cast<unsigned long long>(nOffset), cpu, wall, nSum);
    return 0;
}
