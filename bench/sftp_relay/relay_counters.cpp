#include "relay_counters.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

static_assert(std::atomic<std::uint64_t>::is_always_lock_free,
              "the counters are shared between processes, so they must take no lock");

CRelayCountersFile::CRelayCountersFile(const std::string& strPath, bool bCreate) {
    const int fd = ::open(strPath.c_str(), O_RDWR | O_CLOEXEC | (bCreate ? O_CREAT : 0), 0600);
    if (fd < 0) return;
    if (::ftruncate(fd, sizeof(SRelayCounters)) == 0) {
        void* p =
            ::mmap(nullptr, sizeof(SRelayCounters), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (p != MAP_FAILED) m_pCounters = static_cast<SRelayCounters*>(p);
    }
    ::close(fd);
}

CRelayCountersFile::~CRelayCountersFile() {
    if (m_pCounters != nullptr) ::munmap(m_pCounters, sizeof(SRelayCounters));
}
