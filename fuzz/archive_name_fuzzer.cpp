// SPDX-License-Identifier: MIT
// complete_archive_name over arbitrary names, blanks, NUL bytes and bytes above 127
// included: the name is kept whole, and ".QAX" is added exactly when the last four
// characters are not ".QAX" in some ASCII case; completing twice changes nothing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "expectation.h"
#include "program_frame.h"

namespace {

bool has_extension(std::string_view name) {
    if (name.size() < 4) {
        return false;
    }
    const std::string_view tail = name.substr(name.size() - 4);
    return tail[0] == '.' && (tail[1] == 'Q' || tail[1] == 'q') && (tail[2] == 'A' || tail[2] == 'a') &&
           (tail[3] == 'X' || tail[3] == 'x');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string argument(reinterpret_cast<const char*>(data), size);
    const std::string completed = complete_archive_name(argument);
    if (has_extension(argument)) {
        expect(completed == argument, "a name that has the extension was changed");
    } else {
        expect(completed == argument + ".QAX", "a name without the extension did not get exactly .QAX added");
    }
    expect(complete_archive_name(completed) == completed, "completing a completed name changed it");
    return 0;
}
