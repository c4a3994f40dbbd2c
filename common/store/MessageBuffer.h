// CMessageBuffer: the bytes of one received message. A small buffer lives on the heap; once it
// passes kMappedFrom it lives in a mapping of its own that grows by moving its pages (mremap)
// rather than copying them, so a message of n bytes needs n bytes while it arrives, never the
// old and the new buffer at once.
#pragma once

#include <cstddef>
#include <string_view>

namespace qv {

class CMessageBuffer {
  public:
    // Capacity from which the buffer is a mapping; what is copied into it when the buffer
    // leaves the heap is less than this.
    static constexpr std::size_t kMappedFrom = std::size_t{1} << 20;

    CMessageBuffer() = default;
    explicit CMessageBuffer(std::string_view bytes) { Append(bytes); }
    CMessageBuffer(CMessageBuffer&& other) noexcept;
    CMessageBuffer& operator=(CMessageBuffer&& other) noexcept;
    CMessageBuffer(const CMessageBuffer&) = delete;
    CMessageBuffer& operator=(const CMessageBuffer&) = delete;
    ~CMessageBuffer() { Release(); }

    std::size_t Size() const { return size_; }
    bool Empty() const { return size_ == 0; }
    char* Data() { return bytes_; }
    const char* Data() const { return bytes_; }
    std::string_view View() const { return {bytes_, size_}; }

    // Throw std::bad_alloc when the memory cannot be had; the contents stay as they were.
    void Append(std::string_view bytes);
    // Cuts the buffer to `size` bytes, or widens it with NUL bytes.
    void Resize(std::size_t size);

    // Empties the buffer and gives its memory back.
    void Clear() { Release(); }

    // Lets tests make memory run out: growing any buffer past `bytes` then fails as a failed
    // allocation does. The default, SIZE_MAX, sets no limit.
    static void SetGrowthLimitForTests(std::size_t bytes);

  private:
    void Reserve(std::size_t needed);
    void Release() noexcept;

    char* bytes_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;  // a mapping from kMappedFrom on, heap memory below
};

}  // namespace qv
