// The writer of a build without liburing: never available, so every
// socket thread writes with sendmsg.
#include "net/native/UringWriter.h"

#include <cerrno>
#include <utility>

namespace net::native {

struct UringWriter::Ring {};

bool UringWriter::Probe(std::string& why) {
    why = "this build has no io_uring (liburing was not found)";
    return false;
}

std::unique_ptr<UringWriter> UringWriter::Open(std::string& why) {
    Probe(why);
    return nullptr;
}

UringWriter::UringWriter(std::unique_ptr<Ring> ring, char* arena) : ring(std::move(ring)), arena(arena) {}
UringWriter::~UringWriter() = default;
std::size_t UringWriter::Space() const { return 0; }
void UringWriter::Add(int, std::size_t, std::uint32_t) {}
bool UringWriter::Submit(std::vector<Completion>& done) {
    for (unsigned i = 0; i < count; ++i) done.push_back({tags[i], -ECANCELED});
    count = 0;
    return false;
}

}  // namespace net::native
