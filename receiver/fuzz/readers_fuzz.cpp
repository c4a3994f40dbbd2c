// Feeds arbitrary bytes, cut into arbitrary receives, to the connection readers: no crash, no
// hang, and the pending bytes stay within the line bound.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "ScriptedSocket.h"
#include "SmtpReaders.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    // The first byte chooses the piece length, the second the size limit of the data reader.
    const std::size_t pieceLength = data[0] % 64 + 1;
    const std::size_t sizeLimit = data[1] * 16u;
    const std::string input(reinterpret_cast<const char*>(data + 2), size - 2);
    std::vector<std::string> pieces;
    for (std::size_t at = 0; at < input.size(); at += pieceLength) {
        pieces.push_back(input.substr(at, pieceLength));
    }
    qv::test::CScriptedSocket socket(pieces);
    std::string line;
    qv::CMessageBuffer message;
    for (;;) {
        const qv::ReadResult result = socket.ReadCommandLine(line);
        if (result == qv::ReadResult::Failed) break;
        if (socket.Buffer().Pending().size() > qv::kMaxLineLength + 512) __builtin_trap();
        if (line == "DATA" &&
            qv::hollin::ReadData(socket, message, sizeLimit) == qv::ReadResult::Failed)
            break;
        if (line.rfind("BDAT ", 0) == 0 &&
            qv::hollin::ReadChunk(socket, message, std::atoll(line.c_str() + 5) % 100000,
                                  sizeLimit) == qv::ReadResult::Failed) {
            break;
        }
        if (sizeLimit != 0 && message.Size() > sizeLimit) __builtin_trap();
    }
    return 0;
}
