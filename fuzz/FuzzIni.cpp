// libFuzzer harness for the INI reader: the input is the file. Every key that entries() lists must
// read back through value() as entries() reports it.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/ini/Profile.h"

using namespace quorvel::ini;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Profile profile = Profile::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const std::string_view section : {"zd", "together", "apart", "ZD", ""}) {
        for (const auto& [key, value] : profile.entries(section)) {
            if (profile.value(section, key) != value) {
                std::abort();
            }
        }
    }
    return 0;
}
