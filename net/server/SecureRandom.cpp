/*
 * Turns bytes from the kernel's random source into hexadecimal text and compares such texts
 * without stopping at the first difference. Hex asks Fill for the raw bytes; Fill either completes
 * the whole buffer or ends the process, so Hex has no failure to report to its caller.
 */
#include "net/server/SecureRandom.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <vector>

namespace net {
namespace {

void Fill(unsigned char* out, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        // A call may deliver fewer bytes than asked, so the loop continues from `done`; an
        // interrupted call is simply repeated.
        ssize_t n = ::getrandom(out + done, size - done, 0);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break;
    }
    if (done == size) return;
    // A kernel without getrandom still has the device.
    int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    while (fd >= 0 && done < size) {
        ssize_t n = ::read(fd, out + done, size - done);
        if (n > 0) done += static_cast<std::size_t>(n);
        else if (n < 0 && errno == EINTR) continue;
        else break;
    }
    if (fd >= 0) ::close(fd);
    if (done != size) {
        // Handing out a guessable secret would be worse than stopping.
        std::fputs("snakes-server: no random source\n", stderr);
        std::abort();
    }
}

}  // namespace

std::string SecureRandom::Hex(std::size_t bytes) {
    static const char* digits = "0123456789abcdef";
    std::vector<unsigned char> raw(bytes);
    Fill(raw.data(), raw.size());
    std::string text;
    text.reserve(2 * bytes);
    for (unsigned char b : raw) {
        // High half first: the byte 0xAF becomes "af".
        text.push_back(digits[b >> 4]);
        text.push_back(digits[b & 15]);
    }
    return text;
}

bool SecureRandom::SameText(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    // The OR keeps each differing bit, so a mismatch in the first byte costs as many rounds as one
    // in the last.
    for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

}  // namespace net
