// Fuzz target: the decoders and the address and password helpers on any bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "accounts/AddressText.h"
#include "accounts/Scramble.h"
#include "text/Base64.h"
#include "text/QuotedPrintable.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string_view text = input.substr(0, input.find('\0'));

    if (qv::Base64Decode(qv::Base64Encode(input)) != text) std::abort();
    (void)qv::Base64Decode(input);
    if (qv::QuotedPrintableDecode(input).size() > text.size()) std::abort();

    // The first byte splits the rest into an account name and a password.
    const std::size_t split = size == 0 ? 0 : data[0] % size;
    const std::string_view account = input.substr(0, split);
    const std::string_view password = input.substr(split);
    if (!account.empty() &&
        qv::UnscramblePassword(account, qv::ScramblePassword(account, password)) != password &&
        account.find('\0') == std::string_view::npos) {
        std::abort();
    }
    (void)qv::UnscramblePassword(account, password);

    (void)qv::ExtractAddress(input);
    (void)qv::ReplaceAddressDomain(std::string(account), std::string(password));
    return 0;
}
