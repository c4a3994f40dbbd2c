// A message buffer that grows without copying what it holds.
#include "store/MessageBuffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace qv {

namespace {

// The limit is shared by every buffer in the process. SIZE_MAX leaves growth bounded only by
// allocation failure.
std::atomic<std::size_t> growthLimit{SIZE_MAX};

std::size_t PageRounded(std::size_t size) {
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    // This guard keeps size + page - 1 from overflowing.
    if (size > SIZE_MAX - page) throw std::bad_alloc();
    // With 4096-byte pages, 5000 rounds up to 8192.
    return (size + page - 1) / page * page;
}

char* Mapped(void* address) {
    if (address == MAP_FAILED) throw std::bad_alloc();
    return static_cast<char*>(address);
}

}  // namespace

// The source is left with null bytes and zero capacity, so its Release frees nothing.
CMessageBuffer::CMessageBuffer(CMessageBuffer&& other) noexcept
    : bytes_(std::exchange(other.bytes_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

CMessageBuffer& CMessageBuffer::operator=(CMessageBuffer&& other) noexcept {
    // Without this check, a self-move would release the bytes and then take back the null pointer.
    if (this != &other) {
        Release();
        bytes_ = std::exchange(other.bytes_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
}

void CMessageBuffer::Append(std::string_view bytes) {
    if (bytes.empty()) return;
    // A total length past SIZE_MAX is reported as bad_alloc rather than wrapping around.
    if (bytes.size() > SIZE_MAX - size_) throw std::bad_alloc();
    Reserve(size_ + bytes.size());
    std::memcpy(bytes_ + size_, bytes.data(), bytes.size());
    size_ += bytes.size();
}

void CMessageBuffer::Resize(std::size_t size) {
    // Growing fills the new bytes with zeros. Shrinking only lowers size_ and keeps the capacity.
    if (size > size_) {
        Reserve(size);
        std::memset(bytes_ + size_, 0, size - size_);
    }
    size_ = size;
}

void CMessageBuffer::SetGrowthLimitForTests(std::size_t bytes) {
    growthLimit.store(bytes, std::memory_order_relaxed);
}

void CMessageBuffer::Reserve(std::size_t needed) {
    if (needed <= capacity_) return;
    // The limit is checked against the requested size, not against the rounded capacity.
    if (needed > growthLimit.load(std::memory_order_relaxed)) throw std::bad_alloc();
    // Growing by half keeps the number of moves small; pages past the end are never touched,
    // so the room reserved ahead costs address space only.
    std::size_t capacity = capacity_ + capacity_ / 2;
    // With capacity 1000, needing 1001 gives 1500, while needing 2000 gives 2000.
    if (capacity < needed) capacity = needed;
    if (capacity < kMappedFrom) {
        void* grown = std::realloc(bytes_, capacity);
        // On failure realloc leaves the old block intact, so the buffer still holds its data when
        // bad_alloc propagates.
        if (grown == nullptr) throw std::bad_alloc();
        bytes_ = static_cast<char*>(grown);
        capacity_ = capacity;
        return;
    }
    capacity = PageRounded(capacity);
    // An already mapped block is resized with mremap, which may move it without copying the bytes.
    if (capacity_ >= kMappedFrom) {
        bytes_ = Mapped(mremap(bytes_, capacity_, capacity, MREMAP_MAYMOVE));
        capacity_ = capacity;
        return;
    }
    // Leaving the heap: the one copy, of less than kMappedFrom bytes.
    char* mapped =
        Mapped(mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    if (size_ > 0) std::memcpy(mapped, bytes_, size_);
    std::free(bytes_);
    bytes_ = mapped;
    capacity_ = capacity;
}

void CMessageBuffer::Release() noexcept {
    // The capacity tells which allocator owns the block. Heap blocks stay below kMappedFrom, and
    // mapped ones are at or above it.
    if (capacity_ >= kMappedFrom) {
        munmap(bytes_, capacity_);
    } else {
        std::free(bytes_);
    }
    bytes_ = nullptr;
    size_ = 0;
    capacity_ = 0;
}

}  // namespace qv
