// SPDX-License-Identifier: MIT
// A program linked with every object of qaxscan_catalog and nothing but what its
// target names: it writes a result line and says whether it is the one expected.
#include <cstdio>
#include <string>

#include "result_lines.h"

int main() {
    std::string line;
    const ScanVerdict verdict{ExitStatus::ok, "", 3, 2160};
    append_result_line(line, "a.qax", verdict, RowKind::result, OutputForm::json);
    std::fputs(line.c_str(), stdout);
    return line == "{\"path\":\"a.qax\",\"status\":0,\"message\":\"\",\"reason\":\"\",\"tracks\":3,\"bytes\":2160}\n"
               ? 0
               : 1;
}
