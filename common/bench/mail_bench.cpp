// Cost and memory of parsing and rendering messages: one large message at growing sizes
// (the cost must grow linearly) and many small ones.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <string>
#include <vector>

#include "store/Mail.h"

namespace {

// Heap bytes in use (small blocks and mmap-ed large ones).
long long HeapInUse() {
    const struct mallinfo2 info = ::mallinfo2();
    return static_cast<long long>(info.uordblks + info.hblkhd);
}

// A message of `size` bytes: a typical queue-file header block and text lines.
std::string MakeMessage(std::size_t size) {
    std::string message =
        "X-Envelope-From: <sender@example.org>\r\nX-Envelope-To: <rcpt@example.net>\r\n"
        "Received: from client (client [10.0.0.1])\r\n\tby host; Mon, 7 Dec 2026 13:05:09 +0100\r\n"
        "Message-ID: <20261207130509.1234@example.org>\r\nFrom: Sender <sender@example.org>\r\n"
        "To: Rcpt <rcpt@example.net>\r\nSubject: a message\r\n\tfolded\r\n"
        "Date: 7 Dec 2026 13:05:09 +0100\r\nMIME-Version: 1.0\r\n"
        "Content-Type: text/plain; charset=utf-8\r\nX-Mailer: bench\r\n\r\n";
    const std::string line = "The quick brown fox jumps over the lazy dog, line after line.\r\n";
    while (message.size() + line.size() <= size) message += line;
    if (message.size() < size) message.append(size - message.size(), 'x');
    return message;
}

// Parses as the delivery agent does after Load (the buffer moved in) and renders once.
// Returns the heap held at the end, when the parsed message and its rendering both exist.
long long ParseAndRender(const std::string& source, std::string& out) {
    std::string data = source;
    qv::CMail mail;
    mail.ParseHeaders(std::move(data));
    mail.Render(out, qv::RenderMode::EnvelopeHeaders);
    benchmark::DoNotOptimize(out.data());
    return HeapInUse();
}

void BM_ParseRenderLarge(benchmark::State& state) {
    const std::string source = MakeMessage(static_cast<std::size_t>(state.range(0)));
    double heldRatio = 0;
    for (auto _ : state) {
        std::string out;
        const long long base = HeapInUse();
        const long long held = ParseAndRender(source, out) - base;
        heldRatio = static_cast<double>(held) / static_cast<double>(source.size());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
    state.SetComplexityN(state.range(0));
    // Heap held by the parsed message and its rendering, per message byte.
    state.counters["held_per_byte"] = heldRatio;
}
BENCHMARK(BM_ParseRenderLarge)
    ->RangeMultiplier(4)
    ->Range(64 << 10, 16 << 20)
    ->Arg(10 << 20)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

void BM_ParseRenderManySmall(benchmark::State& state) {
    const std::vector<std::string> messages(10000, MakeMessage(2 << 10));
    for (auto _ : state) {
        std::string out;
        for (const std::string& message : messages) ParseAndRender(message, out);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 10000);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 10000 * (2 << 10));
}
BENCHMARK(BM_ParseRenderManySmall)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
