// Cost of the connection readers against input size: DATA arriving in 1 KiB pieces, and a
// stream of short command lines.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "ScriptedSocket.h"
#include "SmtpReaders.h"

namespace {

// A message of the given size in 1 KiB receives, ended by the end line and a next command.
std::vector<std::string> DataPieces(std::size_t bytes) {
    const std::string line(78, 'x');
    std::string message;
    message.reserve(bytes + 16);
    while (message.size() < bytes) message += line + "\r\n";
    message += ".\r\nQUIT\r\n";
    std::vector<std::string> pieces;
    for (std::size_t at = 0; at < message.size(); at += 1024)
        pieces.push_back(message.substr(at, 1024));
    return pieces;
}

void BM_ReadData(benchmark::State& state) {
    const auto bytes = static_cast<std::size_t>(state.range(0));
    const std::vector<std::string> pieces = DataPieces(bytes);
    for (auto _ : state) {
        state.PauseTiming();  // copying the script is not the reader's cost
        qv::test::CScriptedSocket socket(pieces);
        qv::CMessageBuffer data;
        state.ResumeTiming();
        if (qv::hollin::ReadData(socket, data) != qv::ReadResult::Ok)
            state.SkipWithError("no end line");
        benchmark::DoNotOptimize(data.Data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_ReadData)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond);

void BM_ReadCommandLines(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    std::string commands;
    for (std::size_t i = 0; i < count; ++i) commands += "RCPT TO:<someone@example.org>\r\n";
    std::vector<std::string> pieces;
    for (std::size_t at = 0; at < commands.size(); at += 1024)
        pieces.push_back(commands.substr(at, 1024));
    for (auto _ : state) {
        state.PauseTiming();
        qv::test::CScriptedSocket socket(pieces);
        std::string line;
        state.ResumeTiming();
        while (socket.ReadCommandLine(line) == qv::ReadResult::Ok)
            benchmark::DoNotOptimize(line.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * count));
}
BENCHMARK(BM_ReadCommandLines)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
